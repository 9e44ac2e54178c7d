/*
 * Tests for the booking import into student_info. BookingImportFlow turns an office spreadsheet, a
 * vendor spreadsheet or a GBK-encoded XML data packet into BookingRecord lists. importRecords then
 * stores the records one by one, reporting each refused record as a numbered line and counting the
 * stored candidates per subject. BookingImportRun runs the same import on its own thread and
 * connection, with a hook before each record and ways to stop it or cut it. The tests lose the
 * import's connection in the middle and stop a run partway. They also run two imports of one sheet
 * side by side. Every time, no booking may be stored twice, and the same records imported again
 * must finish the rest.
 */
#include "BookingImportFlow.h"
#include "BookingImportRun.h"
#include "DeskTestSupport.h"
#include "Gbk.h"
#include "IdLookup.h"
#include "TestDb.h"
#include "XlsxWriter.h"

#include "WaitFor.h"

#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {
using desk::BookingImportFlow;
using desk::BookingRecord;
using desk::ImportKind;
using desktest::intOf;

// Several separators, a compact form, a trailing time and a bare day number all give the same
// date. An impossible day, day-first order, words, empty text and 0 give no date.
TEST(BookingDateTest, FormsUnderstood)
{
    const QDate d(2026, 3, 2);
    for (const char *t : {"2026-03-02", "2026/3/2", "2026.03.02", "20260302", "2026-03-02 08:30:00", "46083"})
        EXPECT_EQ(BookingImportFlow::toDate(QString::fromLatin1(t)), d) << t;
    for (const char *t : {"", "2026-02-30", "03/02/2026", "明天", "0"})
        EXPECT_FALSE(BookingImportFlow::toDate(QString::fromLatin1(t))) << t;
}

class BookingImportFlowTest : public vmtest::DbTest {
protected:
    // Writes the header plus the given rows to office.xlsx in the test folder, overwriting it on
    // each call, and returns the path.
    QString officeSheet(const QList<QList<QVariant>> &data)
    {
        // The header names four columns, but a data row may carry seven cells; the seventh is the
        // car type the records read back.
        QList<QList<QVariant>> rows{{QStringLiteral("流水号"), QStringLiteral("姓名"), QStringLiteral("身份证明号码"),
                                     QStringLiteral("科目")}};
        rows += data;
        const QString path = m_dir.filePath(QStringLiteral("office.xlsx"));
        EXPECT_TRUE(desktest::writeXlsx(path, rows));
        return path;
    }
    // An empty cell.
    static QVariant none() { return {}; }
    QTemporaryDir m_dir;
    const QDate m_day{2026, 3, 2};
};

