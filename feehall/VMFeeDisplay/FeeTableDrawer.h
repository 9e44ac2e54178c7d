#pragma once
#include "FeeDisplayConfig.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QStringList>

namespace feedisplay {

// One open ticket as the table shows it.
struct FeeRow {
    QString Name;
    QString IDCardNum;
    QString SortSequence;
    QString subject;     // "k2-" and so on, "" in an undivided hall
    int WindowNum = 0;
    QString StatusStr;   // 等候中, 待办理, 办理中
};

// Where the table goes on the board; all divisions truncate.
struct TableGeometry {
    int rows = 0;           // screen rows: table rows, header and the rows left free
    int h = 0;              // row height
    int f = 0;              // font height
    int bitmapHeight = 0;   // header and a page's rows
    int drawY = 0;          // top of the table on the form
    int labelGoOnTop = 0;   // the bottom line's top
    int pageRows = 0;       // L, or fewer where L rows would not all be seen
};
TableGeometry tableGeometry(const FeeDisplayConfig &cfg);
// The bottom line's font, which decides how low it may stand.
QFont bottomLineFont(const FeeDisplayConfig &cfg);

// The texts of one row in column order; `place` is the row's place on the page.
QStringList pageCells(const FeeRow &row, int place);

// DrawFeeQueueTable: one page into an off-screen bitmap; an empty page draws
// the header and the grid.
QImage drawFeeQueueTable(const FeeDisplayConfig &cfg, const QList<FeeRow> &page);

} // namespace feedisplay
