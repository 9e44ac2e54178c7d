// One person's rows at the dispatch desk: a call takes one of them, a clear
// takes back every number he holds, whichever of his rows it starts from.
#include "DeskTestSupport.h"
#include "DispatchFlow.h"
#include "QueueClearFlow.h"
#include "TestDb.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using desktest::intOf;

const desk::Operator kOperator{QStringLiteral("7"), QStringLiteral("op1"), QStringLiteral("王五")};
const QString kFull = QStringLiteral("110101199001011237");
// The masked form keeps the first six and last six characters and stars the middle six.
const QString kMasked = QStringLiteral("110101******011237");
// Another person whose number masks the same way.
const QString kOtherFull = QStringLiteral("110101198507011237");

// One row to insert. idCardNum is the number it was booked under, read goes into IDCardNumEX
// (empty for none), and his marks the person the assertions follow; rows with his false are
// strangers.
struct RowSpec {
    QString idCardNum;
    QString read;   // IDCardNumEX
    QString name;
    bool his;       // one of the person's rows
};
struct PersonRowsCase {
    const char *label;
    std::vector<RowSpec> rows;   // inserted in this order
};

const QString kHim = QStringLiteral("张三");
const QString kStranger = QStringLiteral("李四");

class PersonRowsDeskTest : public vmtest::DbTest, public testing::WithParamInterface<PersonRowsCase> {
protected:
    // Every row numbered and signed in, in insertion order.
    void addRows()
    {
        // Sort and sign-in numbers are 1, 2, 3 in insertion order, so a case's row order decides
        // which row is first in the queue.
        int seq = 0;
        for (const RowSpec &r : GetParam().rows) {
            desktest::Candidate c;
            c.name = r.name;
            c.idCardNum = r.idCardNum;
            c.sortSequence = ++seq;
            c.signInSequence = seq;
            const int id = desktest::addCandidate(db(), c);
            // The read number is written by a separate update keyed by the new id.
            db().exec(QStringLiteral("update student_info set IDCardNumEX=:n where id=:i"),
                      {{QStringLiteral("n"), r.read}, {QStringLiteral("i"), id}});
            m_ids.push_back(id);
        }
    }
    // Returns a column's values comma-joined in id order, used only in failure messages.
    QString column(const QString &name)
    {
        return db().scalar(QStringLiteral("select group_concat(%1 order by id) from student_info").arg(name)).toString();
    }
    // Counts his rows that meet the SQL condition with one query per row; m_ids and the case's
    // rows share an index because addRows pushes in the same order.
    int hisRowsWhere(const QString &condition)
    {
        int n = 0;
        for (size_t i = 0; i < m_ids.size(); ++i) {
            if (GetParam().rows[i].his
                && intOf(db(), QStringLiteral("select count(*) from student_info where id=:i and ") + condition,
                         {{QStringLiteral("i"), m_ids[i]}}) == 1)
                ++n;
        }
        return n;
    }
    int strangers() const
    {
        int n = 0;
        for (const RowSpec &r : GetParam().rows)
            n += r.his ? 0 : 1;
        return n;
    }

    std::vector<int> m_ids;
};

TEST_P(PersonRowsDeskTest, ACallTakesOneOfHisRows)
{
    addRows();
    desk::DispatchFlow flow(db(), kOperator);
    // Settings are read and a call record is made before the first ButtonCall.
    flow.readSettings();
    flow.createCallRec();
    desk::DispatchGroup g;
    g.testSub = 1;
    const desk::CallOutcome o = flow.ButtonCall(g, 5, 2);
    // A call is expected to take one of his rows plus each stranger's row, so called is 1 plus the
    // strangers, and exactly one of his rows ends with CanVerify 1.
    EXPECT_EQ(o.called, 1 + strangers()) << o.message.toStdString() << " CanVerify " << column("CanVerify").toStdString();
    EXPECT_EQ(hisRowsWhere(QStringLiteral("CanVerify=1")), 1) << "CanVerify " << column("CanVerify").toStdString();
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where CanVerify=1")), 1 + strangers());

    // Nobody is left to call: his other row never comes up on a later call.
    EXPECT_EQ(flow.ButtonCall(g, 5, 2).message, QStringLiteral("当前无新签到学员，请稍后重试！"));
}

TEST_P(PersonRowsDeskTest, AClearFromAnyOfHisRowsLeavesNoneNumbered)
{
    addRows();
    const desk::PcDetails pc{QStringLiteral("A000002B"), QStringLiteral("10.1.2.3"), QStringLiteral("desk-pc")};
    // The clear is tried from each of his rows in turn.
    for (size_t from = 0; from < m_ids.size(); ++from) {
        if (!GetParam().rows[from].his)
            continue;
        // Renumbers every row with its own id before each attempt, so the previous iteration's
        // clear leaves nothing behind; strangers must still be numbered afterwards.
        db().exec(QStringLiteral("update student_info set SortSequence=id, SignInSequence=id"));
        EXPECT_EQ(desk::QueueClearFlow(db(), kOperator).clean(m_ids[from], pc), (desk::ClearOutcome{true, {}}));
        EXPECT_EQ(hisRowsWhere(QStringLiteral("(SortSequence>0 or SignInSequence>0)")), 0)
            << "cleared from row " << from << ": " << column("SortSequence").toStdString();
        EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where SortSequence>0")), strangers())
            << "cleared from row " << from << ": a stranger's row was cleared";
    }
}

// The cases vary the order of his full and masked rows and which of them carries a read number.
// They also add strangers whose masked form matches his.
INSTANTIATE_TEST_SUITE_P(
    Table, PersonRowsDeskTest,
    testing::Values(
        PersonRowsCase{"FullThenMaskedOnly", {{kFull, kFull, kHim, true}, {kMasked, {}, kHim, true}}},
        PersonRowsCase{"MaskedOnlyThenFull", {{kMasked, {}, kHim, true}, {kFull, kFull, kHim, true}}},
        PersonRowsCase{"MaskedReadInFullThenFull", {{kMasked, kFull, kHim, true}, {kFull, {}, kHim, true}}},
        PersonRowsCase{"TwoMaskedOnlyAroundFull",
                       {{kMasked, kMasked, kHim, true}, {kFull, kFull, kHim, true}, {kMasked, {}, kHim, true}}},
        PersonRowsCase{"StrangerSharesTheMaskedForm",
                       {{kMasked, {}, kStranger, false}, {kMasked, {}, kHim, true}, {kFull, kFull, kHim, true}}},
        PersonRowsCase{"StrangersFullNumberMasksAlike",
                       {{kOtherFull, kOtherFull, kStranger, false}, {kMasked, {}, kHim, true}, {kFull, {}, kHim, true}}}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
