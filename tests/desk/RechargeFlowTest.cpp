/*
 * Tests the desk's staff recharge code: money parsing and display, recharging that raises a staff
 * balance and writes a record, the balance list and report with their total rows, two desks
 * recharging at once, and the deduct price setting. Money holds ten-thousandths of a unit, while
 * the balance column holds whole units.
 */
#include "DeskTestSupport.h"
#include "RechargeFlow.h"
#include "TestDb.h"

#include <barrier>
#include <future>

#include <gtest/gtest.h>

namespace {
using desk::Money;
using desk::RechargeFlow;
using desktest::intOf;

TEST(MoneyTest, ParseAndShow)
{
    // Money counts ten-thousandths, so "50" is 500000 and "0.0001" is 1. Five decimal places and a
    // sixteen-digit amount are both rejected.
    EXPECT_EQ(desk::parseMoney(QStringLiteral("50")), Money(500000));
    EXPECT_EQ(desk::parseMoney(QStringLiteral(" 0.0001 ")), Money(1));
    EXPECT_EQ(desk::parseMoney(QStringLiteral("12.5")), Money(125000));
    EXPECT_FALSE(desk::parseMoney(QStringLiteral("")));
    EXPECT_FALSE(desk::parseMoney(QStringLiteral("1.23456")));
    EXPECT_FALSE(desk::parseMoney(QStringLiteral("1234567890123456"))) << "past the column's range";
    EXPECT_EQ(desk::moneyText(700000), QStringLiteral("70.00"));
    // moneyText rounds to two decimals: 125050 is 12.5050, shown as 12.51.
    EXPECT_EQ(desk::moneyText(125050), QStringLiteral("12.51"));
}

class RechargeFlowTest : public vmtest::DbTest {
protected:
    // The card number is the same for every staff member, and the id number copies the name.
    // LAST_INSERT_ID is read on the same connection that inserted the row.
    int addStaff(const QString &name, int isDel = 0)
    {
        db().exec(QStringLiteral("insert into employee set `Name`=:n, IDCardNum=:n, ICCardNum='C1', IsDel=:d"),
                  {{QStringLiteral("n"), name}, {QStringLiteral("d"), isDel}});
        return intOf(db(), QStringLiteral("SELECT LAST_INSERT_ID()"));
    }
    // Looks up the name in the unfiltered list and returns a default row when the name is missing.
    desk::BalanceRow rowOf(RechargeFlow &flow, const QString &name)
    {
        for (const desk::BalanceRow &r : flow.QueryBalances({}))
            if (r.Name == name)
                return r;
        return {};
    }
    // The operator's id and name are what each recharge record stores as UserID and TrueName.
    desk::Operator m_op{QStringLiteral("7"), QStringLiteral("op"), QStringLiteral("操作员")};
};

TEST_F(RechargeFlowTest, RechargesRaiseTheBalanceWithARecordAndTheListsSum)
{
    addStaff(QStringLiteral("甲"));
    addStaff(QStringLiteral("乙"));
    addStaff(QStringLiteral("停"), 1);
    RechargeFlow flow(db(), m_op);
    EXPECT_TRUE(flow.recharge(rowOf(flow, QStringLiteral("甲")), 500000).isEmpty());
    EXPECT_TRUE(flow.recharge(rowOf(flow, QStringLiteral("甲")), 200000).isEmpty());
    const desk::BalanceRow a = rowOf(flow, QStringLiteral("甲"));
    EXPECT_EQ(a.Balance, 700000);
    EXPECT_EQ(a.ChargeTotal, 700000);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from employee_recharge_rec where EmployeeID=:i and aType=0 and "
                                         "UserID=7 and TrueName='操作员'"),
                    {{QStringLiteral("i"), a.id}}),
              2);

    const QList<desk::BalanceRow> list = flow.QueryBalances({});
    // The disabled staff member is left out, and the list ends with a total row that sums the
    // balances.
    ASSERT_EQ(list.size(), 3) << "two enabled staff and the total";
    EXPECT_TRUE(list.last().total);
    EXPECT_EQ(list.last().Name, QStringLiteral("合计"));
    EXPECT_EQ(list.last().Balance, 700000) << "staff without a balance row count as 0";
    EXPECT_EQ(flow.QueryBalances(QStringLiteral("乙")).last().Balance, 0);
    // A filter that matches nobody gives an empty list with no total row.
    EXPECT_TRUE(flow.QueryBalances(QStringLiteral("无此人")).isEmpty());
    EXPECT_FALSE(flow.recharge(list.last(), 100).isEmpty()) << "the total row belongs to nobody";

    const QDate today = QDate::currentDate();
    // Two recharge records plus the report's total row make three rows. Type 2 finds nothing, and
    // a start date after the end date gives no rows.
    const QList<desk::RechargeRecord> rep = flow.QueryRechargeReport(today, today, 0, {});
    ASSERT_EQ(rep.size(), 3);
    EXPECT_EQ(rep[0].TypeStr, QStringLiteral("充值"));
    EXPECT_EQ(rep.last().Amount, 700000);
    EXPECT_TRUE(flow.QueryRechargeReport(today, today, 2, {}).isEmpty()) << "no consumption recorded";
    EXPECT_TRUE(flow.QueryRechargeReport(today.addDays(1), today, 0, {}).isEmpty());
}

