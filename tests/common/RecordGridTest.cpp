// The shared row chooser and list grid: a cell's text cut to its column ends
// in "…", and the whole of it stays in reach as the cell's tooltip.
#include "RecordGrid.h"

#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One table row: the text put in both columns, the width given to each of those columns, and
// whether the text must come out cut.
struct CellCase {
    const char *name;
    QString text;
    int width;   // of the cell's column
    bool cut;
};
// gtest prints a parameter through PrintTo, so a failing case shows only its name and not its
// QString contents.
void PrintTo(const CellCase &c, std::ostream *os) { *os << c.name; }
class RecordGridCellTest : public testing::TestWithParam<CellCase> {};

TEST_P(RecordGridCellTest, CutTextEndsInAnEllipsisAndTheTooltipHoldsItWhole)
{
    const CellCase &c = GetParam();
    // Column 0 holds the record number, which has no text of its own (see the last checks), so the
    // two headers land on columns 1 and 2 and only those get the case's width.
    vm::RecordGrid grid({QStringLiteral("姓名"), QStringLiteral("车型")});
    grid.resize(600, 300);
    grid.setColumnWidth(1, c.width);
    grid.setColumnWidth(2, c.width);
    grid.setRows({{c.text, c.text}, {QStringLiteral("李四"), QStringLiteral("C1")}});
    grid.show();

    for (int column = 1; column <= 2; ++column) {
        const QString shown = grid.shownText(0, column);
        if (c.cut) {
            EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
            // The ellipsis is one character, so dropping it must leave a prefix of the full text:
            // the cut keeps the start.
            EXPECT_TRUE(c.text.startsWith(shown.chopped(1))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, c.text);
        }
        const QString tip = grid.item(0, column)->toolTip();
        // A tooltip that Qt takes for rich text is turned back into plain text before the
        // comparison, so the markup case checks that its tags and entity arrive as literal
        // characters.
        EXPECT_EQ(Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip, c.text)
            << tip.toStdString();
    }
    EXPECT_EQ(grid.shownText(1, 1), QStringLiteral("李四"));
    EXPECT_EQ(grid.shownText(1, 0), QString()) << "the record number has no text of its own";
    // grab() paints the laid-out grid; a null pixmap would mean it could not be rendered.
    EXPECT_FALSE(grid.grab().isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordGridCellTest,
    testing::Values(CellCase{"ShortName", QStringLiteral("张三"), 116, false},
                    CellCase{"LongestName", QString(100, QChar(0x6B27)), 116, true},
                    CellCase{"LongestCarType", QStringLiteral("C1A1A2A3B1B2C2C3C4C5"), 60, true},
                    CellCase{"LatinInANarrowColumn", QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 40, true},
                    CellCase{"MarkupShownAsItStands", QStringLiteral("<b>王</b>&amp;") + QString(40, QChar(0x6B27)), 116,
                             true}),
    [](const testing::TestParamInfo<CellCase> &i) { return std::string(i.param.name); });

} // namespace
