#include "BoardPage.h"

#include "BoardSize.h"
#include "BoardStyle.h"

#include <QFontMetrics>

namespace vm {

int bottomLineTopOnBoard(int top, int lineHeight, int H)
{
    return qMax(0, qMin(top, H - lineHeight));
}

BoardTableLayout boardTableLayout(const BoardTablePlan &plan)
{
    BoardTableLayout l;
    l.bottomLineTop = bottomLineTopOnBoard(plan.bottomLineTop, plan.bottomLineHeight, plan.H);
    // A header that starts higher would lie under the title panel.
    l.top = qMax(plan.top, plan.titleHeight);
    // Pixels from the header's top to the last one a row may take: the grid
    // line under a row stays clear of the bottom line and of the board's edge.
    const int room = qMin(l.bottomLineTop, plan.H) - l.top - 1;
    const int h = qMax(1, plan.rowHeight);
    const int fit = room >= 0 ? room / h - 1 : 0;
    if (fit >= 1) {
        l.rowHeight = h;
        l.pageRows = qMax(1, qMin(plan.rows, fit));
    } else {
        // Not even one row fits at the asked height: the header and one row
        // share what room there is, so the board still shows every row in turn.
        l.rowHeight = qMax(1, qMin(h, room / 2));
        l.pageRows = 1;
    }
    return l;
}

QFont boardBottomLineFont(int W, int S)
{
    QFont f = boardSongFont(24, true);
    if (const std::optional<int> points = narrowBoardTextSize(W, S))
        f.setPointSize(*points);
    return f;
}

int boardTextLineHeight(const QFont &font)
{
    // As a label measures its text; the glyph brings in the fallback font's
    // own ascent and descent where the font has no Chinese.
    return QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), 0, QStringLiteral("国")).height();
}

} // namespace vm
