/*
 * Exercises how CallPoller claims call_param rows. Without a board identifier, a row is claimed by
 * exactly one board and marked HasCall. With an identifier, claims go to call_maclist per call
 * index, so every PC announces each call and recall once. Further cases cover subject filtering
 * and template choice, rows left for later, caps on repeats and pauses, rollback of a failed claim
 * and a missing settings row. The poll helper builds a new CallPoller for each call but reuses the
 * caller's CallState.
 */
#include "BoardFixture.h"
#include "CallPoller.h"

#include <QSet>

#include <atomic>
#include <thread>

using namespace display;

namespace {

class CallClaimTest : public displaytest::BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        // With template "[序号]", the spoken text is just MaxSequence: a row with MaxSequence 3 is
        // spoken as "3".
        setCallSettings(1, 1, QStringLiteral("[序号]"));
    }

    CallBatch poll(vm::DbConnection &conn, CallState &state, const QString &pcId = {},
                   const QString &subjects = QStringLiteral("0,2,3"))
    {
        return CallPoller(conn, subjects, pcId, state).PollCallParam();
    }

    int hasCall(int id) { return db().scalar(QStringLiteral("select HasCall from call_param where id=%1").arg(id)).toInt(); }
    int maclistRows(const QString &pc)
    {
        return db().scalar(QStringLiteral("select count(*) from call_maclist where PCMac=:p and TestDate=CURRENT_DATE"),
                           {{"p", pc}}).toInt();
    }
};

TEST_F(CallClaimTest, BoardsWithoutIdentifierClaimEachRowExactlyOnce)
{
    constexpr int kRows = 20;
    std::atomic<bool> desking{true};
    QStringList spoken[2];
    auto board = [&](int n) {
        CallState state;
        auto conn = connect(QStringLiteral("board%1").arg(n));
        // Poll until the desk is done and nothing is left to claim.
        for (;;) {
            // The flag is read before polling, so one last poll runs after the desk has finished
            // and catches rows inserted just before the flag dropped.
            const bool last = !desking.load();
            spoken[n] += poll(*conn, state).CallTexts;
            if (last)
                break;
        }
    };
    std::thread a(board, 0), b(board, 1);
    {
        auto desk = connect(QStringLiteral("desk"));
        // The insert can lose a deadlock to a board's claim; the desk runs its
        // call again then, and so does this stand-in.
        for (int i = 1; i <= kRows; ++i) {
            vm::retryLostRace([&] {
                // Each row gets MaxSequence i, so the twenty texts are "1" to "20". A row claimed
                // twice would show up as a duplicate in the set-size check.
                return desk->exec(QStringLiteral("insert into call_param set TestDate=CURRENT_DATE, TestSub=2, "
                                                 "CarType=:c, CallNoTotal=1, MaxSequence=:q, HasCall=0"),
                                  {{"c", QStringLiteral("C%1").arg(i)}, {"q", i}});
            });
        }
    }
    desking = false;
    a.join();
    b.join();

    const QStringList all = spoken[0] + spoken[1];
    EXPECT_EQ(all.size(), kRows);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), kRows);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from call_param where HasCall=1")).toInt(), kRows);
    // Boards without an identifier never write claim log rows.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from call_maclist")).toInt(), 0);
}

