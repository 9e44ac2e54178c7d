#pragma once
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>

namespace vm {

// The boards' tables, drawn off screen: a black image whose first row is the
// header band in the board colour with its titles in 黑体, grid lines in the
// grid colour, the rows in bold 宋体; all in white and one font height.
class BoardTablePainter {
public:
    // Ready for the header's titles.
    BoardTablePainter(int width, int height, int rowHeight, int fontHeight);
    BoardTablePainter(const BoardTablePainter &) = delete;
    BoardTablePainter &operator=(const BoardTablePainter &) = delete;

    QPainter &painter() { return m_p; }
    int headerTop() const { return m_rowHeight / 2 - m_fontHeight / 2; }

    // A horizontal line at the top of each row 0 … `lastRowLine`, and a
    // vertical one down the whole table at each of `columnLines`.
    void drawGrid(int lastRowLine, const QList<int> &columnLines);
    // The rows' font from now on.
    void beginRows();
    // Top of the texts of row `k`, 1 being the first under the header.
    int rowTop(int k) const;

    void drawAt(int x, int top, const QString &text);
    // `text` centred between `left` and `right` as if it were `width` wide
    // (its own width when `width` is negative).
    void drawCentred(int left, int right, int top, const QString &text, int width = -1);

    // Ends the painting.
    QImage finish();

private:
    QImage m_image;
    QPainter m_p;
    int m_width;
    int m_rowHeight;
    int m_fontHeight;
    int m_rowTextHeight = 0;
};

} // namespace vm
