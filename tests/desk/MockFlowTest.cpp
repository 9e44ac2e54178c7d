/*
 * Tests the mock-exam list and its quotas against a test database: MockFlow's hand entry and
 * editing, batch import from a sheet and from a data packet, a batch cut off by a lost connection,
 * two desks importing one list at once, and UnMockLimitFlow's per-group quotas, including two
 * desks adding the same one. The fixture sets VMQ_PCID before each test and clears it after, so
 * written rows carry a known machine value. entry() builds a MockEntry for today and car type C1,
 * and all() reads back every row for today through QueryMockList. The concurrency tests open extra
 * named connections and line them up with a latch, futures or the server's processlist.
 */
#include "DataPacket.h"
#include "DeskTestSupport.h"
#include "Gbk.h"
#include "MockFlow.h"
#include "TestDb.h"
#include "UnMockLimitFlow.h"

#include <QFile>
#include <QThread>
#include <QTemporaryDir>

#include <future>
#include <latch>

#include <gtest/gtest.h>

namespace {
using desk::MockEntry;
using desk::MockFlow;
using desk::UnMockLimitFlow;
using desktest::intOf;

class MockFlowTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        // Shows up in each written row's PCMac, as the first test checks.
        qputenv("VMQ_PCID", "ABC123");
    }
    void TearDown() override
    {
        qunsetenv("VMQ_PCID");
        vmtest::DbTest::TearDown();
    }
    // Defaults are subject 2 and car model 0; passing sub 0 leaves no subject chosen, which save
    // refuses.
    MockEntry entry(const QString &name, const QString &number, int sub = 2, int model = 0)
    {
        return {name, number, sub, m_day, QStringLiteral("C1"), model};
    }
    QList<desk::MockRow> all()
    {
        desk::MockFilter f;
        f.from = m_day;
        f.to = m_day;
        return MockFlow(db(), m_op).QueryMockList(f);
    }
    // Operator id 7 and true name end up in every written row's UserID and TrueName.
    desk::Operator m_op{QStringLiteral("7"), QStringLiteral("op"), QStringLiteral("操作员")};
    QDate m_day = QDate::currentDate();
};

TEST_F(MockFlowTest, HandAddedRowsAndTheEditOfAnUnnumberedOne)
{
    MockFlow flow(db(), m_op);
    // Checks run name, then number, then subject; a name of blanks only is refused, while a name
    // with blanks around it is accepted.
    EXPECT_EQ(flow.save(0, entry(QStringLiteral(" "), QStringLiteral("1"))), QStringLiteral("请填写学员姓名！"));
    EXPECT_EQ(flow.save(0, entry(QStringLiteral("甲"), QStringLiteral(" "))), QStringLiteral("请填写学员证件号码！"));
    EXPECT_EQ(flow.save(0, entry(QStringLiteral("甲"), QStringLiteral("1"), 0)), QStringLiteral("请选择考试科目！"));
    ASSERT_TRUE(flow.save(0, entry(QStringLiteral(" 甲 "), QStringLiteral("110101199001011237"))).isEmpty());
    const QList<desk::MockRow> rows = all();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].InsTypeStr, QStringLiteral("手动添加"));
    EXPECT_EQ(rows[0].HasSortEX, QStringLiteral("否"));
    EXPECT_EQ(db().scalar(QStringLiteral("select concat(UserID, TrueName, PCMac) from student_mocklist")).toString(),
              QStringLiteral("7操作员ABC123"));

    // The edit passes x as the number, yet load still returns the stored one; car model 1 shows
    // with the new-model marker and subject 3 by its name.
    ASSERT_TRUE(flow.save(rows[0].id, entry(QStringLiteral("甲"), QStringLiteral("x"), 3, 1)).isEmpty());
    EXPECT_EQ(all()[0].CarTypeStr, QStringLiteral("C1(新)"));
    EXPECT_EQ(all()[0].Sub, QStringLiteral("科目三"));
    EXPECT_EQ(flow.load(rows[0].id)->idCardNum, QStringLiteral("110101199001011237")) << "the number is never edited";

    // Marks the row numbered behind the flow's back, as another desk would; the next save must
    // refuse and leave the row as it was.
    db().exec(QStringLiteral("update student_mocklist set HasSort=1"));
    EXPECT_EQ(flow.save(rows[0].id, entry(QStringLiteral("甲"), QStringLiteral("x"), 2, 0)),
              QStringLiteral("学员已排号，不允许修改！"))
        << "numbered since the list was read: refused, never reported as saved";
    EXPECT_EQ(all()[0].Sub, QStringLiteral("科目三")) << "a numbered row stays as it is";
    // An id with no row gives a non-empty message, and load returns nothing for it.
    EXPECT_FALSE(flow.save(rows[0].id + 100, entry(QStringLiteral("甲"), QStringLiteral("x"), 2, 0)).isEmpty());
    EXPECT_FALSE(flow.load(rows[0].id + 100));
}