TEST_F(CallClaimTest, BoardWithIdentifierAnnouncesEachCallAndRecallOnce)
{
    const int first = addCall(2, QStringLiteral("C1"), 0, 11);
    const int second = addCall(3, QStringLiteral("C1"), 1, 12);
    // A row the desk made only to carry a top notice: never dispatched.
    db().exec(QStringLiteral("insert into call_param set TestDate=CURRENT_DATE, TestSub=2, CarType='C2', TopContent='x', HasCall=1"));
    // This row is not claimed: each PC's first poll yields two texts and ends with three log rows.
    db().exec(QStringLiteral("insert into call_param set TestDate=CURRENT_DATE, TestSub=3, CarType='C2', HasCall=0"));
    CallState a, b;
    auto connA = connect();
    auto connB = connect();

    EXPECT_EQ(poll(*connA, a, QStringLiteral("A1")).CallTexts.size(), 2);
    EXPECT_EQ(poll(*connB, b, QStringLiteral("B2")).CallTexts.size(), 2) << "another PC announces it as well";
    // A's second poll finds nothing, because its claims are logged for this call index.
    EXPECT_TRUE(poll(*connA, a, QStringLiteral("A1")).CallTexts.isEmpty());
    EXPECT_EQ(hasCall(first), 1);

    // The desk calls the first group again.
    db().exec(QStringLiteral("update call_param set HasCall=0, CallIndex=CallIndex+1, MaxSequence=14 where id=%1").arg(first));
    EXPECT_EQ(poll(*connA, a, QStringLiteral("A1")).CallTexts, QStringList{QStringLiteral("14")});
    EXPECT_EQ(poll(*connB, b, QStringLiteral("B2")).CallTexts, QStringList{QStringLiteral("14")});
    EXPECT_TRUE(poll(*connB, b, QStringLiteral("B2")).CallTexts.isEmpty());

    // Three rows each: two calls plus one recall.
    EXPECT_EQ(maclistRows(QStringLiteral("A1")), 3);
    EXPECT_EQ(maclistRows(QStringLiteral("B2")), 3);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from call_maclist where CallID=%1 and PCMac='A1' and CallIndex=2")
                              .arg(first)).toInt(), 1);
    EXPECT_EQ(hasCall(second), 1);
}

TEST_F(CallClaimTest, BoardClaimsOnlyItsSubjectsWithTheRightTemplates)
{
    db().exec(QStringLiteral("update baseinfo_set set CallContent='old[科目][车型][序号]', CallContentL='L[科目][车型][序号]',"
                             " CallContentNew='new2[序号]', CallContentNewEX='new3[序号]'"));
    const int sub1 = addCall(1, QString(), 0, 5);
    const int sub4 = addCall(4, QString(), 0, 6);
    addCall(2, QStringLiteral("C1"), 0, 7);
    addCall(3, QStringLiteral("C1"), 1, 8);
    addCall(3, QStringLiteral("C2"), 0, 9);
    CallState state;
    const CallBatch batch = poll(db(), state);
    QStringList texts = batch.CallTexts;
    texts.sort();
    // Subjects 2 and 3 with model 0 use CallContent; subject 3 with model 1 uses CallContentNewEX.
    // Subjects 1 and 4 are outside "0,2,3" and stay unclaimed.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("new38"), QStringLiteral("old科目三C29"), QStringLiteral("old科目二C17")}));
    EXPECT_EQ(batch.CallTimes, 1);
    // CallTimeSpace 1 is reported as 1000 ms.
    EXPECT_EQ(batch.CallPause, 1000);
    EXPECT_EQ(state.bottomTextCount(), 3);
    EXPECT_EQ(hasCall(sub1), 0);
    EXPECT_EQ(hasCall(sub4), 0);
}

struct NoClaimCase {
    const char *name;
    int callTimes;
    const char *content;
};
class NoClaimTest : public CallClaimTest, public testing::WithParamInterface<NoClaimCase> {};

