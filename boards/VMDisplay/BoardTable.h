#pragma once
#include "DisplayConfig.h"
#include "UnitCallFunction.h"

#include "RepeatedFailureLog.h"

#include <QImage>
#include <QList>
#include <QString>

namespace display {

// One candidate row of the board, as the query shows it.
struct CandidateRow {
    QString Name;
    QString IDCardNum;
    QString SortSequence;
    QString KSCC;
    QString CarType;     // with "(新)" for the new car model
    QString TestSubEX;   // subject name as the board shows it
};

// The board's query; values that come from the call rows are bound.
struct CandidateQuery {
    QString sql;
    vm::SqlParams params;
};
CandidateQuery candidateQuery(const QString &subjectList, const CallState::Snapshot &call, int maxRows);

// What one table tick asks the form to draw.
struct TableTick {
    enum class Draw { Nothing, EmptyTable, Page };
    Draw draw = Draw::Nothing;
    QList<CandidateRow> page;   // the rows of the page, in order
    int UseKSCC = 0;
    int interval = 0;           // TimerPaint's interval after this tick (0: unchanged)
    QImage image;               // the drawn table, null when nothing was drawn
};

// The data side of the table refresh (TimerPaintTimer): re-queries when asked
// to, keeps the fetched rows and hands them out a page at a time.
class BoardTableFlow {
public:
    BoardTableFlow(const DisplayConfig &cfg, CallState &state, const vm::TickClock &clock = boardTickClock());

    TableTick TimerPaintTimer();

    bool requeryFlag() const { return m_requery; }
    int rowsDrawn() const { return m_rowsDrawn; }
    int rowCount() const { return m_rowCount; }

private:
    enum class Requery { Rows, TickEnds, Failed };
    // TickEnds after an empty result or without subjects.
    Requery requery(const CallState::Snapshot &call, TableTick &tick);
    void log(const QString &text) const;
    void draw(TableTick &tick) const;

    const DisplayConfig &m_cfg;
    CallState &m_state;
    vm::RepeatedFailureLog m_queryFailure;
    bool m_requery = true;
    int m_rowsDrawn = 0;
    int m_rowCount = 0;
    int m_useKSCC = 0;
    QList<CandidateRow> m_rows;   // the local copy
};

} // namespace display
