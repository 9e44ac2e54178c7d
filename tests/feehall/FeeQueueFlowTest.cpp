/*
 * Exercises FeeQueueFlow, the kiosk's ticket issuing, against a live test database through
 * vmtest::DbTest. SetUp builds a fresh flow on a connection named kiosk, and TearDown drops the
 * flow before that connection. Helpers read the fee_stuinfo ticket rows and today's per-subject
 * MaxSequence counter in fee_sort straight from the database, so each result is checked where it
 * is stored. The cases cover numbering in undivided and divided halls, re-showing a still-active
 * ticket, rollback when a statement is refused mid-issue, an unreachable server and reconnection,
 * start-up information, and the ticket window's shown and spoken text.
 */
#include "FeeQueueFlow.h"
#include "FeeTestSupport.h"

#include <QSqlQuery>

#include <ostream>

using namespace feesort;
using feetest::addTicket;
using feetest::intOf;

namespace {

// Two ID numbers of the same shape, so a second person can take a ticket in the same queue as
// kNumber.
const QString kNumber = QStringLiteral("110101199001011234");
const QString kOther = QStringLiteral("110101199202021111");

class FeeQueueFlowTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        m_dm = connect(QStringLiteral("kiosk"));
        // The flow is built on *m_dm, so it is created after the connection.
        m_flow = std::make_unique<FeeQueueFlow>(*m_dm);
    }
    void TearDown() override
    {
        // m_flow is reset first because it was built on m_dm.
        m_flow.reset();
        m_dm.reset();
        vmtest::DbTest::TearDown();
    }
    // Issues one ticket with an empty fourth argument; subject 0 is the undivided hall's single
    // queue.
    SaveOutcome issue(const QString &number, int subject, const QString &name = QStringLiteral("张三"))
    {
        return m_flow->TrySaveFeeQueue(name, number, subject, QString());
    }
    int ticketCount() { return intOf(db(), QStringLiteral("select count(*) from fee_stuinfo")); }
    // Today's MaxSequence for a subject, the last number handed out in that queue.
    int counter(int subject)
    {
        return intOf(db(), QStringLiteral("select MaxSequence from fee_sort where FeeDate=CURRENT_DATE and Subject=:s"),
                     {{"s", subject}});
    }
    int sequenceOf(int id)
    {
        return intOf(db(), QStringLiteral("select SortSequence from fee_stuinfo where id=:i"), {{"i", id}});
    }

    std::unique_ptr<vm::DbConnection> m_dm;
    std::unique_ptr<FeeQueueFlow> m_flow;
};

