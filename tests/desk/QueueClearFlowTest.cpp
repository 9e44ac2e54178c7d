/*
 * Exercises QueueClearFlow.clean, which takes back a candidate's sort and sign-in numbers and
 * records each cleared row in sequence_cancelrec with the operator and PC details. The row as it
 * stands at the time of the clear decides: a called or admitted row refuses with calledText. The
 * clear is expected to reach the same person's other numbered rows for that subject today, but not
 * rows of another subject. allowed() reads the clearing setting from baseinfo_set, question()
 * builds the confirmation text, and one test races two connections.
 */
#include "DeskTestSupport.h"
#include "QueueClearFlow.h"
#include "TestDb.h"

#include <barrier>
#include <future>

#include <gtest/gtest.h>

namespace {
using desk::QueueClearFlow;
using desktest::intOf;

// The id "3" is expected back as the audit's UserID, and the last field as TrueName.
const desk::Operator kOperator{QStringLiteral("3"), QStringLiteral("op1"), QStringLiteral("王五")};
const desk::PcDetails kPc{QStringLiteral("A000002B"), QStringLiteral("10.1.2.3"), QStringLiteral("desk-pc")};

class QueueClearFlowTest : public vmtest::DbTest {
protected:
    // Creates a candidate with sort number 12, sign-in number 10, ChargeVerify and both times set,
    // so a test can tell what clean resets and what it keeps.
    int addNumbered(int canVerify = 0, int hasVerify = 0)
    {
        desktest::Candidate c;
        c.sortSequence = 12;
        c.signInSequence = 10;
        c.canVerify = canVerify;
        c.hasVerify = hasVerify;
        const int id = desktest::addCandidate(db(), c);
        db().exec(QStringLiteral("update student_info set ChargeVerify=1, SortTime=Now(), SingnInTime=Now() where id=:id"),
                  {{QStringLiteral("id"), id}});
        return id;
    }
    int audits() { return intOf(db(), QStringLiteral("select count(*) from sequence_cancelrec")); }
};

TEST_F(QueueClearFlowTest, TakesBothNumbersBackWithAnAuditRow)
{
    const int id = addNumbered();
    QueueClearFlow flow(db(), kOperator);
    // Success is cleared true with an empty message.
    EXPECT_EQ(flow.clean(id, kPc), (desk::ClearOutcome{true, {}}));

    QSqlQuery q = db().exec(QStringLiteral("select * from student_info where id=:id"), {{QStringLiteral("id"), id}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(QStringLiteral("SortSequence")).toInt(), 0);
    EXPECT_EQ(q.value(QStringLiteral("SignInSequence")).toInt(), 0);
    // Both times go back to NULL along with the numbers.
    EXPECT_TRUE(q.value(QStringLiteral("SortTime")).isNull());
    EXPECT_TRUE(q.value(QStringLiteral("SingnInTime")).isNull());
    EXPECT_EQ(q.value(QStringLiteral("ChargeVerify")).toInt(), 1) << "the charge check stays";
    // Releases this query's result before the next statement runs on the same connection.
    q.finish();

    QSqlQuery a = db().exec(QStringLiteral("select * from sequence_cancelrec"));
    ASSERT_TRUE(a.next());
    EXPECT_EQ(a.value(QStringLiteral("InfoID")).toInt(), id);
    // The audit row keeps the numbers as they were before the clear, 12 and 10.
    EXPECT_EQ(a.value(QStringLiteral("SortSequence")).toInt(), 12);
    EXPECT_EQ(a.value(QStringLiteral("SignInSequence")).toInt(), 10);
    EXPECT_EQ(a.value(QStringLiteral("UserID")).toInt(), 3);
    EXPECT_EQ(a.value(QStringLiteral("TrueName")).toString(), QStringLiteral("王五"));
    EXPECT_EQ(a.value(QStringLiteral("IPAddress")).toString(), kPc.IPAddress);
    EXPECT_EQ(a.value(QStringLiteral("PCMac")).toString(), kPc.PCMac);
    EXPECT_EQ(a.value(QStringLiteral("PCName")).toString(), kPc.PCName);
}

// Two desks clear the same candidate at once: one takes his numbers back with
// one audit row; the other, deciding under the row lock after it, finds
// nothing left, writes nothing and shows nothing.
TEST_F(QueueClearFlowTest, TwoDesksClearingOneCandidateWriteOneAuditRow)
{
    const int id = addNumbered();
    // Each thread opens its own connection through connect(), and the barrier releases both into
    // clean together.
    std::barrier sync(2);
    auto desk = [&] {
        auto conn = connect();
        QueueClearFlow flow(*conn, kOperator);
        sync.arrive_and_wait();
        return flow.clean(id, kPc);
    };
    auto a = std::async(std::launch::async, desk);
    auto b = std::async(std::launch::async, desk);
    const desk::ClearOutcome first = a.get();
    const desk::ClearOutcome second = b.get();
    // One clean reports cleared and the other does not, neither shows a message, and the single
    // audit row reads id/12/10.
    EXPECT_EQ(first.cleared + second.cleared, 1);
    EXPECT_TRUE(first.message.isEmpty() && second.message.isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(concat(InfoID, '/', SortSequence, '/', SignInSequence)) "
                                         "from sequence_cancelrec")).toString(),
              QStringLiteral("%1/12/10").arg(id));
}

