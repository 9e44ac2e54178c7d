#pragma once
#include "FeeTableDrawer.h"

#include <QImage>
#include <QList>

#include <memory>

namespace feedisplay {

// What one table tick asks the form to do.
struct FeeTableTick {
    enum class Draw { Nothing, EmptyTable, Page };
    Draw draw = Draw::Nothing;
    QList<FeeRow> page;
    int interval = 0;   // TimerPaint's interval from now on (0: unchanged)
    QImage image;       // null when nothing was drawn
};

// The table refresh (TimerPaintTimer): queries the day's open tickets over the
// board's own connection when asked to, then hands them out a page per tick.
class FeeTableFlow {
public:
    // `dm` gives the server and port of every requery.
    FeeTableFlow(const FeeDisplayConfig &cfg, const vm::DbConnection &dm);
    ~FeeTableFlow();

    FeeTableTick TimerPaintTimer();

    bool requeryFlag() const { return m_requery; }
    int rowsDrawn() const { return m_rowsDrawn; }
    int rowCount() const { return m_rowCount; }

    // The table's statement; `limit` 0 asks for every open ticket.
    static QString tableQuery(int limit);

private:
    // False when the tick ends after the query.
    bool requery(FeeTableTick &tick);

    const FeeDisplayConfig &m_cfg;
    const vm::DbConnection &m_dm;
    std::unique_ptr<vm::DbConnection> m_paint;   // MyConnectionPaint
    bool m_requery = false;
    bool m_open = false;        // rows of a successful query are at hand
    int m_rowsDrawn = 0;
    int m_rowCount = 0;
    QList<FeeRow> m_rows;
};

} // namespace feedisplay
