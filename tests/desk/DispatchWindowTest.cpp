// Calls whose window holds more called rows than the group's call row counts:
// a day's call row deleted or reset, the slots' call rows of a site that has
// just stopped counting slots, a slot's rows called before the site began to
// count slots, a count no desk wrote. Each call ends, with the
// candidates it found or with the message that there are none.
#include "DeskTestSupport.h"
#include "DispatchFlow.h"
#include "HangWatch.h"
#include "TestDb.h"

#include <future>

#include <gtest/gtest.h>

namespace {
using desk::DispatchFlow;
using desk::DispatchGroup;
using desktest::intOf;

const desk::Operator kOperator{QStringLiteral("7"), QStringLiteral("op1"), QStringLiteral("王五")};
const QString kNobodyNew = QStringLiteral("当前无新签到学员，请稍后重试！");

DispatchGroup slot(int kscc)
{
    DispatchGroup g;
    g.kscc = kscc;
    return g;
}

enum class Arrange {
    SlotsThenNone,          // 2 of 4 called in each of two slots, then slots switched off
    SlotsThenNoneNoRow,     // the same, and the day's call rows deleted
    NoneThenSlots,          // 6 of 12 called before the site counts slots, 3 in each slot
    CallRowDeleted,         // 4 of 6 called, the call row deleted
    CallRowReset,           // 4 of 6 called, CallNoTotal set back to 0
    CountBelowZero,         // 4 of 6 called, CallNoTotal -100
    CountAtTheTop,          // 4 of 6 called, CallNoTotal the column's highest value
    AllCalledNoRow,         // 6 of 6 called, the call row deleted
};

struct WindowCase {
    const char *name;
    Arrange arrange;
    int n;
    int called;   // 0: nobody is left to call
    int kscc = 0; // the slot the call is made in
};

void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }

class DispatchWindowFixture : public vmtest::DbTest {
protected:
    // One call at a desk of its own, on a worker thread: a call that never
    // ends has its session killed after a minute and fails the test.
    desk::CallOutcome callAtAnotherDesk(const DispatchGroup &g, int n)
    {
        auto call = std::async(std::launch::async, [&] {
            auto conn = connect(QStringLiteral("desk"));
            DispatchFlow flow(*conn, kOperator);
            flow.readSettings();
            return flow.ButtonCall(g, n, 2);
        });
        vmtest::HangWatch watch(60000, [&] { desktest::killOtherSessions(*connect(QStringLiteral("watch"))); });
        const desk::CallOutcome o = call.get();
        watch.stop();
        EXPECT_FALSE(watch.late()) << "the call never ended";
        return o;
    }

    void useSlots(bool on)
    {
        db().exec(QStringLiteral("update baseinfo_set set UseKSCC=%1").arg(on ? 1 : 0));
    }

    void arrange(Arrange a)
    {
        DispatchFlow flow(db(), kOperator);
        if (a == Arrange::SlotsThenNone || a == Arrange::SlotsThenNoneNoRow) {
            useSlots(true);
            db().exec(QStringLiteral("insert into baseinfo_kscc set KSCC=1, CCName='上午';"
                                     "insert into baseinfo_kscc set KSCC=2, CCName='下午'"));
            // Each slot numbers its own candidates from 1.
            desktest::addSignedIn(db(), 4, 1, {}, 0, 1);
            desktest::addSignedIn(db(), 4, 1, {}, 0, 2);
            flow.readSettings();
            ASSERT_EQ(flow.ButtonCall(slot(1), 2, 2).called, 2);
            ASSERT_EQ(flow.ButtonCall(slot(2), 2, 2).called, 2);
            useSlots(false);
            if (a == Arrange::SlotsThenNoneNoRow)
                db().exec(QStringLiteral("delete from call_param"));
            return;
        }
        if (a == Arrange::NoneThenSlots) {
            db().exec(QStringLiteral("insert into baseinfo_kscc set KSCC=1, CCName='上午';"
                                     "insert into baseinfo_kscc set KSCC=2, CCName='下午'"));
            desktest::addSignedIn(db(), 6, 1, {}, 0, 1);
            desktest::addSignedIn(db(), 6, 1, {}, 0, 2);
            flow.readSettings();
            ASSERT_EQ(flow.ButtonCall(slot(0), 6, 2).called, 6);
            useSlots(true);
            return;
        }
        desktest::addSignedIn(db(), 6, 1);
        flow.readSettings();
        const int first = a == Arrange::AllCalledNoRow ? 6 : 4;
        ASSERT_EQ(flow.ButtonCall(slot(0), first, 2).called, first);
        switch (a) {
        case Arrange::CallRowDeleted:
        case Arrange::AllCalledNoRow:
            db().exec(QStringLiteral("delete from call_param"));
            break;
        case Arrange::CallRowReset:
            db().exec(QStringLiteral("update call_param set CallNoTotal=0, MaxSequence=0"));
            break;
        case Arrange::CountBelowZero:
            db().exec(QStringLiteral("update call_param set CallNoTotal=-100"));
            break;
        case Arrange::CountAtTheTop:
            db().exec(QStringLiteral("update call_param set CallNoTotal=2147483647"));
            break;
        default:
            break;
        }
    }
};