TEST_P(NoClaimTest, RowsStayForALaterCycle)
{
    const int id = addCall(2, QStringLiteral("C1"), 0, 3);
    setCallSettings(GetParam().callTimes, 0, QString::fromUtf8(GetParam().content));
    CallState state;
    const CallBatch batch = poll(db(), state, QStringLiteral("A1"));
    EXPECT_TRUE(batch.CallTexts.isEmpty());
    // When nothing is claimed, the batch still reports a 2000 ms pause.
    EXPECT_EQ(batch.CallPause, 2000);
    EXPECT_EQ(hasCall(id), 0);
    EXPECT_EQ(maclistRows(QStringLiteral("A1")), 0);
    EXPECT_EQ(state.bottomTextCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, NoClaimTest,
                         testing::Values(NoClaimCase{"CallTimesZero", 0, "[序号]"}, NoClaimCase{"EmptyTemplate", 2, ""}),
                         [](const testing::TestParamInfo<NoClaimCase> &i) { return std::string(i.param.name); });

// Repeats and pauses no desk could have saved: the board repeats a call at
// most as often, and pauses at most as long, as the desk's two digits allow.
struct BoundCase {
    // Repeats are capped at 99 and pauses at 99000 ms; a negative space of -5 comes out as 2000
    // ms.
    const char *name;
    int callTimes;
    int callTimeSpace;
    int repeats;
    int pauseMs;
};
// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const BoundCase &c, std::ostream *os) { *os << c.name; }
class SettingsBoundTest : public CallClaimTest, public testing::WithParamInterface<BoundCase> {};

TEST_P(SettingsBoundTest, HeldToWhatTheDeskSaves)
{
    const BoundCase &t = GetParam();
    addCall(2, QStringLiteral("C1"), 0, 3);
    setCallSettings(t.callTimes, t.callTimeSpace, QStringLiteral("[序号]"));
    CallState state;
    const CallBatch batch = poll(db(), state);
    EXPECT_EQ(batch.CallTexts, QStringList{QStringLiteral("3")});
    EXPECT_EQ(batch.CallTimes, t.repeats);
    EXPECT_EQ(batch.CallPause, t.pauseMs);
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsBoundTest,
                         testing::Values(BoundCase{"AsSaved", 99, 99, 99, 99000},
                                         BoundCase{"PastTwoDigits", 100, 100, 99, 99000},
                                         BoundCase{"Huge", 2000000000, 3000000, 99, 99000},
                                         BoundCase{"PauseBelowZero", 2, -5, 2, 2000}),
                         [](const testing::TestParamInfo<BoundCase> &i) { return std::string(i.param.name); });

TEST_F(CallClaimTest, FailedClaimIsRolledBackAndClaimedLater)
{
    const int id = addCall(2, QStringLiteral("C1"), 0, 3);
    // The claim log cannot be written: the claim fails after its update.
    db().exec(QStringLiteral("rename table call_maclist to call_maclist_away"));
    CallState state;
    auto conn = connect();
    EXPECT_TRUE(poll(*conn, state, QStringLiteral("A1")).CallTexts.isEmpty());
    EXPECT_EQ(hasCall(id), 0);
    EXPECT_EQ(state.bottomTextCount(), 0);
    // After the rollback, autocommit is back on, so later polls on this connection are not left
    // inside an open transaction.
    EXPECT_EQ(conn->scalar(QStringLiteral("select @@autocommit")).toInt(), 1);

    db().exec(QStringLiteral("rename table call_maclist_away to call_maclist"));
    // The failed claim left no log rows behind.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from call_maclist")).toInt(), 0);
    EXPECT_EQ(poll(*conn, state, QStringLiteral("A1")).CallTexts, QStringList{QStringLiteral("3")});
    EXPECT_EQ(hasCall(id), 1);
    EXPECT_EQ(maclistRows(QStringLiteral("A1")), 1);
}

TEST_F(CallClaimTest, MissingSettingsRowClaimsNothing)
{
    const int id = addCall(2, QStringLiteral("C1"), 0, 3);
    // With no settings row, nothing is claimed and the pause falls back to 2000 ms.
    db().exec(QStringLiteral("delete from baseinfo_set"));
    CallState state;
    const CallBatch batch = poll(db(), state);
    EXPECT_TRUE(batch.CallTexts.isEmpty());
    EXPECT_EQ(batch.CallPause, 2000);
    EXPECT_EQ(hasCall(id), 0);
}

} // namespace