TEST_F(MockFlowTest, BatchesMatchByNumberOrMaskedFormAndSkipNumberedRows)
{
    MockFlow flow(db(), m_op);
    // The first stored number is masked in its middle, so the sheet's full number must match it
    // through the masked form.
    flow.writeOne(entry(QStringLiteral("甲"), QStringLiteral("110101******011237")));
    flow.writeOne(entry(QStringLiteral("乙"), QStringLiteral("110101199202021234")));
    db().exec(QStringLiteral("update student_mocklist set HasSort=1 where `Name`='乙'"));

    // Row 1 is the header; row 2 carries the first row's full number under a new name, row 3 the
    // numbered row, row 4 a name with no number and row 5 a number with no name.
    vm::Sheet sheet;
    sheet.setCell(1, 1, QStringLiteral("姓名"));
    sheet.setCell(2, 1, QStringLiteral("改名"));
    sheet.setCell(2, 2, QStringLiteral("110101199001011237"));
    sheet.setCell(3, 1, QStringLiteral("乙"));
    sheet.setCell(3, 2, QStringLiteral("110101199202021234"));
    sheet.setCell(4, 1, QStringLiteral("丙"));
    sheet.setCell(5, 2, QStringLiteral("110101199303031234"));
    MockEntry choices = entry({}, {}, 2, 1);
    flow.importSheet(sheet, choices);
    // A count of 2 also means the name-only and number-only rows added nothing.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_mocklist")), 2) << "matched, never added twice";
    EXPECT_EQ(intOf(db(), QStringLiteral("select CarModel from student_mocklist where `Name`='甲'")), 1)
        << "updated in place whatever the name";
    EXPECT_EQ(intOf(db(), QStringLiteral("select CarModel from student_mocklist where `Name`='乙'")), 0)
        << "a numbered row is left alone";
    EXPECT_EQ(all()[0].InsTypeStr, QStringLiteral("批量导入"));
}

TEST_F(MockFlowTest, OfficeDataFileTakesOnlyTheDialogsCarTypeAndDay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.dat"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QString day = m_day.toString(QStringLiteral("yyyy-MM-dd"));
    // Written as GBK bytes; only the first record has subject 3, car type C1 and today together,
    // and the test expects it alone to be stored.
    f.write(vm::toGbk(QStringLiteral(
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"XM\" fieldtype=\"string\" WIDTH=\"100\"/></FIELDS></METADATA><ROWDATA>"
        "<ROW XM=\"甲\" SFZMHM=\"1\" KSKM=\"3\" KSCX=\"C1\" YKRQ=\"%1\"/>"
        "<ROW XM=\"乙\" SFZMHM=\"2\" KSKM=\"1\" KSCX=\"C1\" YKRQ=\"%1\"/>"
        "<ROW XM=\"丙\" SFZMHM=\"3\" KSKM=\"2\" KSCX=\"C2\" YKRQ=\"%1\"/>"
        "<ROW XM=\"丁\" SFZMHM=\"4\" KSKM=\"2\" KSCX=\"C1\" YKRQ=\"2000-01-01\"/>"
        "</ROWDATA></DATAPACKET>").arg(day)));
    f.close();
    const vm::DataPacket p = vm::readDataPacket(path);
    MockFlow flow(db(), m_op);
    // The same packet is refused when it comes from the TrainingGround source; from Office with
    // subject 0 in the dialog, the stored row keeps the record's own subject.
    EXPECT_EQ(flow.importPacket(p, desk::MockSource::TrainingGround, entry({}, {})).error, QStringLiteral("文件格式不正确！"));
    const desk::MockImportResult res = flow.importPacket(p, desk::MockSource::Office, entry({}, {}, 0));
    EXPECT_TRUE(res.error.isEmpty());
    EXPECT_TRUE(res.lines.isEmpty());
    const QList<desk::MockRow> rows = all();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Name, QStringLiteral("甲"));
    EXPECT_EQ(rows[0].Sub, QStringLiteral("科目三")) << "the record's own subject";
}

