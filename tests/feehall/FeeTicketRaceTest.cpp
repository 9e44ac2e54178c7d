#include "FeeQueueFlow.h"
#include "FeeTestSupport.h"
#include "FeeWindowFlow.h"

#include "WaitFor.h"

#include <QSqlQuery>

#include <atomic>
#include <thread>

using feetest::intOf;

namespace {

const QString kSlowName = QStringLiteral("慢");
const QString kCounterLock = QStringLiteral("select id, (MaxSequence+1) as MaxSequence from fee_sort%FOR UPDATE");

// Kiosks on several PCs issuing at once, each on a thread and a connection of
// its own, and a payment window calling what they stored.
class FeeTicketRaceTest : public vmtest::DbTest {
protected:
    // A kiosk issuing one ticket; `done`, when given, is set once it has finished.
    std::thread kiosk(const QString &name, const QString &number, int subject, feesort::SaveOutcome &out,
                      std::atomic<bool> *done = nullptr)
    {
        const QString connection = QStringLiteral("kiosk%1").arg(++m_kiosks);
        return std::thread([=, &out] {
            vm::DbConnection conn(connection, vmtest::testDbSettings());
            feesort::FeeQueueFlow flow(conn);
            out = flow.TrySaveFeeQueue(name, number, subject, QString());
            if (done)
                *done = true;
        });
    }
    // Sessions of the test database's other programs running a statement like `pattern`.
    int running(const QString &pattern)
    {
        return intOf(db(), QStringLiteral("select count(*) from information_schema.processlist where db=database() "
                                          "and id<>connection_id() and info like :p"),
                     {{"p", pattern}});
    }
    int sequenceOf(int id)
    {
        return intOf(db(), QStringLiteral("select SortSequence from fee_stuinfo where id=:i"), {{"i", id}});
    }
    // Until `userLock` is free, a ticket of kSlowName waits between the draw of
    // its number and its row: a kiosk that stalls in the middle of an issue.
    void stallSlowTickets(const QString &userLock)
    {
        if (!db().isOpen())
            db().open();
        QSqlQuery trigger(db().database());
        ASSERT_TRUE(trigger.exec(QStringLiteral("create trigger stall before insert on fee_stuinfo for each row begin "
                                                "if new.Name='%1' then do get_lock('%2', 20); do release_lock('%2'); "
                                                "end if; end")
                                     .arg(kSlowName, userLock)));
    }

private:
    int m_kiosks = 0;
};

// Ticket 1's kiosk stalls between its number and its row while a second kiosk
// issues: the window never calls ticket 2 before ticket 1.
TEST_F(FeeTicketRaceTest, StalledStoreKeepsTheCallsInIssueOrder)
{
    const QString userLock = databaseName() + QStringLiteral(".stall");
    stallSlowTickets(userLock);
    ASSERT_EQ(intOf(db(), QStringLiteral("select get_lock(:l, 0)"), {{"l", userLock}}), 1);

    feesort::SaveOutcome first, second;
    std::atomic<bool> secondDone = false;
    std::thread a = kiosk(kSlowName, QStringLiteral("110101199001011111"), 0, first);
    EXPECT_TRUE(vmtest::waitFor([&] { return running(QStringLiteral("do get_lock%")) == 1; }));
    std::thread b = kiosk(QStringLiteral("快"), QStringLiteral("110101199001012222"), 0, second, &secondDone);
    EXPECT_TRUE(vmtest::waitFor([&] { return secondDone || running(kCounterLock) == 1; }));

    auto windowDb = connect(QStringLiteral("window"));
    feewindow::WindowConfig cfg;
    cfg.WindowNum = 1;
    cfg.subject = 7;
    feewindow::FeeWindowFlow window(*windowDb, cfg);
    window.FormShow();
    EXPECT_EQ(window.btnCall(), QStringLiteral("无等待缴费的人员！"))
        << "called number " << sequenceOf(window.held().id) << " while number 1 was not yet stored";

    db().exec(QStringLiteral("do release_lock(:l)"), {{"l", userLock}});
    a.join();
    b.join();
    ASSERT_GT(first.ticketId, 0);
    ASSERT_GT(second.ticketId, 0);
    EXPECT_EQ(sequenceOf(first.ticketId), 1);
    EXPECT_EQ(sequenceOf(second.ticketId), 2);
    ASSERT_EQ(window.btnCall(), QString());
    EXPECT_EQ(window.held().id, first.ticketId) << "the first call takes the lowest number";
    ASSERT_EQ(window.btnCall(), QString());
    EXPECT_EQ(window.held().id, second.ticketId);
}

// Two kiosks read the same person while a third holds the counter: the second
// to draw finds the first one's ticket and re-shows it.
TEST_F(FeeTicketRaceTest, SamePersonAtTwoKiosksGetsOneTicket)
{
    db().exec(QStringLiteral("insert into fee_sort set FeeDate=CURRENT_DATE, Subject=2, MaxSequence=4"));
    auto holder = connect(QStringLiteral("holder"));
    vm::Transaction held(*holder);
    holder->exec(QStringLiteral("select id from fee_sort where FeeDate=CURRENT_DATE and Subject=2 FOR UPDATE"));

    const QString number = QStringLiteral("110101199001011234");
    feesort::SaveOutcome x, y;
    std::thread a = kiosk(QStringLiteral("张三"), number, 2, x);
    std::thread b = kiosk(QStringLiteral("张三"), number, 2, y);
    EXPECT_TRUE(vmtest::waitFor([&] { return running(kCounterLock) == 2; }));
    held.commit();
    a.join();
    b.join();

    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fee_stuinfo")), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select MaxSequence from fee_sort where Subject=2")), 5);
    const feesort::SaveOutcome &issued = x.alreadyNumbered == 0 ? x : y;
    const feesort::SaveOutcome &reshown = x.alreadyNumbered == 0 ? y : x;
    ASSERT_GT(issued.ticketId, 0);
    EXPECT_EQ(sequenceOf(issued.ticketId), 5);
    EXPECT_EQ(reshown.alreadyNumbered, 1);
    EXPECT_EQ(reshown.ticketId, issued.ticketId);
    EXPECT_EQ(reshown.status, QStringLiteral("您已排号"));
}

} // namespace
