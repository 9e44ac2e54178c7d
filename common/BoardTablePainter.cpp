/*
 * Draws a board's table into an off-screen RGB image. The constructor clears it to black, paints
 * the header band and sets the header font. drawGrid, drawAt and drawCentred then add lines and
 * texts. beginRows switches to the row font and measures the text height that rowTop uses. finish
 * ends the painter and hands back the image.
 */
#include "BoardTablePainter.h"

#include "BoardStyle.h"

#include <QFontMetrics>

namespace vm {

// The image is at least 1×1, while m_width keeps the width as given for the grid lines.
BoardTablePainter::BoardTablePainter(int width, int height, int rowHeight, int fontHeight)
    : m_image(qMax(1, width), qMax(1, height), QImage::Format_RGB32)
    , m_width(width)
    , m_rowHeight(rowHeight)
    , m_fontHeight(fontHeight)
{
    m_image.fill(Qt::black);
    m_p.begin(&m_image);
    m_p.fillRect(0, 0, width, rowHeight, bgrColor(kBoardBackColor));
    m_p.setFont(boardHeiFont(fontHeight, false));
    m_p.setPen(Qt::white);
}

void BoardTablePainter::drawGrid(int lastRowLine, const QList<int> &columnLines)
{
    m_p.setPen(bgrColor(kBoardGridColor));
    for (int k = 0; k <= lastRowLine; ++k)
        m_p.drawLine(0, k * m_rowHeight, m_width - 1, k * m_rowHeight);
    for (int x : columnLines)
        m_p.drawLine(x, 0, x, m_image.height());
}

void BoardTablePainter::beginRows()
{
    m_p.setFont(boardSongFont(m_fontHeight, true));
    m_p.setPen(Qt::white);
    // rowTop depends on this height, so beginRows must come before any rowTop call; until then it
    // is 0.
    m_rowTextHeight = m_p.fontMetrics().height();
}

int BoardTablePainter::rowTop(int k) const
{
    // Centres the text in row k's band. With rowHeight 30 and text height 20, row 1 gives 45 - 10
    // = 35 inside the band 30 to 60, and row 2 gives 65.
    return (3 * m_rowHeight) / 2 - m_rowTextHeight / 2 + (k - 1) * m_rowHeight;
}

void BoardTablePainter::drawAt(int x, int top, const QString &text)
{
    // drawText places text by its baseline, so the ascent is added to turn the given top into one.
    m_p.drawText(x, top + m_p.fontMetrics().ascent(), text);
}

void BoardTablePainter::drawCentred(int left, int right, int top, const QString &text, int width)
{
    const int w = width < 0 ? m_p.fontMetrics().horizontalAdvance(text) : width;
    drawAt(left + (right - left - w) / 2, top, text);
}

QImage BoardTablePainter::finish()
{
    m_p.end();
    return m_image;
}

} // namespace vm