// A lost connection ends a batch where it happened and says how far it got;
// the same sheet again writes the rest without doubling anyone.
TEST_F(MockFlowTest, ALostConnectionEndsTheBatchAndTheSameSheetAgainFinishesIt)
{
    vm::Sheet sheet;
    sheet.setCell(1, 1, QStringLiteral("姓名"));
    for (int row = 2; row <= 6; ++row) {
        sheet.setCell(row, 1, QStringLiteral("考生%1").arg(row - 1));
        // The row number appended gives five 18-digit numbers that differ only in the last digit.
        sheet.setCell(row, 2, QStringLiteral("11010119900101123%1").arg(row));
    }
    // A separate named session, so killing it leaves db() free for the checks below.
    auto conn = connect(QStringLiteral("import"));
    const qint64 session = conn->scalar(QStringLiteral("select connection_id()")).toLongLong();
    QList<int> seen;
    // When the callback reports record 2, db() kills the import session; the expected result is
    // that records 1 and 2 stay stored and the callback never sees 3.
    const desk::MockImportResult res = MockFlow(*conn, m_op).importSheet(sheet, entry({}, {}), [&](int i) {
        seen << i;
        if (i == 2)
            db().exec(QStringLiteral("KILL CONNECTION %1").arg(session));
    });
    EXPECT_EQ(seen, (QList<int>{1, 2})) << "no record after the loss is tried";
    EXPECT_EQ(res.stop.reason, desk::ImportStop::Reason::ConnectionLost);
    EXPECT_TRUE(res.lines.isEmpty()) << "record 3 was rolled back whole, never reported failed";
    EXPECT_TRUE(res.stop.message().startsWith(
        QStringLiteral("与数据库的连接已中断，导入已停止！共5条记录，已处理2条，已导入2人。")))
        << res.stop.message().toStdString();
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_mocklist")), 2);

    // Runs on the same conn object whose session was killed; it must finish with the three missing
    // records and no duplicates.
    const desk::MockImportResult again = MockFlow(*conn, m_op).importSheet(sheet, entry({}, {}));
    EXPECT_FALSE(again.stop.stopped());
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_mocklist")), 5);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(distinct IDCardNum) from student_mocklist")), 5);
}

// One list imported at two desks at once: the desks lock the same gaps, and
// the one that deadlocks runs its record again and finds the other's row.
TEST_F(MockFlowTest, OneListAtTwoDesksListsNoStoredRecordAsFailed)
{
    constexpr int kRows = 500;
    vm::Sheet sheet;
    sheet.setCell(1, 1, QStringLiteral("姓名"));
    for (int row = 2; row <= kRows + 1; ++row) {
        sheet.setCell(row, 1, QStringLiteral("考生%1").arg(row - 1));
        // Numbers are 110101199001 plus the row's index zero-padded to six digits, so all 500 are
        // distinct.
        sheet.setCell(row, 2, QStringLiteral("110101199001%1").arg(row - 1, 6, 10, QLatin1Char('0')));
    }
    // Both threads wait here after connecting, so the two imports start together.
    std::latch start(2);
    auto desk = [&](const QString &name) {
        auto conn = connect(name);
        MockFlow flow(*conn, m_op);
        start.arrive_and_wait();
        return flow.importSheet(sheet, entry({}, {}));
    };
    auto a = std::async(std::launch::async, desk, QStringLiteral("deskA"));
    auto b = std::async(std::launch::async, desk, QStringLiteral("deskB"));
    for (const desk::MockImportResult &res : {a.get(), b.get()}) {
        EXPECT_EQ(res.lines, QStringList()) << "a record stored once was listed as failed";
        EXPECT_FALSE(res.stop.stopped());
        // closing returns the given text unchanged when nothing was stopped or failed.
        EXPECT_EQ(res.closing(QStringLiteral("导入结束！")), QStringLiteral("导入结束！"));
    }
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_mocklist")), kRows);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(distinct IDCardNum) from student_mocklist")), kRows);
}

class UnMockLimitFlowTest : public vmtest::DbTest {};

