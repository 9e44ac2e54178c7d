#include "DayCounter.h"
#include "QueueFixedFlow.h"
#include "SlowLink.h"
#include "TestDb.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {
using desk::FixedBlock;
using desk::FixedImportResult;
using desk::QueueFixedFlow;

struct Line {
    QString name;
    int number;
};

vm::Sheet sheetOf(const QList<Line> &lines)
{
    vm::Sheet s;
    s.setCell(1, 1, QStringLiteral("姓名"));
    for (int r = 0; r < lines.size(); ++r) {
        s.setCell(r + 2, 1, lines[r].name);
        const QString area = lines[r].name.startsWith(QStringLiteral("乙")) ? QStringLiteral("110102") : QStringLiteral("110101");
        s.setCell(r + 2, 2, area + QStringLiteral("199001%1").arg(lines[r].name.mid(1).toInt(), 6, 10, QLatin1Char('0')));
        s.setCell(r + 2, 3, QString::number(lines[r].number));
    }
    return s;
}

class QueueFixedTurnsTest : public vmtest::DbTest {
protected:
    static FixedBlock block(int start, int end)
    {
        FixedBlock b;
        b.testSub = 1;
        b.day = QDate::currentDate();
        b.start = start;
        b.end = end;
        return b;
    }
    int count(const QString &sql) { return db().scalar(sql).toInt(); }
    // No number held by two rows, nobody on two rows.
    void expectEachOnce()
    {
        EXPECT_EQ(count(QStringLiteral("select count(*) from (select SortSequence from student_info where SortSequence>0 "
                                       "group by SortSequence having count(*)>1) x")),
                  0) << "a number held twice";
        EXPECT_EQ(count(QStringLiteral("select count(*) from (select `Name` from student_info group by `Name` "
                                       "having count(*)>1) x")),
                  0) << "a person on two rows";
    }
};

// Block 1-60 imported from 甲1 to 甲50, then from a corrected sheet (甲1 to
// 甲40 in reverse order, 乙1 to 乙10 after them; 甲41 to 甲50 dropped). The
// corrected import stops part way, at a lost connection or a step the server
// refuses: whatever it committed leaves every number with one person, and the
// same sheet imported again ends the block as a whole import would, on the
// rows the block gave 甲1 to 甲40 at first, marks and all.
struct StopCase {
    const char *label;
    const char *trigger;   // fed the id of 甲25's row (released) or 甲45's (deleted); empty: none
    const char *stopped;   // how the message starts
};

void PrintTo(const StopCase &c, std::ostream *os) { *os << c.label; }

class QueueFixedStopTest : public QueueFixedTurnsTest, public testing::WithParamInterface<StopCase> {};

TEST_P(QueueFixedStopTest, SameSheetAgainCompletesIt)
{
    const StopCase &c = GetParam();
    const FixedBlock b = block(1, 60);
    QList<Line> first;
    for (int i = 1; i <= 50; ++i)
        first << Line{QStringLiteral("甲%1").arg(i), i};
    QList<Line> corrected;
    for (int k = 1; k <= 40; ++k)
        corrected << Line{QStringLiteral("甲%1").arg(41 - k), k};
    for (int i = 1; i <= 10; ++i)
        corrected << Line{QStringLiteral("乙%1").arg(i), 40 + i};
    auto desk = connect();
    QueueFixedFlow flow(*desk);
    ASSERT_EQ(flow.importRows(sheetOf(first), b, flow.reserve(b, false).blockId).imported, 50);
    db().exec(QStringLiteral("update student_info set ChargeVerify=1"));
    const QString kept = db().scalar(QStringLiteral("select group_concat(id order by id) from student_info where "
                                                    "cast(substring(`Name`, 2) as unsigned)<=40")).toString();

    const QString trigger = QString::fromUtf8(c.trigger);
    if (!trigger.isEmpty()) {
        const int row = db().scalar(QStringLiteral("select id from student_info where `Name`=:n"),
                                    {{QStringLiteral("n"), trigger.contains(QStringLiteral("delete")) ? QStringLiteral("甲45")
                                                                                                      : QStringLiteral("甲25")}})
                            .toInt();
        db().exec(trigger.arg(row));
    }
    const int session = desk->scalar(QStringLiteral("select CONNECTION_ID()")).toInt();
    const FixedImportResult stopped =
        flow.importRows(sheetOf(corrected), b, flow.reserve(b, true).blockId, [&](int j) {
            if (trigger.isEmpty() && j == 30)
                db().exec(QStringLiteral("KILL CONNECTION %1").arg(session));
        });
    EXPECT_TRUE(stopped.stopped.startsWith(QString::fromUtf8(c.stopped))) << stopped.stopped.toStdString();
    expectEachOnce();
    if (!trigger.isEmpty())
        db().exec(QStringLiteral("drop trigger stop_here"));

    const FixedImportResult again = flow.importRows(sheetOf(corrected), b, flow.reserve(b, true).blockId);
    EXPECT_TRUE(again.stopped.isEmpty()) << again.stopped.toStdString();
    EXPECT_TRUE(again.lines.isEmpty()) << again.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(again.imported, 50);
    expectEachOnce();
    QStringList expected;
    for (const Line &l : corrected)
        expected << l.name + QString::number(l.number);
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(concat(`Name`, SortSequence) order by SortSequence) "
                                         "from student_info")).toString(),
              expected.join(QLatin1Char(',')));
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(id order by id) from student_info where ChargeVerify=1"))
                  .toString(),
              kept);
}

