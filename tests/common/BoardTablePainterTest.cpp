/*
 * Draws a three-row table 200 pixels wide and samples pixels to check the header band, the grid
 * lines and where row text is placed.
 */
#include "BoardTablePainter.h"

#include "BoardStyle.h"

#include <gtest/gtest.h>

namespace {

TEST(BoardTablePainterTest, HeaderBandGridAndRowPlaces)
{
    // A height of 3*40+1 = 121 leaves one pixel at y 120 for the last row line.
    vm::BoardTablePainter t(200, 3 * 40 + 1, 40, 20);
    EXPECT_EQ(t.headerTop(), 10);
    t.drawGrid(3, {100});
    t.beginRows();
    const int textHeight = t.painter().fontMetrics().height();
    // Row 1's text centres on y 60, so its top is 60 minus half the text height; each later row is
    // 40 pixels lower.
    EXPECT_EQ(t.rowTop(1), 60 - textHeight / 2);
    EXPECT_EQ(t.rowTop(2), t.rowTop(1) + 40);
    const QImage img = t.finish();

    ASSERT_EQ(img.size(), QSize(200, 121));
    EXPECT_EQ(img.pixelColor(50, 20), vm::bgrColor(vm::kBoardBackColor)) << "header band";
    EXPECT_EQ(img.pixelColor(50, 60), QColor(Qt::black)) << "a row";
    const QColor grid = vm::bgrColor(vm::kBoardGridColor);
    EXPECT_EQ(img.pixelColor(50, 40), grid);
    EXPECT_EQ(img.pixelColor(50, 120), grid) << "the last row line";
    EXPECT_EQ(img.pixelColor(100, 60), grid) << "a column line down the table";
    EXPECT_EQ(img.pixelColor(100, 120), grid);
}

} // namespace