TEST_F(UnMockLimitFlowTest, OneQuotaPerGroupAndNeverBelowTheNumbersGiven)
{
    UnMockLimitFlow flow(db());
    const QDate d = QDate::currentDate();
    // Fields as used below: subject 2, today, car type C1, car model 0, quota 10; an empty id to
    // save means a new setting.
    desk::LimitEntry e{2, d, QStringLiteral("C1"), 0, 10};
    EXPECT_TRUE(flow.save({}, e).isEmpty());
    EXPECT_EQ(flow.save({}, e), QStringLiteral("系统已存在相同的设置！"));
    e.carModel = 1;
    EXPECT_TRUE(flow.save({}, e).isEmpty()) << "the other car model";
    e.maxNo = 0;
    EXPECT_EQ(flow.save({}, e), QStringLiteral("限制人数必须大于0！"));

    // Subject 0 here returns both settings for C1; switching to subject 3 with no car type finds
    // none.
    desk::LimitFilter f{d, d, 0, QStringLiteral("C1")};
    QList<desk::LimitRow> rows = flow.QueryLimits(f);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].CarTypeStr, QStringLiteral("C1(新)"));
    const int id = rows[0].id;
    // SortNo 8 stands for eight numbers already given in this group.
    db().exec(QStringLiteral("update sort_unmock_limit set SortNo=8 where id=:i"), {{QStringLiteral("i"), id}});
    const QString editing = QString::number(id);
    // Raising to 15 is kept, and lowering to exactly the numbers given (8) is allowed.
    for (auto [to, stays] : {std::pair{15, 15}, std::pair{8, 8}}) {
        e.maxNo = to;
        EXPECT_TRUE(flow.save(editing, e).isEmpty());
        EXPECT_EQ(flow.load(id)->maxNo, stays) << to;
    }
    e.maxNo = 7;
    EXPECT_EQ(flow.save(editing, e), QStringLiteral("保存失败！限制人数不能小于已排号人数(8)！"))
        << "a quota below the numbers given changes nothing and says so";
    EXPECT_EQ(flow.load(id)->maxNo, 8);
    f.carType.clear();
    f.testSub = 3;
    EXPECT_TRUE(flow.QueryLimits(f).isEmpty());
}

// Two desks add the same quota at once: the second desk's test for the same
// setting runs before the first one's row is committed, and the group's key
// then refuses its insert. It gets the same answer as when it came later.
TEST_F(UnMockLimitFlowTest, SecondDeskAddingTheSameQuotaAtOnce)
{
    const desk::LimitEntry e{2, QDate::currentDate(), QStringLiteral("C1"), 0, 10};
    auto first = connect();
    first->BeginTrans();
    // The first desk's row for the same group stays uncommitted, with MaxNo 12, while the second
    // desk saves.
    first->exec(QStringLiteral("insert into sort_unmock_limit set TestSub=2, TestDate=CURRENT_DATE, CarType='C1', "
                               "CarModel=0, MaxNo=12"));
    std::promise<int> connId;
    auto second = std::async(std::launch::async, [&] {
        auto conn = connect(QStringLiteral("second"));
        // Hands the second session's id to this thread so the processlist can be watched for its
        // insert.
        connId.set_value(conn->scalar(QStringLiteral("select CONNECTION_ID()")).toInt());
        UnMockLimitFlow flow(*conn);
        return flow.save({}, e);
    });
    const int id = connId.get_future().get();
    // The second desk's insert waits on the first desk's uncommitted row.
    auto admin = connect();
    // Polls every 10 ms for up to about ten seconds until the second desk's insert shows in the
    // processlist, then commits either way.
    for (int i = 0; i < 1000; ++i) {
        if (admin->scalar(QStringLiteral("select ID from information_schema.processlist where ID=:id and "
                                         "INFO like 'insert into sort_unmock_limit%'"),
                          {{QStringLiteral("id"), id}})
                .isValid())
            break;
        QThread::msleep(10);
    }
    first->CommitTrans();
    // The second desk gets the same duplicate message as a later save, and the stored quota stays
    // the first desk's 12.
    EXPECT_EQ(second.get(), QStringLiteral("系统已存在相同的设置！"));
    EXPECT_EQ(desktest::intOf(db(), QStringLiteral("select MaxNo from sort_unmock_limit")), 12);
}

} // namespace
