/*
 * Exercises two read-only queries on a test database. PassRecFlow.query lists employee passes for
 * a date range with an optional name or ID filter. OpInfoFlow.query lists priority candidates
 * verified within a range.
 */
#include "DeskTestSupport.h"
#include "PassRecFlow.h"
#include "TestDb.h"

#include <gtest/gtest.h>

namespace {
using desk::OpInfoFlow;
using desk::PassRecFlow;
using desktest::intOf;

class PassRecFlowTest : public vmtest::DbTest {
protected:
    // Inserts an employee whose IDCardNum is "ID" followed by the name, and returns its id from
    // LAST_INSERT_ID on the same connection.
    int staff(const QString &name, int isDel = 0)
    {
        db().exec(QStringLiteral("insert into employee set `Name`=:n, IDCardNum=concat('ID', :n), IsDel=:d"),
                  {{QStringLiteral("n"), name}, {QStringLiteral("d"), isDel}});
        return intOf(db(), QStringLiteral("SELECT LAST_INSERT_ID()"));
    }
    void pass(int id, const QString &when)
    {
        db().exec(QStringLiteral("insert into employee_pass_rec set EmployeeID=:i, EnterTime=:t"),
                  {{QStringLiteral("i"), id}, {QStringLiteral("t"), when}});
    }
};

TEST_F(PassRecFlowTest, WholeDaysEveryPassAndOnlyExistingStaff)
{
    const int a = staff(QStringLiteral("甲"));
    const int b = staff(QStringLiteral("乙"), 1);
    pass(a, QStringLiteral("2026-03-01 00:00:00"));
    pass(a, QStringLiteral("2026-03-01 23:59:59"));
    pass(b, QStringLiteral("2026-03-01 12:00:00"));
    pass(a, QStringLiteral("2026-03-02 00:00:00"));
    // A pass for employee 999, who has no employee row, must not be listed.
    pass(999, QStringLiteral("2026-03-01 12:00:00"));
    PassRecFlow flow(db());
    const QDate d(2026, 3, 1);
    // The filter given here is the prompt text itself, and it acts as no filter: all three passes
    // of the day come back.
    const QList<desk::PassRow> rows = flow.query(d, d, QStringLiteral("请输入姓名或身份证号"));
    ASSERT_EQ(rows.size(), 3) << "the day whole, disabled staff too, no orphan passes";
    EXPECT_EQ(rows[2].Name, QStringLiteral("乙")) << "ordered by name";
    EXPECT_EQ(flow.query(d, d, QStringLiteral("ID甲")).size(), 2);
    // A start after the end gives nothing; the two-day range adds the next midnight pass, for 4.
    EXPECT_TRUE(flow.query(d.addDays(1), d, {}).isEmpty());
    EXPECT_EQ(flow.query(d, d.addDays(1), {}).size(), 4);
}

TEST_F(PassRecFlowTest, PriorityCandidatesVerifiedInTheRange)
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    desktest::Candidate c;
    c.name = QStringLiteral("优先");
    const int verified = desktest::addCandidate(db(), c);
    c.name = QStringLiteral("未验证");
    desktest::addCandidate(db(), c);
    // Both candidates are marked priority, but only the one given HasVerify and a VerifyTime
    // inside the range is expected in the list.
    db().exec(QStringLiteral("update student_info set IsPriority=1, SortSequence=3, SignInSequence=3"));
    db().exec(QStringLiteral("update student_info set HasVerify=1, VerifyTime=:t where id=:i"),
              {{QStringLiteral("t"), today + QStringLiteral(" 10:00:00")}, {QStringLiteral("i"), verified}});
    OpInfoFlow flow(db());
    const QDate d = QDate::currentDate();
    const QList<desk::PriorityRow> rows = flow.query(d.addDays(-30), d);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Name, QStringLiteral("优先"));
    EXPECT_EQ(rows[0].Sub, QStringLiteral("理论考试"));
    EXPECT_EQ(rows[0].VerifyTime, today + QStringLiteral(" 10:00:00"));
    EXPECT_TRUE(flow.query(d, d.addDays(-1)).isEmpty());
}

} // namespace
