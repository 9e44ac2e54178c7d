#pragma once
#include <QFont>
#include <QRect>

namespace vm {

// What a board's own rules ask of its paged table, in the board's pixels.
struct BoardTablePlan {
    int H = 0;                  // the board's height
    int titleHeight = 0;        // the title panel across the top
    int rowHeight = 0;          // of the header and of every row
    int top = 0;                // the header's top
    int rows = 0;               // rows per page asked for (L)
    int bottomLineTop = 0;      // the bottom line's top
    int bottomLineHeight = 0;   // its height with a text in its font
};

// Where the table stands on the board. Every row of a page lies wholly inside
// the board, below the title panel and above the bottom line, whatever the
// sizes: the asked layout stays where it fits; where it does not, a page holds
// fewer rows, so the rows go to more pages and none is ever hidden.
struct BoardTableLayout {
    int rowHeight = 0;
    int top = 0;             // the header's top
    int pageRows = 0;        // rows per page, at least one
    int bottomLineTop = 0;   // never so low that its text leaves the board

    // The header and the page's rows with the grid line under the last.
    int height() const { return (pageRows + 1) * rowHeight + 1; }
    // Row `k` (1 being the first under the header) with the grid line under
    // it, `width` wide.
    QRect rowRect(int k, int width) const { return QRect(0, top + k * rowHeight, width, rowHeight + 1); }
};

BoardTableLayout boardTableLayout(const BoardTablePlan &plan);

// A bottom line wanted at `top`, moved up where its text would leave a board
// `H` high.
int bottomLineTopOnBoard(int top, int lineHeight, int H);

// The font of the call and fee boards' bottom lines: the board's bold 24-pixel
// "宋体", at S points on a narrow board.
QFont boardBottomLineFont(int W, int S);

// The height of a one-line label in `font`, with the room a Chinese glyph
// from a fallback font takes.
int boardTextLineHeight(const QFont &font);

} // namespace vm
