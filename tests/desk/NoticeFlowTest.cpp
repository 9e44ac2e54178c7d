/*
 * Exercises NoticeFlow against a test database through two kinds of notice. The top notice is one
 * text per subject and car type. topText builds its stored form with a subject and car-type
 * prefix, saveTop writes it into today's call_param rows for that key, and loadTop hands it back
 * without the prefix. Full notices live in fulldisplay_rec as one row per subject of a chosen set.
 * saveFull checks and adds or edits them, idsOf and loadFull read them back, and deleteFull
 * removes a set.
 */
#include "DeskTestSupport.h"
#include "NoticeFlow.h"
#include "TestDb.h"

#include <gtest/gtest.h>

namespace {
using desk::NoticeFlow;
using desktest::intOf;

// One row of the topText table. label names the instance, typed is what the operator enters, and
// stored is the expected stored text, which is empty when only blanks or the prefix remain.
struct TopCase {
    const char *label;
    int sub;
    QString carType, typed, stored;
};

class TopTextTest : public testing::TestWithParam<TopCase> {};

TEST_P(TopTextTest, PrefixedBySubjectAndCarType)
{
    const TopCase &c = GetParam();
    EXPECT_EQ(NoticeFlow::topText(c.sub, c.carType, c.typed), c.stored);
}

// In these cases the text is trimmed, and subject 4 gets no car-type part. A text that already
// starts with its prefix, once or twice, keeps a single prefix. Blank input or a bare prefix
// stores an empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, TopTextTest,
    testing::Values(TopCase{"car", 2, QStringLiteral("C1"), QStringLiteral(" 请带证件 "), QStringLiteral("科目二(C1): 请带证件")},
                    TopCase{"newmodel", 3, QStringLiteral("C1(新)"), QStringLiteral("x"), QStringLiteral("科目三(C1(新)): x")},
                    TopCase{"nocar", 4, QString(), QStringLiteral("x"), QStringLiteral("安全文明考试: x")},
                    TopCase{"empty", 2, QStringLiteral("C1"), QStringLiteral("  "), QString()},
                    TopCase{"reopened", 1, QString(), QStringLiteral("理论考试: x"), QStringLiteral("理论考试: x")},
                    TopCase{"doubled", 2, QStringLiteral("C1"), QStringLiteral("科目二(C1): 科目二(C1): x"),
                            QStringLiteral("科目二(C1): x")},
                    TopCase{"prefixonly", 4, QString(), QStringLiteral("安全文明考试: "), QString()}),
    [](const auto &info) { return std::string(info.param.label); });

class NoticeFlowTest : public vmtest::DbTest {};

TEST_F(NoticeFlowTest, TopNoticeGoesIntoEveryCallRowOfTheKey)
{
    // Two rows share a date, subject and car type and differ only in slot, so the save must reach
    // both and insert nothing.
    for (int kscc : {1, 2}) {
        db().exec(QStringLiteral("insert into call_param set TestDate=CURRENT_DATE, TestSub=2, CarType='C1', KSCC=:k, "
                                 "HasCall=0"),
                  {{QStringLiteral("k"), kscc}});
    }
    NoticeFlow flow(db());
    flow.saveTop(2, QStringLiteral("C1"), QStringLiteral("请带证件"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from call_param where TopContent='科目二(C1): 请带证件'")), 2);
    EXPECT_EQ(flow.loadTop(2, QStringLiteral("C1")), QStringLiteral("请带证件")) << "one text, without its prefix";
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from call_param")), 2) << "no row added";

    // A new-model car type lives in a row of its own, marked as already called.
    flow.saveTop(2, QStringLiteral("C1(新)"), QStringLiteral("新车"));
    // No row existed for this car type, so saveTop inserted one, and CarModel 0 is expected on it
    // beside the prefixed text.
    QSqlQuery q = db().exec(QStringLiteral("select HasCall, CarModel, KSCC, TopContent from call_param where CarType='C1(新)'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("科目二(C1(新)): 新车"));

    // An empty text is stored as '' on both rows and loads as empty; subject 1, with no row at
    // all, also loads empty.
    flow.saveTop(2, QStringLiteral("C1"), QString());
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from call_param where CarType='C1' and TopContent=''")), 2)
        << "an empty field clears every row";
    EXPECT_TRUE(flow.loadTop(2, QStringLiteral("C1")).isEmpty());
    EXPECT_TRUE(flow.loadTop(1, QString()).isEmpty());
}

TEST_F(NoticeFlowTest, FullNoticesPerExactSubjectSet)
{
    NoticeFlow flow(db());
    // subjectSet sorts the numbers, so {4, 1, 3} gives the key "1,3,4" and the names in that same
    // order.
    const desk::SubjectSet s134 = NoticeFlow::subjectSet({4, 1, 3});
    EXPECT_EQ(s134.str, QStringLiteral("1,3,4"));
    EXPECT_EQ(s134.strEX, QStringLiteral("理论考试,科目三,安全文明考试"));

    // The checks run in order: an empty set is refused first, then blank content, and last, when
    // adding, a set whose exact key already exists.
    EXPECT_EQ(flow.saveFull(false, NoticeFlow::subjectSet({}), QStringLiteral("x"), {}), QStringLiteral("请选择显示科目！"));
    EXPECT_EQ(flow.saveFull(false, s134, QStringLiteral("  "), {}), QStringLiteral("请输入显示内容！"));
    EXPECT_TRUE(flow.saveFull(false, s134, QStringLiteral(" 今日暂停 "), {}).isEmpty());
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fulldisplay_rec where TestSubStr='1,3,4' and "
                                         "DisplayContent='今日暂停' and FullDisplay=1")),
              3);
    EXPECT_EQ(flow.saveFull(false, s134, QStringLiteral("again"), {}), QStringLiteral("当前选择科目已设置显示内容！"));
    // Overlap is judged by the whole key string, so "3" is a new set beside "1,3,4", and loadFull
    // then lists one entry per set.
    EXPECT_TRUE(flow.saveFull(false, NoticeFlow::subjectSet({3}), QStringLiteral("三"), {}).isEmpty())
        << "an overlapping set may coexist";
    ASSERT_EQ(flow.loadFull().size(), 2);

    const QList<int> ids = flow.idsOf(s134.str);
    ASSERT_EQ(ids.size(), 3);
    EXPECT_TRUE(flow.saveFull(true, s134, QStringLiteral("改"), ids).isEmpty());
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fulldisplay_rec where DisplayContent='改'")), 3);

    // Deleted by another desk while this one's editor was open: the operator
    // is told, and the deleted rows keep their text.
    flow.deleteFull(s134.str);
    EXPECT_EQ(flow.loadFull(), (QList<desk::FullNotice>{{QStringLiteral("3"), QStringLiteral("科目三"), QStringLiteral("三")}}));
    // The ids read before the delete find no rows, so the edit writes nothing; fresh ids from
    // idsOf get the same answer.
    EXPECT_EQ(flow.saveFull(true, s134, QStringLiteral("再改"), ids), NoticeFlow::noticeGoneText());
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fulldisplay_rec where DisplayContent='再改'")), 0);
    EXPECT_EQ(flow.saveFull(true, s134, QStringLiteral("改"), flow.idsOf(s134.str)), NoticeFlow::noticeGoneText())
        << "a deleted notice cannot be edited";
    EXPECT_TRUE(flow.saveFull(false, s134, QStringLiteral("新"), {}).isEmpty()) << "a deleted set can be added again";
}

} // namespace