struct RefusedCase {
    const char *label;
    // The CanVerify and HasVerify values written after numbering.
    int canVerify, hasVerify;
};

class QueueClearRefusedTest : public QueueClearFlowTest, public testing::WithParamInterface<RefusedCase> {};

// The grid was read before the candidate was called or admitted: the row as it
// stands now decides.
TEST_P(QueueClearRefusedTest, CurrentRowDecides)
{
    const int id = addNumbered();
    db().exec(QStringLiteral("update student_info set CanVerify=:c, HasVerify=:h where id=:id"),
              {{QStringLiteral("c"), GetParam().canVerify}, {QStringLiteral("h"), GetParam().hasVerify},
               {QStringLiteral("id"), id}});
    QueueClearFlow flow(db(), kOperator);
    // Both cases return cleared false with calledText, the sort number stays 12, and no audit row
    // is written.
    EXPECT_EQ(flow.clean(id, kPc), (desk::ClearOutcome{false, QueueClearFlow::calledText()}));
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=:id"), {{QStringLiteral("id"), id}}),
              12);
    EXPECT_EQ(audits(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, QueueClearRefusedTest,
                         testing::Values(RefusedCase{"called", 1, 0}, RefusedCase{"admitted", 0, 1}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(QueueClearFlowTest, SettingAndTexts)
{
    QueueClearFlow flow(db(), kOperator);
    // The seed row allows clearing; AllowClearnQueueInfo 2, or no baseinfo_set row at all,
    // disallows it.
    EXPECT_TRUE(flow.allowed()) << "the seed row allows clearing";
    db().exec(QStringLiteral("update baseinfo_set set AllowClearnQueueInfo=2"));
    EXPECT_FALSE(flow.allowed());
    db().exec(QStringLiteral("delete from baseinfo_set"));
    EXPECT_FALSE(flow.allowed());
    // The question shows the name with the number in parentheses.
    EXPECT_EQ(QueueClearFlow::question(QStringLiteral("张三"), QStringLiteral("110101")),
              QStringLiteral("确认清除考生张三(110101)的排号信息？"));
}

// A person numbered on two rows today is cleared on both, or he would stay
// numbered on the other; one of them called refuses the clear for both.
TEST_F(QueueClearFlowTest, ClearsEveryNumberThePersonHoldsToday)
{
    const int id = addNumbered();
    desktest::Candidate masked;
    // A masked-number row with sort number 3 and no sign-in number still counts as numbered. The
    // copy for subject 2, C1 shows that another subject's row is left alone.
    masked.idCardNum = QStringLiteral("110101******011234");
    masked.sortSequence = 3;
    masked.signInSequence = 0;
    const int maskedId = desktest::addCandidate(db(), masked);
    desktest::Candidate otherSubject = masked;
    otherSubject.testSub = 2;
    otherSubject.carType = QStringLiteral("C1");
    const int otherId = desktest::addCandidate(db(), otherSubject);

    QueueClearFlow flow(db(), kOperator);
    // With the masked row called, the clear is refused even though it starts from the other row,
    // and nothing is audited.
    db().exec(QStringLiteral("update student_info set CanVerify=1 where id=:i"), {{QStringLiteral("i"), maskedId}});
    EXPECT_EQ(flow.clean(id, kPc), (desk::ClearOutcome{false, QueueClearFlow::calledText()}));
    EXPECT_EQ(audits(), 0);

    db().exec(QStringLiteral("update student_info set CanVerify=0 where id=:i"), {{QStringLiteral("i"), maskedId}});
    EXPECT_EQ(flow.clean(id, kPc), (desk::ClearOutcome{true, {}}));
    // Both rows of the subject end at 0, the subject-2 row keeps 3, and one audit row is written
    // per cleared row.
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(concat(id, ':', SortSequence) order by id) from student_info"))
                  .toString(),
              QStringLiteral("%1:0,%2:0,%3:3").arg(id).arg(maskedId).arg(otherId))
        << "the other subject's row stays";
    EXPECT_EQ(audits(), 2);
}

// Cleared from a row booked under the masked number, whose kiosk read gave the
// full number, the clear reaches his full-number row as well.
TEST_F(QueueClearFlowTest, ClearFromAMaskedRowReachesHisFullNumberRow)
{
    const int id = addNumbered();
    desktest::Candidate masked;
    masked.idCardNum = QStringLiteral("110101******011234");
    masked.sortSequence = 3;
    // The masked row's read number is then set to the default candidate's number, the one
    // addNumbered's row was booked under.
    const int maskedId = desktest::addCandidate(db(), masked);
    db().exec(QStringLiteral("update student_info set IDCardNumEX=:n where id=:i"),
              {{QStringLiteral("n"), desktest::Candidate().idCardNum}, {QStringLiteral("i"), maskedId}});

    EXPECT_EQ(QueueClearFlow(db(), kOperator).clean(maskedId, kPc), (desk::ClearOutcome{true, {}}));
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where SortSequence>0 or SignInSequence>0")), 0)
        << "row " << id << " stays numbered";
    EXPECT_EQ(audits(), 2);
}

} // namespace