TEST_F(RechargeFlowTest, TwoDesksMakingTheFirstRechargeAtOnceBothCount)
{
    constexpr int kStaff = 5;
    QList<desk::BalanceRow> rows;
    for (int i = 0; i < kStaff; ++i) {
        desk::BalanceRow r;
        r.id = addStaff(QStringLiteral("员工%1").arg(i));
        rows << r;
    }
    // The barrier makes both desks recharge the same staff member at the same moment. For each of
    // the five staff, both threads make a first recharge when no balance row exists yet.
    std::barrier sync(2);
    auto desk = [&](int n) {
        auto conn = connect(QStringLiteral("desk%1").arg(n));
        RechargeFlow flow(*conn, m_op);
        QStringList failures;
        for (const desk::BalanceRow &r : rows) {
            sync.arrive_and_wait();
            const QString m = flow.recharge(r, 100000);
            if (!m.isEmpty())
                failures << m;
        }
        return failures;
    };
    auto a = std::async(std::launch::async, desk, 1);
    auto b = std::async(std::launch::async, desk, 2);
    EXPECT_TRUE(a.get().isEmpty());
    EXPECT_TRUE(b.get().isEmpty());
    // Two recharges of 100000 (10.00) each must end in one row holding 20 in whole units.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from employee_balance where Balance=20")), kStaff)
        << "each first recharge of two desks lands in one balance row";
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from employee_recharge_rec")), 2 * kStaff);
}

TEST_F(RechargeFlowTest, DeductPriceWrittenOnlyWhenChanged)
{
    RechargeFlow flow(db(), m_op);
    EXPECT_EQ(flow.deductPrice(), 0);
    bool changed = true;
    // Writing the current value back reports changed as false.
    EXPECT_TRUE(flow.setDeductPrice(0, 0, &changed).isEmpty());
    EXPECT_FALSE(changed);
    db().exec(QStringLiteral("delete from baseinfo_set"));
    EXPECT_TRUE(flow.setDeductPrice(0, 25000, &changed).isEmpty());
    EXPECT_TRUE(changed);
    // After baseinfo_set is emptied, setting the price inserts a fresh row, and that row's
    // QueueType comes out as 1.
    EXPECT_EQ(intOf(db(), QStringLiteral("select QueueType from baseinfo_set")), 1) << "a missing row is inserted";
    EXPECT_EQ(flow.deductPrice(), 25000);
}

} // namespace