INSTANTIATE_TEST_SUITE_P(Table, QueueFixedStopTest, testing::Values(
    StopCase{"ConnectionLostWhileNumbering", "",
             "与数据库的连接已中断，导入已停止！共50条记录，已处理20条，已导入20人。"},
    StopCase{"RefusedWhileReleasing",
             "create trigger stop_here before update on student_info for each row set new.SortSequence = "
             "if(old.id=%1 and new.SortSequence=0, (select 1 union select 2), new.SortSequence)",
             "操作失败，请重试！"},
    StopCase{"RefusedWhileDeleting",
             "create trigger stop_here before delete on student_info for each row set @stop = "
             "if(old.id=%1, (select 1 union select 2), 0)",
             "操作失败，请重试！"}),
    [](const auto &info) { return std::string(info.param.label); });

// A block of a few thousand rows imported again from another desk over a
// slow link (half a millisecond a round trip): meanwhile a kiosk draws from
// the group and a station locks the rows the import is at, each from its own
// connection, and neither waits out a lock wait of 2 s.
TEST_F(QueueFixedTurnsTest, KioskAndStationGoOnDuringALongReimport)
{
    constexpr int kRows = 2000;
    const FixedBlock b = block(1, kRows);
    QList<Line> lines;
    for (int i = 1; i <= kRows; ++i)
        lines << Line{QStringLiteral("甲%1").arg(i), i};
    const vm::Sheet sheet = sheetOf(lines);
    {
        QueueFixedFlow flow(db());
        ASSERT_EQ(flow.importRows(sheet, b, flow.reserve(b, false).blockId).imported, kRows);
    }
    QList<int> rows;   // by number
    QSqlQuery q = db().exec(QStringLiteral("select id from student_info order by SortSequence"));
    while (q.next())
        rows << q.value(0).toInt();
    ASSERT_EQ(rows.size(), kRows);

    vmtest::SlowLink link(vmtest::testDbPort(), std::chrono::microseconds(250));
    std::atomic<int> at{0};
    std::atomic<bool> running{true};
    auto import = std::async(std::launch::async, [&] {
        vm::DbSettings s = vmtest::testDbSettings();
        s.port = link.port();
        FixedImportResult res;
        {
            vm::DbConnection desk(QStringLiteral("slow_desk"), s);
            QueueFixedFlow flow(desk);
            res = flow.importRows(sheet, b, flow.reserve(b, true).blockId, [&](int j) { at = j; });
        }
        running = false;
        return res;
    });

    auto kiosk = connect();
    auto station = connect();
    for (auto *c : {kiosk.get(), station.get()})
        c->exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 2"));
    vm::CounterGroup g;
    g.testSub = 1;
    int beforeNumbering = 0, whileNumbering = 0;
    while (running) {
        const int j = at;
        try {
            vm::drawSortNumber(*kiosk, g);
            vm::Transaction tx(*station);
            station->exec(QStringLiteral("select id from student_info where id=:i FOR UPDATE"),
                          {{QStringLiteral("i"), rows[j > 0 ? j - 1 : (beforeNumbering * 97) % kRows]}});
        } catch (const vm::DbError &e) {
            ADD_FAILURE() << "at line " << j << ": " << e.what();
            break;
        }
        ++(j > 0 ? whileNumbering : beforeNumbering);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const FixedImportResult res = import.get();
    EXPECT_TRUE(res.stopped.isEmpty()) << res.stopped.toStdString();
    EXPECT_TRUE(res.lines.isEmpty());
    EXPECT_EQ(res.imported, kRows);
    EXPECT_GT(beforeNumbering, 0);
    EXPECT_GT(whileNumbering, 0);
    EXPECT_EQ(count(QStringLiteral("select count(distinct SortSequence) from student_info where SortSequence between 1 "
                                   "and %1").arg(kRows)),
              kRows);
    expectEachOnce();
}

} // namespace
