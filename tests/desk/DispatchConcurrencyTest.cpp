/*
 * Runs DispatchFlow::ButtonCall on separate threads, each with its own connection. One test checks
 * that calls made at the same moment neither mark a candidate twice nor skip one. The other checks
 * that a call whose connection dies while it waits on a locked call row stores nothing.
 */
#include "DeskTestSupport.h"
#include "DispatchFlow.h"
#include "TestDb.h"

#include <QThread>

#include <barrier>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {
using desk::DispatchFlow;
using desk::DispatchGroup;
using desktest::intOf;

const desk::Operator kOperator{QStringLiteral("1"), QStringLiteral("Admin"), QStringLiteral("系统管理员")};

// Two desks, each on its own thread and connection, call the same group at the
// same moment, round after round.
class DispatchConcurrencyTest : public vmtest::DbTest {};

TEST_F(DispatchConcurrencyTest, TwoDesksNeverMarkACandidateTwiceNorSkipOne)
{
    constexpr int kRounds = 6;
    constexpr int kPerCall = 3;
    // 41 candidates for 36 places, so every call can fill its 3 places and a short call shows up
    // as a failed expectation.
    constexpr int kCandidates = 2 * kRounds * kPerCall + 5;
    desktest::addSignedIn(db(), kCandidates, 2, QStringLiteral("C1"));
    DispatchGroup g;
    g.testSub = 2;
    g.carTypeChosen = true;
    g.carType = QStringLiteral("C1");

    // Both threads wait here at the start of each round so that their calls overlap.
    std::barrier sync(2);
    auto desk = [&](int n) {
        auto conn = connect(QStringLiteral("desk%1").arg(n));
        DispatchFlow flow(*conn, kOperator);
        flow.readSettings();
        QList<desk::CallOutcome> outcomes;
        for (int round = 0; round < kRounds; ++round) {
            sync.arrive_and_wait();
            outcomes << flow.ButtonCall(g, kPerCall, 2);
        }
        return outcomes;
    };
    auto a = std::async(std::launch::async, desk, 1);
    auto b = std::async(std::launch::async, desk, 2);
    // get() also passes on any exception thrown on a desk's thread.
    QList<desk::CallOutcome> all = a.get();
    all += b.get();

    QList<int> ids;
    int reported = 0;
    for (const auto &o : all) {
        EXPECT_TRUE(o.success) << o.message.toStdString();
        EXPECT_EQ(o.called, kPerCall);
        ids += o.ids;
        reported += o.called;
    }
    const QSet<int> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), ids.size()) << "a candidate was marked by two calls";
    EXPECT_EQ(reported, 2 * kRounds * kPerCall);

    // Exactly the lowest numbers are called, none skipped.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where CanVerify=1")), reported);
    // Sequences run from 1 to 41, so the highest called one equals the count only if no lower one
    // was skipped.
    EXPECT_EQ(intOf(db(), QStringLiteral("select max(SortSequence) from student_info where CanVerify=1")), reported);
    ASSERT_EQ(intOf(db(), QStringLiteral("select count(*) from call_param")), 1) << "one call row for the group";
    QSqlQuery row = db().exec(QStringLiteral("select CallNoTotal, MaxSequence, CallIndex from call_param"));
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toInt(), reported);
    EXPECT_EQ(row.value(1).toInt(), reported);
    EXPECT_EQ(row.value(2).toInt(), 2 * kRounds) << "the first call starts at 1, every later one adds 1";
    row.finish();
    // One history row per call, 12 in all.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from call_rec")), 2 * kRounds);
}

TEST_F(DispatchConcurrencyTest, ConnectionLostDuringACallLeavesNothingHalfWritten)
{
    desktest::addSignedIn(db(), 6, 1);
    DispatchGroup g;
    {
        // The first call commits before the board takes its lock, giving the state that the lost
        // call must leave untouched.
        DispatchFlow first(db(), kOperator);
        first.readSettings();
        ASSERT_TRUE(first.ButtonCall(g, 2, 2).success);
    }
    // A board holds the call row, so the next call waits inside its transaction.
    auto board = connect();
    board->BeginTrans();
    board->exec(QStringLiteral("select * from call_param FOR UPDATE"));

    std::promise<int> connId;
    auto call = std::async(std::launch::async, [&] {
        auto conn = connect(QStringLiteral("dropping"));
        // Its connection id is handed over before the call starts, so the main thread knows which
        // session to kill.
        connId.set_value(conn->scalar(QStringLiteral("select CONNECTION_ID()")).toInt());
        DispatchFlow flow(*conn, kOperator);
        return flow.ButtonCall(g, 3, 2);
    });
    const int id = connId.get_future().get();
    // Wait until the call is blocked on the row, then cut its connection.
    auto admin = connect();
    // Polls up to 1000 times at 10 ms for the call's locking statement to appear; the kill goes
    // ahead even if it never does.
    for (int i = 0; i < 1000; ++i) {
        const QVariant state = admin->scalar(
            QStringLiteral("select STATE from information_schema.processlist where ID=:id and INFO like '%FOR UPDATE%'"),
            {{QStringLiteral("id"), id}});
        if (state.isValid())
            break;
        QThread::msleep(10);
    }
    admin->exec(QStringLiteral("KILL %1").arg(id));
    const desk::CallOutcome o = call.get();
    // The board's lock is released only once the outcome is in.
    board->RollbackTrans();

    EXPECT_FALSE(o.success);
    EXPECT_EQ(o.message, QStringLiteral("呼叫失败，请重试！"));
    // Only the first call's two candidates, its index and its total remain.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where CanVerify=1")), 2);
    EXPECT_EQ(intOf(db(), QStringLiteral("select CallIndex from call_param")), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select CallNoTotal from call_param")), 2);
}

} // namespace
