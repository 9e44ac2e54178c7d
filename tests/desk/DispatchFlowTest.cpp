/*
 * Checks DispatchFlow's call logic on one connection. It covers which signed-in candidates
 * ButtonCall marks, what it writes to the group's call_param row and to call_rec, the texts it
 * returns, and what RefreshCallInfo, RefreshCandidates, carTypes and slotChoices report. Each test
 * starts from a flow that has read the settings and run createCallRec. Candidates come from
 * DeskTestSupport with equal queue and sign-in numbers, and called() reads back which queue
 * numbers are marked. Parameterised tables cover late sign-ins and one person booked on two rows.
 */
#include "DeskTestSupport.h"
#include "DispatchFlow.h"
#include "TestDb.h"

#include <gtest/gtest.h>

namespace {
using desk::DispatchFlow;
using desk::DispatchGroup;
using desktest::intOf;

// This UserID and name are what call_rec records for each call.
const desk::Operator kOperator{QStringLiteral("7"), QStringLiteral("op1"), QStringLiteral("王五")};

DispatchGroup subject(int testSub, const QString &carType = {}, int carModel = 0, int kscc = 0)
{
    DispatchGroup g;
    g.testSub = testSub;
    // A car type counts as chosen only when one is given, so subject(2) with no type is a car
    // subject with none chosen.
    g.carTypeChosen = !carType.isEmpty();
    g.carType = carType;
    g.carModel = carModel;
    g.kscc = kscc;
    return g;
}

class DispatchFlowTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        m_flow = std::make_unique<DispatchFlow>(db(), kOperator);
        m_flow->readSettings();
        m_flow->createCallRec();
    }
    // Queue numbers of every candidate marked as called, in ascending order.
    QList<int> called()
    {
        QList<int> seqs;
        QSqlQuery q = db().exec(QStringLiteral("select SortSequence from student_info where CanVerify=1 order by SortSequence"));
        while (q.next())
            seqs << q.value(0).toInt();
        return seqs;
    }
    // Left on the first call_param row. Callers check the row count where more than one row could
    // exist, and finish the query when done.
    QSqlQuery callRow()
    {
        QSqlQuery q = db().exec(QStringLiteral("select * from call_param"));
        q.next();
        return q;
    }

    std::unique_ptr<DispatchFlow> m_flow;
};

TEST_F(DispatchFlowTest, FirstCallCreatesTheGroupsRowAndHistory)
{
    desktest::addSignedIn(db(), 3, 1, QStringLiteral("C1"));
    // Numbered but not signed in: never called.
    desktest::Candidate waiting;
    // SignInSequence stays 0, so this candidate is not signed in.
    waiting.sortSequence = 4;
    desktest::addCandidate(db(), waiting);

    // Five are asked for and three are available: the call succeeds with the three.
    const desk::CallOutcome o = m_flow->ButtonCall(subject(1), 5, 2);
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.message, QStringLiteral("成功呼叫3人！"));
    EXPECT_EQ(o.called, 3);
    EXPECT_EQ(called(), (QList<int>{1, 2, 3}));

    ASSERT_EQ(intOf(db(), QStringLiteral("select count(*) from call_param")), 1);
    QSqlQuery row = callRow();
    EXPECT_EQ(row.value(QStringLiteral("TestSub")).toInt(), 1);
    EXPECT_EQ(row.value(QStringLiteral("CarType")).toString(), QString()) << "subject 1 carries no car type";
    EXPECT_EQ(row.value(QStringLiteral("CarModel")).toInt(), 0);
    // CallNo keeps the number asked for, while CallNoTotal and MaxSequence follow those actually
    // called; call_rec keeps both the asked and the real count.
    EXPECT_EQ(row.value(QStringLiteral("CallNo")).toInt(), 5);
    EXPECT_EQ(row.value(QStringLiteral("CallTimes")).toInt(), 2);
    EXPECT_EQ(row.value(QStringLiteral("CallNoTotal")).toInt(), 3);
    EXPECT_EQ(row.value(QStringLiteral("MaxSequence")).toInt(), 3);
    EXPECT_EQ(row.value(QStringLiteral("HasCall")).toInt(), 0);
    EXPECT_EQ(row.value(QStringLiteral("CallIndex")).toInt(), 1);
    row.finish();

    QSqlQuery rec = db().exec(QStringLiteral("select CallNo, CallNoReal, MaxSequence, UserID, TrueName from call_rec"));
    ASSERT_TRUE(rec.next());
    EXPECT_EQ(rec.value(0).toInt(), 5);
    EXPECT_EQ(rec.value(1).toInt(), 3);
    EXPECT_EQ(rec.value(2).toInt(), 3);
    EXPECT_EQ(rec.value(3).toInt(), 7);
    EXPECT_EQ(rec.value(4).toString(), QStringLiteral("王五"));
    EXPECT_FALSE(rec.next());
    rec.finish();

    EXPECT_EQ(m_flow->RefreshCallInfo(subject(1)),
              (desk::CallInfo{QStringLiteral("当前已呼叫总人数：3，已呼叫的最大考试序号：3"), 2}));
}

