/*
 * Exercises FeeWindowFlow, the window logic without widgets, against a test database. addTicket
 * inserts rows into fee_stuinfo, and SetUp builds a flow over its own connection and a
 * WindowConfig. Each test presses call and serve through btnCall and btnEnd, then reads Status and
 * WindowNum back through the fixture's db() connection. The parameter tables cover which subjects
 * a window calls, the order in which two windows share one queue, and how a held ticket ends when
 * the window moves on or closes. That last table also runs after a killed connection or a forced
 * deadlock. A final test has four threads calling at once.
 */
#include "FeeTestSupport.h"
#include "FeeWindowFlow.h"

#include <QSet>
#include <QSqlQuery>

#include <ostream>
#include <thread>

using namespace feewindow;
using feetest::addTicket;
using feetest::intOf;

namespace {

// Window 3 with subject mask 7. Tests that change cfg after SetUp but before FormShow expect the
// change to show in the label and in the calls.
class FeeWindowFlowTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        // The flow gets a connection of its own, named apart from db(), so every row it writes is
        // checked from another session.
        m_dm = connect(QStringLiteral("window"));
        cfg.Server = m_dm->settings().server;
        cfg.WindowNum = 3;
        cfg.subject = 7;
        m_flow = std::make_unique<FeeWindowFlow>(*m_dm, cfg);
    }
    void TearDown() override
    {
        // Torn down in reverse order: the flow, built over *m_dm, goes before the connection.
        m_flow.reset();
        m_dm.reset();
        vmtest::DbTest::TearDown();
    }
    int status(int id) { return intOf(db(), QStringLiteral("select Status from fee_stuinfo where id=:i"), {{"i", id}}); }
    int windowOf(int id)
    {
        return intOf(db(), QStringLiteral("select WindowNum from fee_stuinfo where id=:i"), {{"i", id}});
    }
    // Calls until nobody waits; the subjects of the tickets called, in order.
    QList<int> callAll()
    {
        QList<int> subjects;
        // btnCall returns an empty string when it took a ticket and a message otherwise. The loop
        // therefore ends at the first message, normally the nobody-waits one, and a failed call
        // would end it too.
        while (m_flow->btnCall().isEmpty())
            subjects << m_flow->held().SubjectSelected;
        return subjects;
    }

    WindowConfig cfg;
    std::unique_ptr<vm::DbConnection> m_dm;
    std::unique_ptr<FeeWindowFlow> m_flow;
};

struct FilterCase {
    const char *name;
    bool divided;
    // Bit set of subjects: 1 for subject 1, 2 for subject 2, 4 for subject 3, so 5 means subjects
    // 1 and 3.
    int mask;
    // The caption FormShow must return, listing the masked subjects when the hall is divided.
    const char *label;
    QList<int> called;   // subjects of the tickets this window calls
};
void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.name; }
class WindowFilterTest : public FeeWindowFlowTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(WindowFilterTest, WindowCallsOnlyItsSubjects)
{
    const FilterCase &c = GetParam();
    // Four tickets numbered 1 for subjects 0 to 3 wait today, plus a subject-1 ticket dated
    // yesterday. No case's expected list holds that older ticket, so only today's tickets are
    // called.
    feetest::setDivided(db(), c.divided);
    cfg.subject = c.mask;
    for (int subject = 0; subject <= 3; ++subject)
        addTicket(db(), 1, subject);
    addTicket(db(), 2, 1, 0, 0, QStringLiteral("李四"), QStringLiteral("1"), QStringLiteral("CURRENT_DATE - INTERVAL 1 DAY"));
    EXPECT_EQ(m_flow->FormShow(), QString::fromUtf8(c.label));
    EXPECT_EQ(callAll(), c.called);
}

// Mask 5 calls subject 1 then 3, and mask 6 calls 2 then 3. Mask 0 in a divided hall, or any mask
// in an undivided one, gives the bare caption and calls only the subject-0 ticket.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowFilterTest,
    testing::Values(FilterCase{"DividedOneAndThree", true, 5, "当前窗口号：3(k1 k3)", {1, 3}},
                    FilterCase{"DividedTwoAndThree", true, 6, "当前窗口号：3( k2 k3)", {2, 3}},
                    FilterCase{"DividedNoMask", true, 0, "当前窗口号：3", {0}},
                    FilterCase{"UndividedIgnoresMask", false, 2, "当前窗口号：3", {0}}),
    [](const testing::TestParamInfo<FilterCase> &i) { return std::string(i.param.name); });