TEST_F(BookingImportFlowTest, OfficeSheetImportsOnceAndListsRefusals)
{
    // The stored candidate has a masked ID number but the same name, subject, car type and day as
    // sheet row L5, which must then be reported as already present.
    desktest::Candidate booked;   // already present with the masked number
    booked.name = QStringLiteral("王五");
    booked.idCardNum = QStringLiteral("110101******031234");
    booked.testSub = 3;
    booked.carType = QStringLiteral("C1");
    const int bookedId = desktest::addCandidate(db(), booked);
    db().exec(QStringLiteral("update student_info set TestDate='2026-03-02' where id=:i"), {{QStringLiteral("i"), bookedId}});

    const QString path = officeSheet({
        {QStringLiteral("L1"), QStringLiteral(" 张三 "), QStringLiteral("110101199001011237"), 2, none(), none(), QStringLiteral("C1")},
        {QStringLiteral("L2"), QStringLiteral("李四"), QStringLiteral("110101199202021234"), 1, none(), none(), QStringLiteral("C1")},
        {QStringLiteral("L3"), none(), QStringLiteral("110101199303031234"), 2},
        {QStringLiteral("L4"), QStringLiteral("赵六"), QStringLiteral("110101199404041234"), 5, none(), none(), QStringLiteral("C1")},
        {QStringLiteral("L5"), QStringLiteral("王五"), QStringLiteral("110101199003031234"), 3, none(), none(), QStringLiteral("C1")},
    });
    const QList<BookingRecord> records = BookingImportFlow::ReadExcelToDataSet(path, ImportKind::OfficeSheet, m_day, -1);
    ASSERT_EQ(records.size(), 5);
    // The first record has its name trimmed and takes the import day as its test date.
    EXPECT_EQ(records[0], (BookingRecord{1, QStringLiteral("张三"), QStringLiteral("110101199001011237"), QStringLiteral("C1"),
                                         QStringLiteral("2"), QStringLiteral("2026-03-02"), QStringLiteral("0"),
                                         QStringLiteral("L1"), QStringLiteral("0")}));

    BookingImportFlow flow(db());
    QList<int> seen;
    // The callback gets each record's 1-based number before that record's work, including records
    // that are refused. Row L3 has no name; it is neither stored nor listed.
    desk::ImportResult r = flow.importRecords(records, m_day, flow.slotMode(), [&](int i) { seen << i; });
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.lines, (QStringList{QStringLiteral("4：考生：赵六(110101199404041234)，考试科目不正确！"),
                                    QStringLiteral("5：考生：王五(110101199003031234)，C1 2026-03-02 科目3 信息已存在！")}));
    EXPECT_EQ(r.countLine(), QStringLiteral("考生信息导入完成！科目1考生：1人，科目2考生：1人，科目3考生：0人，科目4考生：0人"));
    QSqlQuery q = db().exec(QStringLiteral("select FromCG, TestDate, LSH, SortSequence, IDCardNumEX, KSCC from student_info "
                                           "where `Name`='张三'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toDate(), m_day);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("L1"));
    // The import gives out no queue number, and the masked-number column stays empty.
    EXPECT_EQ(q.value(3).toInt(), 0) << "no queue number";
    EXPECT_TRUE(q.value(4).toString().isEmpty());

    // The second run finds rows 1, 2 and 5 present and still refuses row 4's subject, so it makes
    // four lines and stores nobody.
    r = flow.importRecords(records, m_day, 0);
    EXPECT_EQ(r.lines.size(), 4) << "the second run finds every row present";
    EXPECT_EQ(r.counts, (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(BookingImportFlowTest, VendorSheetDatesAndSlots)
{
    const QString path = QStringLiteral(DESK_TEST_DATA "/bookings_vendor.xls");
    const QList<BookingRecord> records = BookingImportFlow::ReadExcelToDataSet(path, ImportKind::VendorSheet, m_day, 1);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].KSKM, QStringLiteral("2")) << "the chosen subject";
    EXPECT_EQ(records[0].KSCX, QStringLiteral("C1"));
    EXPECT_EQ(records[1].KSCC, QStringLiteral("1")) << "an empty slot cell gives slot 1";

    BookingImportFlow flow(db());
    // With slot mode 1 a record keeps its slot, here 2 for 张三. The second import, with mode 0,
    // puts 0 in every row.
    desk::ImportResult r = flow.importRecords(records, m_day, 1);
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("2：考生：李四(110101199202021234)，非2026-03-02考试学员！")});
    EXPECT_EQ(intOf(db(), QStringLiteral("select KSCC from student_info where `Name`='张三'")), 2);

    db().exec(QStringLiteral("delete from student_info"));
    flow.importRecords(records, m_day, 0);
    EXPECT_EQ(intOf(db(), QStringLiteral("select KSCC from student_info where `Name`='张三'")), 0)
        << "without exam slots every row gets slot 0";

    // A title, a blank row and a header with no data rows under it give no records.
    const QString header = m_dir.filePath(QStringLiteral("short.xlsx"));
    ASSERT_TRUE(desktest::writeXlsx(header, {{QStringLiteral("t")}, {}, {QStringLiteral("h")}}));
    EXPECT_TRUE(BookingImportFlow::ReadExcelToDataSet(header, ImportKind::VendorSheet, m_day, 0).isEmpty());
}