TEST_F(FeeQueueFlowTest, UndividedHallNumbersEveryoneInOneQueue)
{
    const SaveOutcome a = issue(kNumber, 0);
    const SaveOutcome b = issue(kOther, 0, QStringLiteral("李四"));
    ASSERT_GT(a.ticketId, 0);
    ASSERT_GT(b.ticketId, 0);
    EXPECT_EQ(a.alreadyNumbered, 0);
    EXPECT_TRUE(a.status.isEmpty());
    EXPECT_TRUE(a.spoken.isEmpty());
    // Numbers start at 1 and follow issue order: a gets 1, b gets 2, and the counter ends at 2.
    EXPECT_EQ(sequenceOf(a.ticketId), 1);
    EXPECT_EQ(sequenceOf(b.ticketId), 2);
    EXPECT_EQ(counter(0), 2);
    // FeeDate=CURRENT_DATE is selected as a comparison, so column 2 reads 1 only when the row is
    // dated today.
    QSqlQuery q = db().exec(QStringLiteral("select Name, IDCardNum, FeeDate=CURRENT_DATE, SubjectSelected, Status,"
                                           " WindowNum from fee_stuinfo where id=:i"),
                            {{"i", b.ticketId}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("李四"));
    EXPECT_EQ(q.value(1).toString(), kOther);
    EXPECT_EQ(q.value(2).toInt(), 1);
    // In an undivided hall the stored subject is 0.
    EXPECT_EQ(q.value(3).toInt(), 0);
    EXPECT_EQ(q.value(4).toInt(), 0) << "a new ticket waits";
    EXPECT_EQ(q.value(5).toInt(), 0);
}

TEST_F(FeeQueueFlowTest, DividedHallCountsEachSubjectApart)
{
    // Yesterday's counter does not carry over.
    db().exec(QStringLiteral("insert into fee_sort set FeeDate=CURRENT_DATE - INTERVAL 1 DAY, Subject=2, MaxSequence=40"));
    // Yesterday's row holds 40 for subject 2; today's first ticket is 1, not 41.
    EXPECT_EQ(sequenceOf(issue(kNumber, 2).ticketId), 1);
    EXPECT_EQ(sequenceOf(issue(kOther, 2).ticketId), 2);
    // The same person in subject 3 gets number 1 there, because each subject keeps its own
    // counter.
    EXPECT_EQ(sequenceOf(issue(kNumber, 3).ticketId), 1) << "another subject is another ticket";
    EXPECT_EQ(counter(2), 2);
    EXPECT_EQ(counter(3), 1);
}

// One row of the active-ticket table: an earlier ticket with this status and subject exists before
// kNumber asks for subject 2, and reshown says whether that ticket comes back instead of a new
// one.
struct ActiveCase {
    const char *name;
    int status;
    int subject;      // subject of the earlier ticket; the new request is for subject 2
    bool reshown;
};
// Lets gtest print a case by its name in failure messages.
void PrintTo(const ActiveCase &c, std::ostream *os) { *os << c.name; }
class ActiveTicketTest : public FeeQueueFlowTest, public testing::WithParamInterface<ActiveCase> {};

TEST_P(ActiveTicketTest, OneActiveTicketPerPersonAndSubject)
{
    const ActiveCase &c = GetParam();
    // The counter is set to 7, so a new issue must get 8; that tells a new ticket apart from a
    // re-show.
    db().exec(QStringLiteral("insert into fee_sort set FeeDate=CURRENT_DATE, Subject=2, MaxSequence=7"));
    // The earlier ticket holds number 7; statuses above 0 are given window 3, status 0 keeps
    // window 0.
    const int old = addTicket(db(), 7, c.subject, c.status, c.status > 0 ? 3 : 0);
    const SaveOutcome o = issue(kNumber, 2);
    if (c.reshown) {
        EXPECT_EQ(o.ticketId, old);
        EXPECT_EQ(o.alreadyNumbered, 1);
        EXPECT_EQ(o.status, QStringLiteral("您已排号"));
        EXPECT_EQ(ticketCount(), 1);
        EXPECT_EQ(counter(2), 7) << "the counter does not move";
    } else {
        EXPECT_NE(o.ticketId, old);
        EXPECT_EQ(o.alreadyNumbered, 0);
        EXPECT_EQ(sequenceOf(o.ticketId), 8);
        EXPECT_EQ(ticketCount(), 2);
    }
}

// Statuses 0, 1 and 2 in the same subject are re-shown; statuses 3 and 4, or a ticket in another
// subject, let a new number be issued.
INSTANTIATE_TEST_SUITE_P(Table, ActiveTicketTest,
                         testing::Values(ActiveCase{"Waiting", 0, 2, true}, ActiveCase{"Called", 1, 2, true},
                                         ActiveCase{"Serving", 2, 2, true}, ActiveCase{"NotServed", 3, 2, false},
                                         ActiveCase{"Done", 4, 2, false}, ActiveCase{"OtherSubject", 0, 3, false}),
                         [](const testing::TestParamInfo<ActiveCase> &i) { return std::string(i.param.name); });

TEST_F(FeeQueueFlowTest, YesterdaysActiveTicketDoesNotCount)
{
    // A waiting ticket dated yesterday for the same person and subject 0 is ignored, so today's
    // issue still gets number 1.
    addTicket(db(), 3, 0, 0, 0, QStringLiteral("张三"), kNumber, QStringLiteral("CURRENT_DATE - INTERVAL 1 DAY"));
    const SaveOutcome o = issue(kNumber, 0);
    EXPECT_EQ(o.alreadyNumbered, 0);
    EXPECT_EQ(sequenceOf(o.ticketId), 1);
}

// A statement the server refuses, in the middle of an issue.
struct FailureCase {
    const char *name;
    // SQL run before the issue to make one of its statements fail.
    const char *trigger;
};
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }
class IssueFailureTest : public FeeQueueFlowTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(IssueFailureTest, NoTicketAndTheFailureIsShownAndSpoken)
{
    // The counter starts at 4, so a committed issue would leave 5; reading 4 afterwards shows the
    // counter change was undone.
    db().exec(QStringLiteral("insert into fee_sort set FeeDate=CURRENT_DATE, Subject=1, MaxSequence=4"));
    db().exec(QString::fromUtf8(GetParam().trigger));
    const SaveOutcome o = issue(kNumber, 1);
    EXPECT_EQ(o.status, QStringLiteral("操作失败，请重试！"));
    EXPECT_EQ(o.spoken, QStringLiteral("操作失败，请重试"));
    EXPECT_EQ(o.ticketId, 0);
    EXPECT_EQ(ticketCount(), 0);
    EXPECT_EQ(counter(1), 4) << "the number goes back with the ticket that failed";
    // A refused statement is not a lost connection: the flow stays connected.
    EXPECT_TRUE(m_flow->connected());

