/*
 * Checks the slip that QueueInfoFlow::load builds from one student_info row: the headline, queue
 * number, info text, spoken text, and the photo read from the monthly table the row names. A table
 * of cases varies subject, car type, car model and exam slot. Two further tests cover a stored
 * photo and a PhotoTable value that is not a monthly table.
 */
#include "DeskTestSupport.h"
#include "MonthlyTables.h"
#include "QueueInfoFlow.h"
#include "TestDb.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {
using desk::QueueInfoFlow;

struct SlipCase {
    const char *label;
    int testSub;
    QString carType;
    int carModel;
    int kscc;
    bool slotRow;
    QString infoPattern;   // %D: today's date as shown
};

class QueueInfoSlipTest : public vmtest::DbTest, public testing::WithParamInterface<SlipCase> {};

TEST_P(QueueInfoSlipTest, TextsAndSpokenNumber)
{
    const SlipCase &c = GetParam();
    // Only the slot case adds a baseinfo_kscc row. The last case asks for slot 3, which has no
    // row, so its times come out as 00:00~00:00.
    if (c.slotRow)
        db().exec(QStringLiteral("insert into baseinfo_kscc set KSCC=2, CCName='下午', BTime='13:30', ETime='17:00'"));
    desktest::Candidate cand;
    cand.name = QStringLiteral("王小明");
    cand.testSub = c.testSub;
    cand.carType = c.carType;
    cand.carModel = c.carModel;
    cand.kscc = c.kscc;
    cand.sortSequence = 105;
    cand.signInSequence = 105;
    const int id = desktest::addCandidate(db(), cand);

    // The second argument picks the headline: 0 here gives the newly-numbered text, and 1 in the
    // photo test gives the already-numbered one.
    const desk::SlipContent s = QueueInfoFlow(db()).load(id, 0);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日"));
    EXPECT_EQ(s.headline, QStringLiteral("排  号  成  功！"));
    EXPECT_EQ(s.sequence, QStringLiteral("105"));
    EXPECT_EQ(s.info, QString(c.infoPattern).replace(QStringLiteral("%D"), today));
    EXPECT_EQ(s.spoken, QStringLiteral("您的考试续号围，105，号)"));
    EXPECT_TRUE(s.photo.isEmpty());
    EXPECT_TRUE(s.status.isEmpty());
}

// Subjects 1 to 4 show as theory, subject two, subject three and the safety exam. Car model 1 adds
// (新) after the car type, and a nonzero slot puts a slot-and-time line before the name.
INSTANTIATE_TEST_SUITE_P(
    Table, QueueInfoSlipTest,
    testing::Values(
        SlipCase{"noslot", 2, QStringLiteral("C1"), 0, 0, false,
                 QStringLiteral("考生姓名：王小明\r\n考试科目：科目二 考试车型：C1 考试日期：%D")},
        SlipCase{"newmodel", 3, QStringLiteral("C2"), 1, 0, false,
                 QStringLiteral("考生姓名：王小明\r\n考试科目：科目三 考试车型：C2(新) 考试日期：%D")},
        SlipCase{"theory", 1, QStringLiteral("C1"), 0, 0, false,
                 QStringLiteral("考生姓名：王小明\r\n考试科目：理论考试 考试车型：C1 考试日期：%D")},
        SlipCase{"slot", 4, QString(), 0, 2, true,
                 QStringLiteral("考试场次：2   考试时间：%D  13:30~17:00\r\n考生姓名：王小明\r\n考试科目：安全文明考试 考试车型：")},
        SlipCase{"slotwithoutrow", 1, QString(), 0, 3, false,
                 QStringLiteral("考试场次：3   考试时间：%D  00:00~00:00\r\n考生姓名：王小明\r\n考试科目：理论考试 考试车型：")}),
    [](const auto &info) { return std::string(info.param.label); });

class QueueInfoFlowTest : public vmtest::DbTest {};

TEST_F(QueueInfoFlowTest, PhotoFromTheRowsMonthlyTable)
{
    const QString table = vm::ensureMonthlyTable(db(), vm::MonthlyKind::Photo);
    desktest::Candidate cand;
    cand.sortSequence = 7;
    const int id = desktest::addCandidate(db(), cand);
    db().exec(QStringLiteral("update student_info set PhotoTable=:t where id=:id"),
              {{QStringLiteral("t"), table}, {QStringLiteral("id"), id}});
    // The photo row is keyed by the student's id in the table that PhotoTable names, and load must
    // return StuPhoto byte for byte.
    db().exec(QStringLiteral("insert into ") + table + QStringLiteral(" set StuInfoID=:id, StuPhoto=:p"),
              {{QStringLiteral("id"), id}, {QStringLiteral("p"), QByteArray("BM\x01\x02", 4)}});
    const desk::SlipContent s = QueueInfoFlow(db()).load(id, 1);
    EXPECT_EQ(s.headline, QStringLiteral("您  已  排  号！"));
    EXPECT_EQ(s.photo, QByteArray("BM\x01\x02", 4));
    EXPECT_TRUE(s.status.isEmpty());
}

TEST_F(QueueInfoFlowTest, ForeignPhotoTableNameIsNeverQueried)
{
    desktest::Candidate cand;
    cand.sortSequence = 8;
    const int id = desktest::addCandidate(db(), cand);
    // PhotoTable now holds a name that is not one of the monthly tables. Load leaves the photo
    // empty and sets the status text, but keeps the number and spoken text it had already read.
    db().exec(QStringLiteral("update student_info set PhotoTable='user where 1=1 --' where id=:id"),
              {{QStringLiteral("id"), id}});
    const desk::SlipContent s = QueueInfoFlow(db()).load(id, 0);
    EXPECT_EQ(s.sequence, QStringLiteral("8")) << "what was read stays shown";
    EXPECT_FALSE(s.spoken.isEmpty());
    EXPECT_TRUE(s.photo.isEmpty());
    EXPECT_EQ(s.status, QStringLiteral("网络故障"));
}

} // namespace