TEST_F(BookingImportFlowTest, DataFileRecordsAndMissingFields)
{
    const QString path = m_dir.filePath(QStringLiteral("old.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The packet is written in GBK. Its field list has no KSCC, which the reader reports as
    // missing.
    f.write(vm::toGbk(QStringLiteral(
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"XM\" fieldtype=\"string\" WIDTH=\"100\"/><FIELD attrname=\"SFZMHM\" fieldtype=\"string\" WIDTH=\"50\"/>"
        "<FIELD attrname=\"KSCX\" fieldtype=\"string\" WIDTH=\"20\"/><FIELD attrname=\"KSKM\" fieldtype=\"string\" WIDTH=\"10\"/>"
        "<FIELD attrname=\"YKRQ\" fieldtype=\"string\" WIDTH=\"30\"/><FIELD attrname=\"JFBJ\" fieldtype=\"string\" WIDTH=\"10\"/>"
        "<FIELD attrname=\"LSH\" fieldtype=\"string\" WIDTH=\"50\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
        "<ROW XM=\"张三\" SFZMHM=\"110101199001011237\" KSCX=\"C1\" KSKM=\"4\" YKRQ=\"2026/3/2\" JFBJ=\"1\" LSH=\"9\"/>"
        "<ROW XM=\"李四\" SFZMHM=\"110101199202021234\" KSCX=\"C1\" KSKM=\"1\" YKRQ=\"2026-03-05\" JFBJ=\"\" LSH=\"8\"/>"
        "</ROWDATA></DATAPACKET>")));
    f.close();
    QStringList missing;
    const QList<BookingRecord> records = BookingImportFlow::readDataFile(path, &missing);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(missing, QStringList{QStringLiteral("KSCC")});
    // A missing slot field is an error only when slots are in use, that is, in mode 1.
    EXPECT_TRUE(BookingImportFlow::missingFieldError(missing, 0).isEmpty());
    EXPECT_EQ(BookingImportFlow::missingFieldError(missing, 1), QStringLiteral("ClientDataSetData: Field 'KSCC' not found"));

    desk::ImportResult r = BookingImportFlow(db()).importRecords(records, m_day, 0);
    // Only 张三 is booked on the import day, so only he is stored, under subject 4; 李四 is dated
    // another day and becomes the one line.
    EXPECT_EQ(r.counts[3], 1);
    EXPECT_EQ(r.lines.size(), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select JFBJ from student_info where `Name`='张三' and TestDate='2026-03-02'")), 1);
}

// Six bookings of the day; the second one's serial number is longer than its
// column, so the server itself refuses that row.
QList<BookingRecord> sixBookings()
{
    QList<BookingRecord> out;
    const QStringList names{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                            QStringLiteral("丁"), QStringLiteral("戊"), QStringLiteral("己")};
    for (int i = 0; i < names.size(); ++i) {
        // Record 2's serial number has 60 digits, too many for its column. The others get short
        // numbers and distinct ID numbers that end in 1230 to 1235.
        const QString lsh = i == 1 ? QString(60, QLatin1Char('9')) : QString::number(i + 1);
        out.append({i + 1, names[i], QStringLiteral("11010119900101%1").arg(1230 + i), QStringLiteral("C1"),
                    QStringLiteral("2"), QStringLiteral("2026-03-02"), QStringLiteral("0"), lsh, QStringLiteral("0")});
    }
    return out;
}

// How the import's connection goes at the chosen record: killed while it waits
// between two records (the record's duplicate test finds it gone), or killed
// while the record's insert waits on the server (that row's fate is unknown to
// the desk).
enum class Loss { BetweenRecords, DuringInsert };
struct LossCase {
    const char *name;
    Loss loss;
};
void PrintTo(const LossCase &c, std::ostream *os) { *os << c.name; }

class BookingImportLossTest : public BookingImportFlowTest, public testing::WithParamInterface<LossCase> {
protected:
    // The server's id for the connection's session, which KILL CONNECTION needs.
    static qint64 sessionOf(vm::DbConnection &c) { return c.scalar(QStringLiteral("select connection_id()")).toLongLong(); }

    // Loses `victim`'s session as the case says; called just before the
    // chosen record's work. Returns once the loss is arranged: for a loss
    // during the insert, a thread kills the session once its insert waits.
    void loseConnection(qint64 victim)
    {
        if (GetParam().loss == Loss::BetweenRecords) {
            // The fixture's connection kills the session at once, so the victim's next statement,
            // the record's duplicate test, meets a dead connection.
            db().exec(QStringLiteral("KILL CONNECTION %1").arg(victim));
            return;
        }
        // Reads go on under the read lock; the insert waits for it.
        m_locker = connect(QStringLiteral("locker"));
        // Another session holds a READ lock, so the victim's reads go on but its insert blocks and
        // shows up in the process list.
        m_locker->exec(QStringLiteral("LOCK TABLES student_info READ"));
        // The thread uses its own connection to poll until the victim's running statement is an
        // insert, then kills the session while that insert waits.
        m_killer = std::thread([victim] {
            vm::DbConnection k(QStringLiteral("killer"), vmtest::testDbSettings());
            const QString waiting = QStringLiteral(
                "select count(*) from information_schema.processlist where id=%1 and lower(info) like 'insert%'").arg(victim);
            // Killed in any case, so that a slow server fails the test rather than hangs it.
            vmtest::waitFor([&] { return k.scalar(waiting).toInt() == 1; }, 60000);
            k.exec(QStringLiteral("KILL CONNECTION %1").arg(victim));
        });
    }
    void TearDown() override
    {
        // Runs from TearDown as well, so the thread is joined and the lock is released even after
        // an assertion has ended the test early.
        endLoss();
        BookingImportFlowTest::TearDown();
    }
    // The killer done and the lock given back.
    void endLoss()
    {
        // The join comes before the unlock: releasing the lock first could let the waiting insert
        // complete before the kill.
        if (m_killer.joinable())
            m_killer.join();
        if (m_locker)
            m_locker->exec(QStringLiteral("UNLOCK TABLES"));
        m_locker.reset();
    }
    int rowsOf(const QString &name)
    {
        return intOf(db(), QStringLiteral("select count(*) from student_info where `Name`=:n"), {{QStringLiteral("n"), name}});
    }

    std::unique_ptr<vm::DbConnection> m_locker;
    std::thread m_killer;
};

// The connection goes at record 4 of 6: the import stops there, says how far
// it got, reports no stored row failed and the record whose insert went with
// the connection apart; the same records again finish the rest, doubling no one.
TEST_P(BookingImportLossTest, StopsSaysHowFarAndTheSameRecordsAgainFinishTheRest)
{
    const QList<BookingRecord> records = sixBookings();
    constexpr int k = 4;
    auto conn = connect(QStringLiteral("import"));
    const qint64 victim = sessionOf(*conn);
    QList<int> seen;
    desk::ImportResult r = BookingImportFlow(*conn).importRecords(records, m_day, 0, [&](int i) {
        seen << i;
        if (i == k)
            loseConnection(victim);
    });
    endLoss();

    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 4})) << "no record after the loss is tried";
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.stop.reason, desk::ImportStop::Reason::ConnectionLost);
    EXPECT_EQ(r.stop.total, 6);
    // Records 1 to 3 are done, and two of them are stored because the server refused record 2.
    EXPECT_EQ(r.stop.done, k - 1);
    EXPECT_EQ(r.stop.stored, 2);
    // Record 2's line ends with the server's own error text, so only its start is compared.
    QStringList expected{QStringLiteral("2：考生：乙(110101199001011231)，信息导入失败！异常信息：")};
    if (GetParam().loss == Loss::DuringInsert) {
        EXPECT_EQ(r.stop.unconfirmedRecord, k);
        expected << QStringLiteral("4：考生：丁(110101199001011233)，写入时与数据库的连接中断，无法确认是否已导入！");
        EXPECT_TRUE(r.stop.message().contains(QStringLiteral("第4条记录（考生：丁(110101199001011233)）写入时连接中断")))
            << r.stop.message().toStdString();
    } else {
        EXPECT_EQ(r.stop.unconfirmedRecord, 0) << "a lost duplicate test wrote nothing";
    }
    ASSERT_EQ(r.lines.size(), expected.size());
    EXPECT_TRUE(r.lines[0].startsWith(expected[0])) << r.lines[0].toStdString();
    if (expected.size() > 1)
        EXPECT_EQ(r.lines[1], expected[1]);
    EXPECT_TRUE(r.stop.message().startsWith(
        QStringLiteral("与数据库的连接已中断，导入已停止！共6条记录，已处理3条，已导入2人。")))
        << r.stop.message().toStdString();
    // For every line that reports a failure, the name between "：考生：" and "(" must have no stored
    // row.
    for (const QString &line : r.lines) {
        if (line.contains(QStringLiteral("信息导入失败！")))
            EXPECT_EQ(rowsOf(line.section(QStringLiteral("：考生："), 1).section(QLatin1Char('('), 0, 0)), 0)
                << "reported failed but stored: " << line.toStdString();
    }
    for (const char *after : {"戊", "己"})
        EXPECT_EQ(rowsOf(QString::fromUtf8(after)), 0) << after;

    // The second run, on a new connection, stores 丁, 戊 and 己. The total is then five, all six but
    // record 2, and no name, ID and subject appears twice, whichever way the connection was lost.
    auto again = connect(QStringLiteral("again"));
    r = BookingImportFlow(*again).importRecords(records, m_day, 0);
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.stop.stored, 3) << "丁, 戊 and 己";
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info")), 5);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from (select 1 from student_info group by `Name`, IDCardNum, "
                                         "TestSub having count(*) > 1) d")),
              0);
}