    // Both cases name their trigger refuse, so dropping it lets the same request succeed.
    db().exec(QStringLiteral("drop trigger refuse"));
    const SaveOutcome next = issue(kNumber, 1);
    ASSERT_GT(next.ticketId, 0);
    // No number was handed out: the next ticket takes the one the failed
    // issue gave back.
    EXPECT_EQ(sequenceOf(next.ticketId), 5);
}

// One case refuses the counter UPDATE on fee_sort and the other the ticket INSERT on fee_stuinfo,
// so a failure at either write is covered.
INSTANTIATE_TEST_SUITE_P(
    Table, IssueFailureTest,
    testing::Values(FailureCase{"CounterUpdate",
                                "create trigger refuse before update on fee_sort for each row "
                                "signal sqlstate '45000' set message_text = 'refused'"},
                    FailureCase{"TicketInsert",
                                "create trigger refuse before insert on fee_stuinfo for each row "
                                "signal sqlstate '45000' set message_text = 'refused'"}),
    [](const testing::TestParamInfo<FailureCase> &i) { return std::string(i.param.name); });

TEST_F(FeeQueueFlowTest, UnreachableServerFailsQuietlyAndTheButtonReconnects)
{
    const QString server = m_dm->settings().server;
    const int port = m_dm->settings().port;
    // Port 1 makes the server unreachable; the real server and port are kept for restoring later.
    m_dm->settings().port = 1;
    const SaveOutcome o = m_flow->TrySaveFeeQueue(QStringLiteral("张三"), kNumber, 0, QStringLiteral("网络故障"));
    EXPECT_EQ(o.status, QStringLiteral("操作失败，请重试！"));
    EXPECT_TRUE(o.spoken.isEmpty()) << "a failed attempt is not spoken";
    EXPECT_FALSE(m_flow->connected());

    QString status = QStringLiteral("操作失败，请重试！");
    // While the server is still unreachable, reconnect returns false and puts the network-fault
    // text into status.
    EXPECT_FALSE(m_flow->reconnect(status));
    EXPECT_EQ(status, QStringLiteral("网络故障"));

    m_dm->settings().server = server;
    m_dm->settings().port = port;
    // With the settings restored, reconnect succeeds and clears status.
    EXPECT_TRUE(m_flow->reconnect(status));
    EXPECT_TRUE(status.isEmpty());
    EXPECT_TRUE(m_flow->connected());
    const SaveOutcome again = m_flow->TrySaveFeeQueue(QStringLiteral("张三"), kNumber, 0, QStringLiteral("网络故障"));
    EXPECT_GT(again.ticketId, 0);
    EXPECT_TRUE(again.status.isEmpty()) << "a successful reconnection empties the fault text";
}

