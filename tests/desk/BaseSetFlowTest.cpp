/*
 * Tests for the desk's settings screens. BaseSetFlow loads and saves the single baseinfo_set row:
 * empty numbers are stored as 0, templates keep their spaces, a missing row or ChargeVerify column
 * is restored, and a failed save is rolled back. removeToken takes a tag out of a template.
 * KsccFlow checks a new exam slot against the listed ones, adds and deletes slots at once, and
 * refuses a save when another connection has changed the slot table since it was read. The
 * database tests start from DbTest's seeded tables.
 */
#include "BaseSetFlow.h"
#include "DeskTestSupport.h"
#include "KsccFlow.h"
#include "TestDb.h"

#include <gtest/gtest.h>

namespace {
using desk::BaseSetFlow;
using desk::KsccFlow;
using desktest::intOf;

class BaseSetFlowTest : public vmtest::DbTest {};

TEST_F(BaseSetFlowTest, SavesTheRowAsTypedAndReadsItBack)
{
    BaseSetFlow flow(db());
    desk::BaseSettings s = flow.load();
    ASSERT_TRUE(s.found) << "the seed row";
    ASSERT_TRUE(s.hasChargeVerify);
    s.CallTimes = QStringLiteral("3");
    // The empty field must come back as "0", as checked below.
    s.CallTimeSpace = QString();   // an empty numeric field stands for 0
    // Leading and trailing spaces and both quote kinds test that the text is stored verbatim and
    // that the quotes do not break the statement.
    s.CallContent = QStringLiteral(" 请[科目][车型]'[序号]\"号考生 ");
    s.ContentBottom = QStringLiteral("文明考试");
    s.ChargeVerify = 1;
    // SaveResult compares both the ok flag and the message shown to the operator.
    EXPECT_EQ(flow.save(s), (desk::SaveResult{true, QStringLiteral("保存成功！")}));
    const desk::BaseSettings back = flow.load();
    EXPECT_EQ(back.CallTimes, QStringLiteral("3"));
    EXPECT_EQ(back.CallTimeSpace, QStringLiteral("0"));
    EXPECT_EQ(back.CallContent, s.CallContent) << "templates are stored untrimmed";
    EXPECT_EQ(back.ChargeVerify, 1);
    // Saving updates the one existing row rather than adding another.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from baseinfo_set")), 1);
}

TEST_F(BaseSetFlowTest, EmptyTableGetsItsRowAndMissingColumnsComeBack)
{
    db().exec(QStringLiteral("delete from baseinfo_set"));
    // ChargeVerify is dropped from both tables; the save must add it back to each, as the last
    // check shows for student_info.
    db().exec(QStringLiteral("alter table baseinfo_set drop column ChargeVerify"));
    db().exec(QStringLiteral("alter table student_info drop column ChargeVerify"));
    BaseSetFlow flow(db());
    desk::BaseSettings s = flow.load();
    // found is false because the table is empty; the save then inserts the row.
    EXPECT_FALSE(s.found);
    s.CallTimes = QStringLiteral("2");
    s.ChargeVerify = 5;   // a stored odd value goes back unchanged
    ASSERT_TRUE(flow.save(s).ok);
    EXPECT_EQ(intOf(db(), QStringLiteral("select ChargeVerify from baseinfo_set")), 5);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from baseinfo_set where CallTimes=2")), 1);
    EXPECT_TRUE(db().exec(QStringLiteral("show columns from student_info like 'ChargeVerify'")).next());
}

TEST_F(BaseSetFlowTest, FailedSaveRollsBackAndSaysSo)
{
    BaseSetFlow flow(db());
    desk::BaseSettings s = flow.load();
    const QString before = s.ContentBottom;
    s.CallTimes = QStringLiteral("9");
    // 201 characters is more than the column holds, so the server refuses the update, and
    // CallTimes, changed in the same save, must be rolled back too.
    s.ContentBottom = QString(201, QLatin1Char('x'));   // longer than the column
    EXPECT_EQ(flow.save(s), (desk::SaveResult{false, QStringLiteral("保存失败，请重试！")}));
    EXPECT_EQ(flow.load().ContentBottom, before);
    EXPECT_NE(flow.load().CallTimes, QStringLiteral("9"));
}

TEST(BaseSetTokensTest, UntickingTakesEveryOccurrenceOutOfTheTrimmedText)
{
    // The text is trimmed first, then every copy of the tag is removed: " [车型]请[科目][车型]考生 " loses
    // both tags and its outer spaces.
    EXPECT_EQ(BaseSetFlow::removeToken(QStringLiteral(" [车型]请[科目][车型]考生 "), QStringLiteral("[车型]")),
              QStringLiteral("请[科目]考生"));
}

struct SlotCase {
    const char *label;
    QString name;
    int number;
    QString refusal;
};

class KsccAddCheckTest : public testing::TestWithParam<SlotCase> {};

TEST_P(KsccAddCheckTest, AgainstTheListedSlots)
{
    const QList<desk::KsccRow> listed{{1, QStringLiteral("Morning"), 1, {}, {}}, {2, QStringLiteral("下午"), 2, {}, {}}};
    EXPECT_EQ(KsccFlow::checkAdd(listed, GetParam().name, GetParam().number), GetParam().refusal);
}

// Names are compared after trimming and without regard to case, so " morning " clashes with
// "Morning". Numbers must be above 0 and unused. An empty refusal means the slot may be added.
INSTANTIATE_TEST_SUITE_P(
    Table, KsccAddCheckTest,
    testing::Values(SlotCase{"empty", QStringLiteral("  "), 3, QStringLiteral("场次名称不能为空！")},
                    SlotCase{"samename", QStringLiteral(" morning "), 3, QStringLiteral("场次名称重复！")},
                    SlotCase{"zero", QStringLiteral("晚上"), 0, QStringLiteral("场次名序号必须大于0！")},
                    SlotCase{"samenumber", QStringLiteral("晚上"), 2, QStringLiteral("场次序号重复！")},
                    SlotCase{"fine", QStringLiteral("晚上"), 3, QString()}),
    [](const auto &info) { return std::string(info.param.label); });

class KsccFlowTest : public vmtest::DbTest {};

TEST_F(KsccFlowTest, AddDeleteAndSaveAreLiveAndASaveNeverDropsAnotherDesksSlot)
{
    KsccFlow flow(db());
    // add trims the name and returns the stored row.
    const desk::KsccRow a = flow.add(QStringLiteral(" 上午 "), 2, QTime(9, 0), QTime(11, 30));
    EXPECT_EQ(a.CCName, QStringLiteral("上午"));
    flow.add(QStringLiteral("下午"), 1, QTime(13, 0), QTime(15, 0));
    QList<desk::KsccRow> rows = flow.LoadSessions();
    ASSERT_EQ(rows.size(), 2);
    // Times come back as "HH:mm:ss" text.
    EXPECT_EQ(rows[0].BTime, QStringLiteral("09:00:00"));

    // Saving the list just read succeeds and leaves the table exactly as listed.
    EXPECT_EQ(flow.save(rows), desk::KsccSave::Saved);
    EXPECT_EQ(flow.LoadSessions(), rows);
    flow.add(QStringLiteral("晚上"), 3, QTime(18, 0), QTime(19, 0));
    flow.remove(rows[1].Id);
    // The add and the delete each reach the table at once, so there are still two slots.
    EXPECT_EQ(flow.LoadSessions().size(), rows.size());
    EXPECT_EQ(flow.save({}), desk::KsccSave::Nothing) << "an empty list is not saved";

    // Another desk adds a slot, then deletes one, after this desk read the
    // table: the save writes nothing and says so; the other desk's changes stand.
    rows = flow.LoadSessions();
    auto other = connect(QStringLiteral("otherDesk"));
    KsccFlow otherFlow(*other);
    const desk::KsccRow added = otherFlow.add(QStringLiteral("夜间"), 7, QTime(20, 0), QTime(21, 0));
    // The list lacks the other desk's new slot, so nothing is written and the added slot is kept.
    EXPECT_EQ(flow.save(rows), desk::KsccSave::Changed);
    ASSERT_EQ(flow.LoadSessions().size(), 3);
    EXPECT_EQ(flow.LoadSessions().last(), added);
    otherFlow.remove(rows[0].Id);
    // Even with the added slot included, the list still holds the slot the other desk deleted, so
    // the save is refused and that slot is not brought back.
    EXPECT_EQ(flow.save(rows + QList<desk::KsccRow>{added}), desk::KsccSave::Changed);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from baseinfo_kscc")), 2) << "a deleted slot stays deleted";
    // A list read fresh from the table saves.
    EXPECT_EQ(flow.save(flow.LoadSessions()), desk::KsccSave::Saved);
}

} // namespace