TEST_F(DispatchFlowTest, LaterCallsAnnounceAgainAndRaiseTheIndex)
{
    desktest::addSignedIn(db(), 10, 2, QStringLiteral("C1"), 1);
    desktest::addSignedIn(db(), 4, 2, QStringLiteral("C1"), 0, 0, 50);   // the old model is another group
    const DispatchGroup g = subject(2, QStringLiteral("C1"), 1);
    ASSERT_TRUE(m_flow->ButtonCall(g, 3, 2).success);
    db().exec(QStringLiteral("update call_param set HasCall=1"));   // a board announced it

    // The second call adds to the totals, clears HasCall and raises CallIndex to 2. The model-0
    // candidates at 50 to 53 are untouched.
    const desk::CallOutcome o = m_flow->ButtonCall(g, 4, 2);
    EXPECT_EQ(o.message, QStringLiteral("成功呼叫4人！"));
    EXPECT_EQ(called(), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    QSqlQuery row = callRow();
    EXPECT_EQ(row.value(QStringLiteral("CarType")).toString(), QStringLiteral("C1"));
    EXPECT_EQ(row.value(QStringLiteral("CarModel")).toInt(), 1);
    EXPECT_EQ(row.value(QStringLiteral("CallNo")).toInt(), 4);
    EXPECT_EQ(row.value(QStringLiteral("CallNoTotal")).toInt(), 7);
    EXPECT_EQ(row.value(QStringLiteral("MaxSequence")).toInt(), 7);
    EXPECT_EQ(row.value(QStringLiteral("HasCall")).toInt(), 0);
    EXPECT_EQ(row.value(QStringLiteral("CallIndex")).toInt(), 2);
    row.finish();
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from call_rec")), 2);
}

TEST_F(DispatchFlowTest, NobodyNewLeavesEverythingAlone)
{
    // With nobody signed in, no call row is created at all.
    EXPECT_EQ(m_flow->ButtonCall(subject(1), 5, 2).message, QStringLiteral("当前无新签到学员，请稍后重试！"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from call_param")), 0);

    desktest::addSignedIn(db(), 2, 1);
    ASSERT_TRUE(m_flow->ButtonCall(subject(1), 5, 2).success);
    // Everyone signed in has already been called, so the call fails and changes neither the
    // counters nor the history.
    const desk::CallOutcome o = m_flow->ButtonCall(subject(1), 5, 2);
    EXPECT_FALSE(o.success);
    EXPECT_EQ(o.message, QStringLiteral("当前无新签到学员，请稍后重试！"));
    QSqlQuery row = callRow();
    EXPECT_EQ(row.value(QStringLiteral("CallIndex")).toInt(), 1);
    EXPECT_EQ(row.value(QStringLiteral("CallNoTotal")).toInt(), 2);
    row.finish();
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from call_rec")), 1);
}

// One row of the late sign-in table, named by label, with the MaxSequence expected after the late
// candidate's call.
struct LateCase {
    const char *label;
    QList<int> admitted;   // called candidates that have passed the gate since
    int maxSequence;
};

class DispatchLateSignInTest : public DispatchFlowTest, public testing::WithParamInterface<LateCase> {};

TEST_P(DispatchLateSignInTest, OnlyTheLateCandidateAndTheOpenRange)
{
    const QList<int> ids = desktest::addSignedIn(db(), 5, 1);
    // Candidate 3 has not signed in yet.
    db().exec(QStringLiteral("update student_info set SignInSequence=0 where id=:id"), {{QStringLiteral("id"), ids[2]}});
    // Candidates 1, 2, 4 and 5 are called; 3 is passed over while not signed in.
    ASSERT_EQ(m_flow->ButtonCall(subject(1), 4, 2).called, 4);
    for (int seq : GetParam().admitted)
        db().exec(QStringLiteral("update student_info set HasVerify=1 where SortSequence=:s"), {{QStringLiteral("s"), seq}});
    // Candidate 3 signs in late, with a sign-in number above everyone else's.
    db().exec(QStringLiteral("update student_info set SignInSequence=9 where id=:id"), {{QStringLiteral("id"), ids[2]}});

    // Asked for one, the call takes only the late candidate.
    const desk::CallOutcome o = m_flow->ButtonCall(subject(1), 1, 2);
    EXPECT_EQ(o.ids, QList<int>{ids[2]});
    QSqlQuery row = callRow();
    EXPECT_EQ(row.value(QStringLiteral("CallNoTotal")).toInt(), 5);
    // MaxSequence is the highest called sequence whose candidate has not passed the gate. With 4
    // admitted the waiting called ones are 1, 2, 3 and 5, giving 5; with 4 and 5 admitted it is 3.
    EXPECT_EQ(row.value(QStringLiteral("MaxSequence")).toInt(), GetParam().maxSequence);
}

INSTANTIATE_TEST_SUITE_P(Table, DispatchLateSignInTest,
                         testing::Values(LateCase{"fivewaiting", {4}, 5}, LateCase{"fourwaiting", {5}, 4},
                                         LateCase{"bothpassed", {4, 5}, 3}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(DispatchFlowTest, CalledRowLeavingTheGroupNeverCallsMoreThanAsked)
{
    const QList<int> ids = desktest::addSignedIn(db(), 6, 1);
    ASSERT_EQ(m_flow->ButtonCall(subject(1), 3, 2).called, 3);
    // A called candidate's row is deleted: the window of the next call now
    // holds three unmarked rows (4, 5, 6) while two are asked for.
    db().exec(QStringLiteral("delete from student_info where id=:id"), {{QStringLiteral("id"), ids[1]}});

    const desk::CallOutcome o = m_flow->ButtonCall(subject(1), 2, 2);
    EXPECT_EQ(o.message, QStringLiteral("成功呼叫2人！"));
    EXPECT_EQ(o.ids, (QList<int>{ids[3], ids[4]}));
    EXPECT_EQ(o.maxSequence, 5);
    EXPECT_EQ(called(), (QList<int>{1, 3, 4, 5})) << "candidate 6 waits for the next call";
    QSqlQuery row = callRow();
    // CallNoTotal counts every candidate called, 3 + 2, even though one of the first three rows is
    // gone.
    EXPECT_EQ(row.value(QStringLiteral("CallNoTotal")).toInt(), 5);
    EXPECT_EQ(row.value(QStringLiteral("MaxSequence")).toInt(), 5);
    row.finish();
    QSqlQuery rec = db().exec(QStringLiteral("select CallNo, CallNoReal, MaxSequence from call_rec order by Id desc"));
    ASSERT_TRUE(rec.next());
    // The history row records 2 asked and 2 called, so the deleted row did not make room for a
    // third.
    EXPECT_EQ(rec.value(0).toInt(), 2);
    EXPECT_EQ(rec.value(1).toInt(), 2);
    EXPECT_EQ(rec.value(2).toInt(), 5);
    rec.finish();
    EXPECT_EQ(m_flow->RefreshCallInfo(subject(1)).label, DispatchFlow::callText(5, 5));
}

TEST_F(DispatchFlowTest, SlotsKeepSeparateRows)
{
    // With slots in use, each slot is a group with its own call row.
    db().exec(QStringLiteral("update baseinfo_set set UseKSCC=1;"
                             "insert into baseinfo_kscc set KSCC=1, CCName='上午';"
                             "insert into baseinfo_kscc set KSCC=2, CCName='下午'"));
    m_flow->readSettings();
    EXPECT_EQ(m_flow->slotChoices().choices.size(), 2);
    desktest::addSignedIn(db(), 2, 1, {}, 0, 1);
    // The second slot reuses queue numbers 1 and 2; its people differ because addSignedIn puts the
    // slot into the id number.
    desktest::addSignedIn(db(), 2, 1, {}, 0, 2, 1);
    EXPECT_EQ(m_flow->ButtonCall(subject(1, {}, 0, 1), 5, 2).called, 2);
    EXPECT_EQ(m_flow->ButtonCall(subject(1, {}, 0, 2), 1, 2).called, 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from call_param")), 2);
    EXPECT_EQ(intOf(db(), QStringLiteral("select CallNoTotal from call_param where KSCC=2")), 1);

    db().exec(QStringLiteral("update baseinfo_set set UseKSCC=0"));
    m_flow->readSettings();
    // Without slots there is a single choice, with slot 0.
    EXPECT_EQ(m_flow->slotChoices().choices, (QList<desk::SlotChoice>{{QStringLiteral("无"), 0}}));
}

TEST_F(DispatchFlowTest, CarSubjectWithoutCarTypeFails)
{
    desktest::addSignedIn(db(), 2, 2, QStringLiteral("C1"));
    // Subject 2 with no car type chosen: the call fails and marks nobody.
    EXPECT_EQ(m_flow->ButtonCall(subject(2), 5, 2).message, QStringLiteral("呼叫失败，请重试！"));
    EXPECT_TRUE(called().isEmpty());
    // A count of 0 is refused before anything is called.
    EXPECT_EQ(m_flow->ButtonCall(subject(2, QStringLiteral("C1")), 0, 2).message, QStringLiteral("请填写呼叫人数！"));
    EXPECT_EQ(m_flow->RefreshCallInfo(subject(2)).label, DispatchFlow::zeroCallText());
    EXPECT_TRUE(m_flow->RefreshCandidates(subject(2)).isEmpty());
}

TEST_F(DispatchFlowTest, CandidateListAndSearch)
{
    desktest::addSignedIn(db(), 3, 3, QStringLiteral("C2"), 1);
    desktest::Candidate masked;
    // A name made of LIKE wildcards and a backslash, with a masked id number, shows whether search
    // text is matched literally.
    masked.name = QStringLiteral("陈%_\\");
    masked.idCardNum = QStringLiteral("320102******157890");
    masked.testSub = 3;
    masked.carType = QStringLiteral("C2");
    masked.carModel = 1;
    masked.sortSequence = 4;
    masked.signInSequence = 4;
    desktest::addCandidate(db(), masked);
    // The same group, but already admitted: CanVerify and HasVerify are both 1.
    desktest::Candidate admitted = masked;
    admitted.name = QStringLiteral("已过闸");
    admitted.sortSequence = admitted.signInSequence = 5;
    admitted.canVerify = admitted.hasVerify = 1;
    desktest::addCandidate(db(), admitted);

    // One choice for the type and model found, carrying the display name for model 1.
    EXPECT_EQ(m_flow->carTypes(), (QList<desk::CarTypeChoice>{{QStringLiteral("C2"), 1, QStringLiteral("C2(新)")}}));
    const DispatchGroup g = subject(3, QStringLiteral("C2"), 1);
    ASSERT_TRUE(m_flow->ButtonCall(g, 1, 2).success);
    const QList<desk::CandidateRow> all = m_flow->RefreshCandidates(g);
    ASSERT_EQ(all.size(), 4) << "admitted candidates leave the list";
    EXPECT_EQ(all[0].SortSequence, 1) << "called first";
    EXPECT_EQ(all[0].HasCall, QStringLiteral("是"));
    EXPECT_EQ(all[1].HasCall, QStringLiteral("否"));
    EXPECT_EQ(all[0].Sub, QStringLiteral("科目三"));
    EXPECT_EQ(all[0].CarTypeEX, QStringLiteral("C2(新)"));

    // Queue numbers of the rows a search returns.
    auto found = [&](const QString &s) {
        QList<int> seqs;
        for (const auto &r : m_flow->RefreshCandidates(g, s))
            seqs << r.SortSequence;
        return seqs;
    };
    EXPECT_EQ(found(QStringLiteral("考生2")), QList<int>{2});
    EXPECT_EQ(found(QStringLiteral("%")), QList<int>{4}) << "wildcards are plain characters";
    EXPECT_EQ(found(QStringLiteral("320102199001157890")), QList<int>{4}) << "full number finds the masked booking";
    // Part of candidate 2's number 110101199001010002 finds him.
    EXPECT_EQ(found(QStringLiteral("0101199001010002")), QList<int>{2});
}

TEST_F(DispatchFlowTest, CommittedCallIsNotReportedFailedWhenHistoryFails)
{
    desktest::addSignedIn(db(), 3, 1);
    // Without the history table, the call's own writes still commit and it reports success.
    db().exec(QStringLiteral("drop table call_rec"));
    const desk::CallOutcome o = m_flow->ButtonCall(subject(1), 2, 2);
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.message, QStringLiteral("成功呼叫2人！"));
    EXPECT_EQ(called(), (QList<int>{1, 2}));
    EXPECT_EQ(intOf(db(), QStringLiteral("select CallNoTotal from call_param")), 2);
}

TEST_F(DispatchFlowTest, ManyIdsAreNeverCutShort)
{
    // Far more ids than a default-sized concatenation would carry.
    db().exec(QStringLiteral("SET SESSION group_concat_max_len = 4"));
    desktest::addSignedIn(db(), 300, 1);
    // All 300 must be marked even though the session caps group_concat at 4 bytes.
    const desk::CallOutcome o = m_flow->ButtonCall(subject(1), 300, 2);
    EXPECT_EQ(o.called, 300);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where CanVerify=1")), 300);
}

// A person with two numbered, signed-in rows today (booked under the full and
// the masked number) is called on his own row only, the one the gate judges.
// His other row keeps its place in the pool but never takes one of the places
// asked for, however few; a masked row whose kiosk read gave the full number
// leads to his full-number rows too.
struct HisRowCase {
    const char *name;
    bool masksHisOwnRow;   // his own row is the full-number one, the masked row
                           // carries the full number as read at the kiosk
    int n;
};

class DispatchHisRowTest : public DispatchFlowTest, public testing::WithParamInterface<HisRowCase> {};

TEST_P(DispatchHisRowTest, APersonIsCalledOnHisOwnRow)
{
    // In every case his other row ends at queue number 1 and his own row at 2, ahead of the other
    // person at 3.
    const HisRowCase &t = GetParam();
    desktest::Candidate c;
    c.idCardNum = QStringLiteral("110101199001011237");
    c.sortSequence = 1;
    c.signInSequence = 1;
    const int fullId = desktest::addCandidate(db(), c);
    desktest::Candidate masked = c;
    masked.idCardNum = QStringLiteral("110101******011237");
    masked.sortSequence = 2;
    masked.signInSequence = 2;
    const int maskedId = desktest::addCandidate(db(), masked);
    // His own row is the charge-checked one; the other sits first in the pool.
    const int ownId = t.masksHisOwnRow ? fullId : maskedId;
    db().exec(QStringLiteral("update student_info set ChargeVerify=1 where id=:i"), {{QStringLiteral("i"), ownId}});
    // When his own row is the full-number one, the sequences are swapped so the masked row sits
    // first, and the masked row is given the full number as read at the kiosk.
    if (t.masksHisOwnRow) {
        db().exec(QStringLiteral("update student_info set SortSequence=1, SignInSequence=1 where id=:i"),
                  {{QStringLiteral("i"), maskedId}});
        db().exec(QStringLiteral("update student_info set SortSequence=2, SignInSequence=2 where id=:i"),
                  {{QStringLiteral("i"), fullId}});
        db().exec(QStringLiteral("update student_info set IDCardNumEX=:n where id=:i"),
                  {{QStringLiteral("n"), c.idCardNum}, {QStringLiteral("i"), maskedId}});
    }
    desktest::Candidate other = c;
    other.name = QStringLiteral("李四");
    other.idCardNum = QStringLiteral("110101199202021234");
    other.sortSequence = 3;
    other.signInSequence = 3;
    desktest::addCandidate(db(), other);

    // Even when asked for only 2, the call takes numbers 2 and 3 and skips number 1.
    const desk::CallOutcome o = m_flow->ButtonCall(subject(1), t.n, 2);
    EXPECT_EQ(o.called, 2);
    EXPECT_EQ(called(), (QList<int>{2, 3})) << "his own row, and the other person";

    // A later call goes past his other row as well.
    other.name = QStringLiteral("王二");
    other.idCardNum = QStringLiteral("110101199303031234");
    other.sortSequence = 4;
    other.signInSequence = 4;
    desktest::addCandidate(db(), other);
    // The next call takes number 4 and still passes over number 1.
    EXPECT_EQ(m_flow->ButtonCall(subject(1), 1, 2).called, 1);
    EXPECT_EQ(called(), (QList<int>{2, 3, 4}));
}

// Wide and narrow windows with the masked row as his own, and the swapped case with a narrow
// window.
INSTANTIATE_TEST_SUITE_P(Table, DispatchHisRowTest,
                         testing::Values(HisRowCase{"MaskedRowIsHisWideWindow", false, 5},
                                         HisRowCase{"MaskedRowIsHisNarrowWindow", false, 2},
                                         HisRowCase{"FullRowIsHisMaskedReadFull", true, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
