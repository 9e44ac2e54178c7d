#pragma once
#include "BoardTable.h"
#include "DisplayConfig.h"

#include <QFont>
#include <QImage>
#include <QStringList>

namespace display {

// Where the table goes on the board; all divisions truncate.
struct TableGeometry {
    int rows = 0;           // screen rows: table rows, header, the rows the table leaves free
    int h = 0;              // row height
    int f = 0;              // font height
    int bitmapHeight = 0;   // header and a page's rows
    int drawY = 0;          // top of the table on the form
    int labelGoOnTop = 0;   // the bottom line's top
    int pageRows = 0;       // L, or fewer where L rows would not all be seen
};
TableGeometry tableGeometry(const DisplayConfig &cfg);
// The bottom line's font, which decides how low it may stand.
QFont bottomLineFont(const DisplayConfig &cfg);

// Cell texts: the sequence's first 12 characters; the name cut at 8 GBK bytes
// and the masked number come from ScreenText.h.
QString cellSortSequence(const QString &value);
// The texts of one row in column order; `place` is the row's place on the page (1 … L).
QStringList pageCells(const CandidateRow &row, int place, int useKSCC, bool withCarType);

// Draws one page into an off-screen bitmap (DrawCallTable, DrawCallTableNoCarType).
class CallTableDrawer {
public:
    explicit CallTableDrawer(const DisplayConfig &cfg);
    QImage draw(const QList<CandidateRow> &page, int useKSCC) const;

private:
    const DisplayConfig &m_cfg;
};

} // namespace display