INSTANTIATE_TEST_SUITE_P(Table, BookingImportLossTest,
                         testing::Values(LossCase{"BetweenRecords", Loss::BetweenRecords},
                                         LossCase{"DuringInsert", Loss::DuringInsert}),
                         [](const auto &info) { return std::string(info.param.name); });

// On its own thread and connection, the import stops after the record under
// way when asked, and says how far it got.
TEST_F(BookingImportFlowTest, ARunStopsAfterTheRecordUnderWay)
{
    desk::BookingImportRun run(vmtest::testDbSettings(), sixBookings(), {}, m_day);
    // Asking to stop while record 3 begins lets record 3 finish: three records done, and two
    // stored because record 2 is refused.
    run.beforeRecord = [&](int i) {
        if (i == 3)
            run.requestStop();
    };
    run.start();
    // The deadline makes a hung run fail the test instead of blocking it.
    ASSERT_TRUE(run.wait(QDeadlineTimer(120000)));
    const desk::ImportResult &r = run.result();
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.stop.reason, desk::ImportStop::Reason::Operator);
    EXPECT_EQ(r.stop.done, 3);
    EXPECT_EQ(r.stop.stored, 2);
    EXPECT_EQ(r.stop.message(), QStringLiteral("导入已停止！共6条记录，已处理3条，已导入2人。重新导入同一文件即可导入其余考生，"
                                               "已导入的考生不会重复导入。"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info")), 2);
}

// Brings two threads to each record together, so that their duplicate tests
// meet. A partner that does not come is not waited for past a bound.
class Lockstep {
public:
    void arrive(int record)
    {
        // Each arrival raises the count for its record and wakes the other thread. The caller then
        // waits until both have arrived or two seconds have passed.
        std::unique_lock lock(m_mutex);
        ++m_arrived[record];
        m_cv.notify_all();
        m_cv.wait_for(lock, std::chrono::seconds(2), [&] { return m_arrived[record] >= 2; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<int, int> m_arrived;
};

// Two desks import the same sheet at once, each on its own thread and
// connection, record by record side by side: every booking is stored once and
// the two count lines add up to the sheet; imported again, every record is
// found present.
TEST_F(BookingImportFlowTest, TwoDesksImportingOneSheetStoreEachBookingOnce)
{
    QList<BookingRecord> records;
    for (int i = 1; i <= 120; ++i) {
        // Every third booked under the masked number, as some office sheets have it.
        const QString number = QStringLiteral("110101199001%1").arg(i, 6, 10, QLatin1Char('0'));
        // Every third record (i % 3 == 0) carries the masked form of its number. The subjects
        // cycle through 1 to 4; for example i = 3 gives a masked number and subject 4.
        records.append({i, QStringLiteral("考生%1").arg(i), i % 3 ? number : vm::MaskText(number), QStringLiteral("C1"),
                        QString::number(i % 4 + 1), QStringLiteral("2026-03-02"), QStringLiteral("0"),
                        QString::number(i), QStringLiteral("0")});
    }
    Lockstep together;
    desk::BookingImportRun a(vmtest::testDbSettings(), records, {}, m_day);
    desk::BookingImportRun b(vmtest::testDbSettings(), records, {}, m_day);
    // Both runs share one callback, so record i starts on each thread only once both have reached
    // it.
    a.beforeRecord = b.beforeRecord = [&](int i) { together.arrive(i); };
    a.start();
    b.start();
    ASSERT_TRUE(a.wait(QDeadlineTimer(120000)));
    ASSERT_TRUE(b.wait(QDeadlineTimer(120000)));
    for (const desk::BookingImportRun *run : {&a, &b})
        EXPECT_TRUE(run->result().completed) << run->result().error.toStdString();
    // Each booking is stored by exactly one run, so the stored counts add up to 120, and each
    // record is reported present at the other run.
    EXPECT_EQ(a.result().stop.stored + b.result().stop.stored, records.size());
    EXPECT_EQ(a.result().lines.size() + b.result().lines.size(), records.size()) << "each record present at one desk";
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info")), records.size());
    // The check groups by name and subject only, since a masked booking and a full-number booking
    // of one candidate would differ in IDCardNum.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from (select 1 from student_info group by `Name`, TestSub "
                                         "having count(*) > 1) d")),
              0);

    // A third import, on the fixture's connection, must find all 120 records present and store
    // nothing.
    const desk::ImportResult again = BookingImportFlow(db()).importRecords(records, m_day, 0);
    EXPECT_TRUE(again.completed);
    EXPECT_EQ(again.stop.stored, 0);
    ASSERT_EQ(again.lines.size(), records.size());
    for (const QString &line : again.lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral("信息已存在！"))) << line.toStdString();
}

// Stopped before it began (the operator's stop cuts a connection that is
// only being opened as soon as it is open): nothing is written, and the
// result is the operator's stop, not a database failure.
TEST_F(BookingImportFlowTest, ARunCutBeforeItsFirstRecordWritesNothing)
{
    desk::BookingImportRun run(vmtest::testDbSettings(), sixBookings(), {}, m_day);
    // The run is cut before it starts, so its connection is closed as soon as it opens and no
    // record is tried.
    run.cut();
    run.start();
    ASSERT_TRUE(run.wait(QDeadlineTimer(120000)));
    const desk::ImportResult &r = run.result();
    // An empty error shows the cut counts as the operator's stop, not as a database failure.
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.stop.reason, desk::ImportStop::Reason::Operator);
    EXPECT_EQ(r.stop.message(), QStringLiteral("导入已停止！共6条记录，已处理0条，已导入0人。重新导入同一文件即可导入其余考生，"
                                               "已导入的考生不会重复导入。"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info")), 0);
}

} // namespace
