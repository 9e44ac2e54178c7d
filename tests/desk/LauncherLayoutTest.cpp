#include "LauncherLayout.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
    int width, height;
    QList<QPoint> expected;
};

class LayoutButtonsTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutButtonsTest, PlacesTheEightButtons)
{
    EXPECT_EQ(desk::LayoutButtons(GetParam().width, GetParam().height), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutButtonsTest,
    testing::Values(
        // Two rows of four; the pitch 142 is cut to 140.
        LayoutCase{1024, 768,
                   {{100, 200}, {280, 200}, {460, 200}, {640, 200}, {100, 340}, {280, 340}, {460, 340}, {640, 340}}},
        // Six columns, then the last two on the second row.
        LayoutCase{1280, 1024,
                   {{100, 200}, {280, 200}, {460, 200}, {640, 200}, {820, 200}, {1000, 200}, {100, 340}, {280, 340}}},
        // A very short window: pitch 80, first row moved up to 100.
        LayoutCase{1024, 400,
                   {{100, 100}, {280, 100}, {460, 100}, {640, 100}, {100, 180}, {280, 180}, {460, 180}, {640, 180}}}));

TEST(LauncherEntriesTest, EveryEntryInTagOrder)
{
    const auto &entries = desk::launcherEntries();
    ASSERT_EQ(entries.size(), desk::kLauncherButtons);
    const QStringList texts{QStringLiteral("考生导入"), QStringLiteral("人工排号"), QStringLiteral("考试调度"),
                            QStringLiteral("信息查询"), QStringLiteral("基础设置"), QStringLiteral("用户管理"),
                            QStringLiteral("员工登记"), QStringLiteral("通行记录")};
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].tag, i);
        EXPECT_EQ(entries[i].menuText, texts[i]);
    }
}

} // namespace