class DispatchWindowTest : public DispatchWindowFixture, public testing::WithParamInterface<WindowCase> {};

TEST_P(DispatchWindowTest, TheCallEndsWithWhatItFoundOrTheMessage)
{
    const WindowCase &t = GetParam();
    arrange(t.arrange);
    if (HasFatalFailure())
        return;
    const QString inGroup = t.kscc == 0 ? QString() : QStringLiteral(" and KSCC=%1").arg(t.kscc);
    const int calledBefore =
        intOf(db(), QStringLiteral("select count(*) from student_info where CanVerify=1") + inGroup);
    const int group = intOf(db(), QStringLiteral("select count(*) from student_info where 1") + inGroup);

    const desk::CallOutcome o = callAtAnotherDesk(slot(t.kscc), t.n);
    if (t.called == 0) {
        EXPECT_FALSE(o.success);
        EXPECT_EQ(o.message, kNobodyNew);
    } else {
        EXPECT_TRUE(o.success);
        EXPECT_EQ(o.message, QStringLiteral("成功呼叫%1人！").arg(t.called));
        EXPECT_EQ(o.called, t.called);
        EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where CanVerify=1") + inGroup),
                  calledBefore + t.called);
    }
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where CanVerify=0") + inGroup),
              group - calledBefore - t.called);

    // Every candidate has been called: the next call says so, and ends too.
    if (calledBefore + t.called == group)
        EXPECT_EQ(callAtAnotherDesk(slot(t.kscc), t.n).message, kNobodyNew);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DispatchWindowTest,
    testing::Values(WindowCase{"SlotsSwitchedOff", Arrange::SlotsThenNone, 5, 4},
                    WindowCase{"SlotsSwitchedOffOneAsked", Arrange::SlotsThenNone, 1, 1},
                    WindowCase{"SlotsSwitchedOffMoreThanTheGroup", Arrange::SlotsThenNone, 50, 4},
                    WindowCase{"SlotsSwitchedOffNoCallRow", Arrange::SlotsThenNoneNoRow, 5, 4},
                    WindowCase{"SlotsSwitchedOn", Arrange::NoneThenSlots, 2, 2, 1},
                    WindowCase{"SlotsSwitchedOnMoreThanTheSlot", Arrange::NoneThenSlots, 9, 3, 2},
                    WindowCase{"CallRowDeleted", Arrange::CallRowDeleted, 5, 2},
                    WindowCase{"CallRowDeletedOneAsked", Arrange::CallRowDeleted, 1, 1},
                    WindowCase{"CallRowReset", Arrange::CallRowReset, 5, 2},
                    WindowCase{"CountBelowZero", Arrange::CountBelowZero, 3, 2},
                    WindowCase{"CountAtTheTop", Arrange::CountAtTheTop, 5, 2},
                    WindowCase{"AllCalledNoCallRow", Arrange::AllCalledNoRow, 3, 0},
                    WindowCase{"AllCalledNoCallRowMoreThanTheGroup", Arrange::AllCalledNoRow, 50, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Each slot's calls went to its own call row; once slots are no longer counted
// the group's key finds them all, and the call always takes the same one.
TEST_F(DispatchWindowFixture, AfterSlotsTheOldestCallRowIsTheGroupsRow)
{
    arrange(Arrange::SlotsThenNone);
    ASSERT_FALSE(HasFatalFailure());
    const int oldest = intOf(db(), QStringLiteral("select min(id) from call_param"));
    ASSERT_EQ(callAtAnotherDesk(slot(0), 1).called, 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select CallNoTotal from call_param where id=:id"), {{QStringLiteral("id"), oldest}}),
              3);
    EXPECT_EQ(intOf(db(), QStringLiteral("select CallNoTotal from call_param where id<>:id"), {{QStringLiteral("id"), oldest}}),
              2);
    DispatchFlow flow(db(), kOperator);
    flow.readSettings();
    EXPECT_EQ(flow.RefreshCallInfo(slot(0)).label, DispatchFlow::callText(3, 3));
}

} // namespace
