/*
 * Checks which template buildCallText picks for each subject and car model and how it replaces
 * tokens. It also checks that BuildCallTexts rewrites a batch and appends to the shared
 * bottom-text list. The cases show that [场次] becomes 第N场 only for a nonzero KSCC, and unknown
 * tokens are kept as written.
 */
#include "UnitCallFunction.h"

#include <gtest/gtest.h>

using namespace display;

namespace {
// In the cases below, subject 2 with model 1 takes the third template and subject 3 with model 1
// the fourth. Subjects 1 and 4 take the second, with their own subject names and no car type.
const CallTemplates kTemplates{
    QStringLiteral("请[科目][车型][序号]号[场次]"),      // CallContent
    QStringLiteral("L:[科目][车型][序号]号[场次]"),      // CallContentL
    QStringLiteral("新捷达[科目][车型][序号]"),          // CallContentNew
    QStringLiteral("新桑塔纳[科目][车型][序号][未知]"),  // CallContentNewEX
};

struct TextCase {
    const char *name;
    int testSub;
    const char *carType;
    int carModel;
    const char *maxSeq;
    const char *kscc;
    const char *expected;
};

class CallTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(CallTextTest, TemplateAndTokens)
{
    const TextCase &c = GetParam();
    CallRow row;
    row.TestSub = c.testSub;
    row.CarType = QString::fromUtf8(c.carType);
    row.CarModel = c.carModel;
    row.MaxSequence = QString::fromUtf8(c.maxSeq);
    row.KSCC = QString::fromUtf8(c.kscc);
    EXPECT_EQ(buildCallText(kTemplates, row), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallTextTest,
    testing::Values(
        TextCase{"Sub3OldModel", 3, "C1", 0, "15", "0", "请科目三C115号[场次]"},
        TextCase{"Sub3NewModelUnknownTokenKept", 3, "C1", 1, "15", "0", "新桑塔纳科目三C115[未知]"},
        TextCase{"Sub2NewModel", 2, "C2", 1, "7", "", "新捷达科目二C27"},
        TextCase{"Sub4DropsCarType", 4, "C1", 0, "9", "0", "L:安全文明考试9号[场次]"},
        TextCase{"Sub1DropsCarType", 1, "", 0, "21", "2", "L:理论考试21号第2场"},
        TextCase{"SlotReplaced", 2, "C1", 0, "3", "3", "请科目二C13号第3场"}),
    [](const testing::TestParamInfo<TextCase> &i) { return std::string(i.param.name); });

TEST(CallTextTest, EveryOccurrenceReplaced)
{
    const CallTemplates t{QStringLiteral("[序号]-[序号] [科目][科目]"), {}, {}, {}};
    CallRow row;
    row.TestSub = 2;
    row.MaxSequence = QStringLiteral("8");
    EXPECT_EQ(buildCallText(t, row), QStringLiteral("8-8 科目二科目二"));
}

TEST(CallTextTest, BuildCallTextsAppendsToBottomListInOrder)
{
    CallState state;
    state.appendBottomText(QStringLiteral("earlier"));
    CallBatch batch;
    batch.CallTexts << QStringLiteral("stale");
    CallRow a;
    a.TestSub = 2;
    a.CarType = QStringLiteral("C1");
    a.MaxSequence = QStringLiteral("1");
    CallRow b = a;
    b.TestSub = 4;
    b.CarType = QString();
    // The stale batch text is replaced rather than kept. The state keeps "earlier" and gains both
    // new texts, so its count is 3.
    BuildCallTexts(kTemplates, {a, b}, batch, state);
    EXPECT_EQ(batch.CallTexts, (QStringList{QStringLiteral("请科目二C11号[场次]"), QStringLiteral("L:安全文明考试1号[场次]")}));
    EXPECT_EQ(batch.CallSubjects, (QStringList{QStringLiteral("2"), QStringLiteral("4")}));
    EXPECT_EQ(batch.CallCarTypes, (QStringList{QStringLiteral("C1"), QString()}));
    QString second;
    ASSERT_EQ(state.bottomTextCount(), 3);
    // Index 2 is the last text appended, which is the batch's second text.
    ASSERT_TRUE(state.bottomText(2, second));
    EXPECT_EQ(second, batch.CallTexts.at(1));
}
} // namespace
