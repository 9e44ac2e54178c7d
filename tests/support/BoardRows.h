#pragma once
#include "BoardGrid.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace vmtest {

// Where a board's table image has its horizontal grid lines, top to bottom:
// the header's top, then the top of each row, then the line under the last.
// A line is a pixel row mostly in the grid colour: texts too large for their
// rows may paint over parts of it.
inline QList<int> boardRowLines(const QImage &image)
{
    const QRgb grid = vm::bgrColor(vm::kBoardGridColor).rgb() & 0xFFFFFF;
    QList<int> lines;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        int onGrid = 0;
        for (int x = 0; x < image.width(); ++x)
            onGrid += (image.pixel(x, y) & 0xFFFFFF) == grid ? 1 : 0;
        const bool on = onGrid * 4 >= image.width();
        if (on && !inLine)
            lines << y;
        inLine = on;
    }
    return lines;
}

// What is wrong with the page a board shows: its table image drawn
// `tableTop` pixels down a board `board`, under a title panel `panelHeight`
// high and above a bottom line at `bottomLineTop`, with `rows` rows of data.
// Every row of the grid, filled or not, lies wholly inside the board and above
// the bottom line, and the header below the panel. Empty when nothing is.
inline QString boardPageFault(const QImage &table, int tableTop, const QRect &board, int panelHeight,
                              int bottomLineTop, int rows)
{
    if (table.isNull())
        return QStringLiteral("no table drawn");
    const QList<int> lines = boardRowLines(table);
    if (lines.size() < rows + 2)
        return QStringLiteral("%1 rows of data in a grid of %2 rows").arg(rows).arg(lines.size() - 2);
    if (tableTop + lines.first() < panelHeight)
        return QStringLiteral("the header at %1 under the title panel (%2 high)").arg(tableTop).arg(panelHeight);
    for (int k = 1; k + 1 < lines.size(); ++k) {
        const QRect row(2, tableTop + lines[k], table.width(), lines[k + 1] - lines[k] + 1);
        if (!board.contains(row))
            return QStringLiteral("row %1 (%2..%3) leaves the board (%4 high)")
                .arg(k).arg(row.top()).arg(row.bottom()).arg(board.height());
        if (row.bottom() >= bottomLineTop)
            return QStringLiteral("row %1 (%2..%3) under the bottom line at %4")
                .arg(k).arg(row.top()).arg(row.bottom()).arg(bottomLineTop);
    }
    return {};
}

} // namespace vmtest