// Payers are called in the order their tickets were issued, whatever the
// numbers of the subjects' own counters say; two windows serving the same
// subjects, calling in turn, take the tickets in that one order.
struct OrderCase {
    const char *name;
    bool divided;
    int mask;
    // Each pair also fixes the ticket's SortSequence, so the expected order is the order of this
    // list.
    QList<QPair<int, int>> issued;   // (subject, number) in the order the kiosk issued them
};
void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }
class WindowCallOrderTest : public FeeWindowFlowTest, public testing::WithParamInterface<OrderCase> {};

TEST_P(WindowCallOrderTest, CallsInIssueOrderAcrossWindows)
{
    const OrderCase &c = GetParam();
    feetest::setDivided(db(), c.divided);
    cfg.subject = c.mask;
    QStringList issued;
    for (const auto &[subject, number] : c.issued) {
        // Name and id number are made unique per ticket: subject 2, number 3 gives the id number
        // 203.
        addTicket(db(), number, subject, 0, 0, QStringLiteral("缴费人%1").arg(number), QString::number(subject * 100 + number));
        issued << QStringLiteral("%1-%2").arg(subject).arg(number);
    }
    // A second flow for window 4 on its own connection, with the same mask, competes with m_flow
    // for one queue.
    auto other = connect(QStringLiteral("window2"));
    WindowConfig otherCfg = cfg;
    otherCfg.WindowNum = 4;
    FeeWindowFlow second(*other, otherCfg);
    m_flow->FormShow();
    second.FormShow();

    QStringList called;
    FeeWindowFlow *windows[] = {m_flow.get(), &second};
    // Turns alternate, with m_flow on even turns. The loop stops once every issued ticket is
    // called; two turns per ticket is only an upper bound.
    for (int turn = 0; turn < 2 * c.issued.size() && called.size() < c.issued.size(); ++turn) {
        FeeWindowFlow &w = *windows[turn % 2];
        ASSERT_EQ(w.btnCall(), QString());
        // The number is read back from the held row's SortSequence, so the list shows what the
        // server marked as called.
        const vm::SqlParams id{{"i", w.held().id}};
        called << QStringLiteral("%1-%2").arg(w.held().SubjectSelected)
                      .arg(intOf(db(), QStringLiteral("select SortSequence from fee_stuinfo where id=:i"), id));
    }
    EXPECT_EQ(called, issued);
    // With every ticket taken, one more call on the first window gets the nobody-waits message.
    EXPECT_EQ(m_flow->btnCall(), QStringLiteral("无等待缴费的人员！"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowCallOrderTest,
    testing::Values(OrderCase{"Undivided", false, 7, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}},
                    // The later subject's first number is not called before earlier payers.
                    OrderCase{"OneSubjectAheadOfAnother", true, 3, {{1, 1}, {1, 2}, {1, 3}, {2, 1}}},
                    OrderCase{"SubjectsInterleaved", true, 6, {{3, 1}, {2, 1}, {2, 2}, {3, 2}, {2, 3}, {3, 3}}}),
    [](const testing::TestParamInfo<OrderCase> &i) { return std::string(i.param.name); });

TEST_F(FeeWindowFlowTest, CallServeAndFinishMoveTheTicketOn)
{
    // Status goes 0 to 1 on the call, which also writes window 3, then to 2 on the first serve
    // press and to 4 on the second. The end button's caption and enabled state follow those steps.
    feetest::setDivided(db(), true);
    const int id = addTicket(db(), 5, 2, 0, 0, QStringLiteral("张三"), QStringLiteral("110101199001011234"));
    m_flow->FormShow();
    EXPECT_FALSE(m_flow->view().endEnabled);

    EXPECT_EQ(m_flow->btnCall(), QString());
    EXPECT_EQ(status(id), 1);
    EXPECT_EQ(windowOf(id), 3);
    WindowView v = m_flow->view();
    EXPECT_EQ(v.labelName, QStringLiteral("张三: K2"));
    EXPECT_EQ(v.labelIDNo, QStringLiteral("110101199001011234"));
    EXPECT_TRUE(v.endEnabled);
    EXPECT_EQ(v.endCaption, QStringLiteral("办理业务"));

    m_flow->btnEnd();
    EXPECT_EQ(status(id), 2);
    EXPECT_EQ(m_flow->view().endCaption, QStringLiteral("结束办理"));

    m_flow->btnEnd();
    EXPECT_EQ(status(id), 4);
    v = m_flow->view();
    EXPECT_FALSE(v.endEnabled);
    EXPECT_TRUE(v.labelName.isEmpty());
    EXPECT_EQ(v.endCaption, QStringLiteral("办理业务"));
    m_flow->btnEnd();   // nothing held: nothing happens
    EXPECT_EQ(status(id), 4);
}

// How the held ticket ends when the window moves on, also when the server
// had dropped the window's connection in the meantime (a restart, or here a
// kill from another session) or breaks the first update as a deadlock.
enum class Fault { None, Dropped, Deadlock };
struct EndCase {
    const char *name;
    int serves;       // presses of the serve button before
    bool byClose;     // closing the window instead of calling the next
    // Status the first ticket must reach: 3 when it was only called, 4 when it was served once.
    int expected;
    Fault fault = Fault::None;
};
void PrintTo(const EndCase &c, std::ostream *os) { *os << c.name; }
class HeldTicketEndTest : public FeeWindowFlowTest, public testing::WithParamInterface<EndCase> {};

TEST_P(HeldTicketEndTest, HeldTicketIsClosedFirst)
{
    const EndCase &c = GetParam();
    // Whether the window calls again or closes, the held ticket must end at expected. It must also
    // end there after the flow's connection was killed, or after its first update hit a deadlock.
    const int first = addTicket(db(), 1);
    m_flow->FormShow();
    ASSERT_EQ(m_flow->btnCall(), QString());
    for (int i = 0; i < c.serves; ++i)
        m_flow->btnEnd();
    if (c.fault == Fault::Dropped)
        db().exec(QStringLiteral("KILL %1").arg(m_dm->scalar(QStringLiteral("select connection_id()")).toInt()));
    if (c.fault == Fault::Deadlock) {
        // The count sits in a table without transactions: the failed update's
        // rollback does not undo it.
        db().exec(QStringLiteral("create table deadlocks (n int) engine=MyISAM"));
        db().exec(QStringLiteral("insert into deadlocks values (1)"));
        // While the counter is above 0, the trigger lowers it and raises error 1213 with SQLSTATE
        // 40001. Starting at 1, only the first update of fee_stuinfo fails, and the ones after it
        // pass.
        QSqlQuery trigger(db().database());
        ASSERT_TRUE(trigger.exec(QStringLiteral(
            "create trigger deadlock_once before update on fee_stuinfo for each row begin "
            "if (select n from deadlocks) > 0 then update deadlocks set n=n-1; "
            "signal sqlstate '40001' set mysql_errno=1213, message_text='Deadlock found'; end if; end")));
    }
    if (c.byClose) {
        m_flow->FormClose();
    } else {
        // Nobody waits: the held ticket is still closed before the message.
        EXPECT_EQ(m_flow->btnCall(), QStringLiteral("无等待缴费的人员！"));
    }
    EXPECT_EQ(status(first), c.expected);
    // Nothing stays held in any case, the failure paths included.
    EXPECT_EQ(m_flow->held().id, 0);
    if (c.fault == Fault::Deadlock)
        EXPECT_EQ(intOf(db(), QStringLiteral("select n from deadlocks")), 0) << "the deadlock was met";
}

INSTANTIATE_TEST_SUITE_P(Table, HeldTicketEndTest,
                         testing::Values(EndCase{"CalledThenNext", 0, false, 3}, EndCase{"ServedThenNext", 1, false, 4},
                                         EndCase{"CalledThenClose", 0, true, 3}, EndCase{"ServedThenClose", 1, true, 4},
                                         EndCase{"CalledThenNextDropped", 0, false, 3, Fault::Dropped},
                                         EndCase{"ServedThenNextDropped", 1, false, 4, Fault::Dropped},
                                         EndCase{"CalledThenCloseDropped", 0, true, 3, Fault::Dropped},
                                         EndCase{"ServedThenCloseDropped", 1, true, 4, Fault::Dropped},
                                         EndCase{"CalledThenNextDeadlocked", 0, false, 3, Fault::Deadlock},
                                         EndCase{"ServedThenNextDeadlocked", 1, false, 4, Fault::Deadlock},
                                         EndCase{"CalledThenCloseDeadlocked", 0, true, 3, Fault::Deadlock},
                                         EndCase{"ServedThenCloseDeadlocked", 1, true, 4, Fault::Deadlock}),
                         [](const testing::TestParamInfo<EndCase> &i) { return std::string(i.param.name); });

TEST_F(FeeWindowFlowTest, FailedCallHoldsNobodyAndAFailedCloseKeepsThePayer)
{
    const int first = addTicket(db(), 1);
    // Two waiting tickets, numbers 1 and 2, with the first called below.
    const int second = addTicket(db(), 2, 0, 0, 0, QStringLiteral("李四"));
    m_flow->FormShow();
    ASSERT_EQ(m_flow->btnCall(), QString());
    ASSERT_EQ(m_flow->held().id, first);

    // The server refuses to mark a ticket as not served.
    db().exec(QStringLiteral("create trigger refuse before update on fee_stuinfo for each row "
                             "set NEW.SortSequence = if(NEW.Status=3, NULL, NEW.SortSequence)"));
    EXPECT_THROW(m_flow->btnCall(), vm::DbError);
    EXPECT_EQ(m_flow->held().id, first) << "the payer stays held";
    EXPECT_EQ(status(second), 0);
    db().exec(QStringLiteral("drop trigger refuse"));

    // The server refuses the call itself.
    m_flow->btnEnd();
    // After the serve press, the next call closes the first ticket at 4, which this trigger lets
    // through. Only setting the second ticket to 1 is refused, and that comes back as a message,
    // not a throw.
    db().exec(QStringLiteral("create trigger refuse before update on fee_stuinfo for each row "
                             "set NEW.SortSequence = if(NEW.Status=1, NULL, NEW.SortSequence)"));
    EXPECT_EQ(m_flow->btnCall(), QStringLiteral("叫号失败，请重试！"));
    EXPECT_EQ(status(first), 4);
    EXPECT_EQ(m_flow->held().id, 0);
    EXPECT_FALSE(m_flow->view().endEnabled);
    EXPECT_EQ(status(second), 0) << "rolled back";
    db().exec(QStringLiteral("drop trigger refuse"));
    // With the trigger gone, the same call takes the second ticket.
    EXPECT_EQ(m_flow->btnCall(), QString());
    EXPECT_EQ(m_flow->held().id, second);
}

TEST_F(FeeWindowFlowTest, WindowsCallingAtOnceNeverTakeTheSamePayer)
{
    // 60 tickets, all subject 0, and four windows numbered 1 to 4. Each window has its own
    // connection and flow, created inside its thread, with the rest of WindowConfig at its
    // defaults.
    constexpr int kTickets = 60;
    QSet<int> waiting;
    for (int i = 1; i <= kTickets; ++i)
        waiting << addTicket(db(), i, 0, 0, 0, QStringLiteral("缴费人%1").arg(i), QString::number(i));

    constexpr int kWindows = 4;
    // Each list is written only by its own thread and read only after every join.
    QList<int> taken[kWindows];
    std::vector<std::thread> threads;
    for (int w = 0; w < kWindows; ++w) {
        threads.emplace_back([w, &taken] {
            vm::DbConnection conn(QStringLiteral("window%1").arg(w), vmtest::testDbSettings());
            WindowConfig c;
            c.WindowNum = w + 1;
            FeeWindowFlow flow(conn, c);
            flow.FormShow();
            // Any message other than nobody-waits counts as a failure; a thread gives up after 50
            // of them.
            for (int failures = 0; failures < 50;) {
                const QString message = flow.btnCall();
                if (message == QStringLiteral("无等待缴费的人员！"))
                    break;
                if (message.isEmpty())
                    taken[w] << flow.held().id;
                else
                    ++failures;   // a lock conflict the server broke: call again
            }
            // FormClose ends each window's last held ticket. Since no ticket is ever served, every
            // row is expected at Status 3.
            flow.FormClose();
        });
    }
    for (std::thread &t : threads)
        t.join();

    QSet<int> all;
    for (int w = 0; w < kWindows; ++w) {
        for (int id : taken[w]) {
            EXPECT_FALSE(all.contains(id)) << "ticket " << id << " called twice";
            all << id;
            // A ticket's WindowNum must name the window whose list holds it.
            EXPECT_EQ(windowOf(id), w + 1);
        }
    }
    // Together with the duplicate check, this means every waiting ticket was called exactly once.
    EXPECT_EQ(all, waiting);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fee_stuinfo where Status<>3")), 0);
}

} // namespace