TEST_F(FeeQueueFlowTest, StartReadsDivisionGreetingAndClock)
{
    // Division is switched on and the hall name is set in the database, so FormShow must read both
    // from the server.
    feetest::setDivided(db(), true);
    db().exec(QStringLiteral("update ground_info set GroundName='东城考场'"));
    const StartInfo info = m_flow->FormShow();
    EXPECT_TRUE(m_flow->subjectDivided());
    EXPECT_TRUE(m_flow->connected());
    EXPECT_TRUE(info.serverClock);
    EXPECT_TRUE(info.clock.isValid());
    // The greeting is the hall name followed by a fixed welcome suffix.
    EXPECT_EQ(info.greeting, QStringLiteral("东城考场欢迎您！"));
    EXPECT_TRUE(info.status.isEmpty());

    // With no ground_info row, a fresh flow shows no greeting.
    db().exec(QStringLiteral("delete from ground_info"));
    FeeQueueFlow again(*m_dm);
    EXPECT_TRUE(again.FormShow().greeting.isEmpty());
}

TEST_F(FeeQueueFlowTest, StartWithoutServerRunsUndividedOnTheLocalClock)
{
    feetest::setDivided(db(), true);
    // With the server unreachable, FormShow falls back to undivided and the local clock and shows
    // the fault text, even though the database says divided.
    m_dm->settings().port = 1;
    const StartInfo info = m_flow->FormShow();
    EXPECT_FALSE(m_flow->subjectDivided());
    EXPECT_FALSE(m_flow->connected());
    EXPECT_FALSE(info.serverClock);
    EXPECT_TRUE(info.clock.isValid());
    EXPECT_EQ(info.status, QStringLiteral("网络故障"));
}

TEST_F(FeeQueueFlowTest, TicketWindowShowsAndSpeaksTheStoredTicket)
{
    // Subject 2, number 15; loadTicket's second argument selects the headline: 1 gives the
    // already-numbered text, 0 the success text.
    const int id = addTicket(db(), 15, 2, 0, 0, QStringLiteral("王五"), QStringLiteral("110101********1234"));
    const TicketView v = m_flow->loadTicket(id, 1);
    EXPECT_EQ(v.headline, QStringLiteral("您  已  排  号！"));
    // A subject ticket shows as K<subject>-<sequence>; a subject-0 ticket shows the bare number,
    // as the 3 below shows.
    EXPECT_EQ(v.number, QStringLiteral("K2-15"));
    EXPECT_EQ(v.name, QStringLiteral("姓名：王五"));
    EXPECT_EQ(v.idCard, QStringLiteral("证件号码：110101********1234"));
    EXPECT_EQ(v.spoken, QStringLiteral("您的缴费续浩围，K2-15,号)"));
    EXPECT_TRUE(v.error.isEmpty());

    const int bare = addTicket(db(), 3, 0);
    EXPECT_EQ(m_flow->loadTicket(bare, 0).number, QStringLiteral("3"));
    EXPECT_EQ(m_flow->loadTicket(bare, 0).headline, QStringLiteral("排  号  成  功！"));

    // Closing the connection and breaking the port makes the load fail: error gets the fault text
    // and nothing is spoken.
    m_dm->close();
    m_dm->settings().port = 1;
    const TicketView failed = m_flow->loadTicket(id, 0);
    EXPECT_EQ(failed.error, QStringLiteral("网络故障"));
    EXPECT_TRUE(failed.spoken.isEmpty());
}

} // namespace
