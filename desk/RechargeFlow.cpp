/*
 * Staff-card money is handled here as integer ten-thousandths: parseMoney reads typed or stored
 * text into that count, decimalText turns it back into exact decimal text for binding, and
 * moneyText rounds it to two decimals for the lists. Both list queries read their rows, add each
 * amount into a total row, and append that total only when at least one row came back. A recharge
 * runs in one transaction that locks the employee row first, then either creates the balance row
 * with its first record or locks and raises the existing balance beside a new record. The
 * deduction price lives in baseinfo_set, and its row is inserted when none exists.
 */
#include "RechargeFlow.h"

#include <QRegularExpression>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitRechargeMgr");

// The left join keeps staff who have no balance row; their Balance columns come back null, and
// moneyOf reads null as 0. The constant aType makes the later "order by aType" order by Name
// alone.
const QString kBalances = QStringLiteral(
    "select a.*, b.Balance, b.ChargeTotal, b.ConsumeTotal, cast(0 as unsigned) as aType from employee a left join "
    "employee_balance b on b.EmployeeID=a.id where a.IsDel=0");
// One bound term, used twice, matches any name or ID card number that contains it.
const QString kBalanceSearch = QStringLiteral(
    " and (a.`Name` like concat (\"%\", :aStr, \"%\") or a.`IDCardNum` like concat (\"%\", :aStr, \"%\"))");
// The record's own aType stays in a.*; the total row is appended after the
// rows, so the list is ordered by time alone.
const QString kReport = QStringLiteral(
    "select a.*, if(a.aType=1, \"消费\", \"充值\") as TypeStr, b.Name, b.IDCardNum, b.ICCardNo, b.ICCardNum from "
    "employee_recharge_rec a, employee b where a.InsTime>=:aBDate and a.InsTime<:aEDate and b.id=a.EmployeeID");
// Filters on the employee columns (b), since the record table is aliased a in kReport.
const QString kReportSearch = QStringLiteral(
    " and (b.`Name` like concat (\"%\", :aStr, \"%\") or b.`IDCardNum` like concat (\"%\", :aStr, \"%\"))");

// The staff row is locked first: two desks making the first recharge of one
// person at once then wait for each other instead of colliding.
const QString kLockEmployee = QStringLiteral("select id from employee where id=:aID FOR UPDATE");
// Read only after kLockEmployee holds the employee row, so a second desk's first recharge waits
// and then finds the row the first desk created.
const QString kBalanceId = QStringLiteral("select id from employee_balance where EmployeeID=:aID");
// Both statements run in one exec: the new balance row starts with Balance and ChargeTotal equal
// to the amount, and the matching record is written alongside it.
const QString kFirst = QStringLiteral(
    "insert into employee_balance set EmployeeID=:aEmployeeID, Balance=:aAmount, ChargeTotal=:aAmount; insert into "
    "employee_recharge_rec set EmployeeID=:aEmployeeID, ICCardNum=:aICCardNum, Amount=:aAmount, UserID=:aUserID, "
    "TrueName=:aTrueName;");
// Locks the existing balance row so concurrent raises of one person run one after another.
const QString kLockBalance = QStringLiteral("select * from employee_balance where id=:aID FOR UPDATE");
// The amount is added in SQL to the stored values, so the Balance a desk read earlier in its list
// is never written back.
const QString kRaise = QStringLiteral(
    "update employee_balance set Balance=Balance+:aAmount, ChargeTotal=ChargeTotal+:aAmount where id=:aID; insert "
    "into employee_recharge_rec set EmployeeID=:aEmployeeID, ICCardNum=:aICCardNum, Amount=:aAmount, "
    "UserID=:aUserID, TrueName=:aTrueName;");

// Reads only the first row; setDeductPrice runs the same query to test whether any row exists.
const QString kPrice = QStringLiteral("select DeductPrice from baseinfo_set limit 1");
// Used only when baseinfo_set has no row, so the new row also gets QueueType 1.
const QString kInsertPrice = QStringLiteral("insert into baseinfo_set set QueueType=1, DeductPrice=:aAmount");
// Has no where clause, so it sets the price on every row.
const QString kUpdatePrice = QStringLiteral("update baseinfo_set set DeductPrice=:aAmount");

// decimal(19,4): fifteen digits before the point.
constexpr int kMaxWholeDigits = 15;

// The exact decimal text of an amount, bound as such so nothing is lost.
QString decimalText(Money m)
{
    // The sign is handled on its own so the division and remainder work on a non-negative value:
    // -12345 gives "-1.2345", and 50 gives "0.0050".
    const QString sign = m < 0 ? QStringLiteral("-") : QString();
    const qint64 a = m < 0 ? -m : m;
    return sign + QString::number(a / 10000) + QLatin1Char('.') + QStringLiteral("%1").arg(a % 10000, 4, 10, QLatin1Char('0'));
}

// Null, as for staff without a balance row, and text that does not parse both count as 0.
Money moneyOf(const QVariant &v) { return v.isNull() ? 0 : parseMoney(v.toString()).value_or(0); }
} // namespace

std::optional<Money> parseMoney(const QString &text)
{
    // Accepts an optional minus, 1 to 15 whole digits and an optional point followed by up to four
    // digits. "50." matches with an empty fraction.
    static const QRegularExpression re(QStringLiteral("^(-?)(\\d{1,%1})(?:\\.(\\d{0,4}))?$").arg(kMaxWholeDigits));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 whole = m.captured(2).toLongLong();
    // Pads the fraction on the right, so "50.5" gives 50 * 10000 + 5000 = 505000. A missing
    // fraction pads to "0000".
    const qint64 frac = m.captured(3).leftJustified(4, QLatin1Char('0')).toLongLong();
    const Money v = whole * 10000 + frac;
    return m.captured(1).isEmpty() ? v : -v;
}

QString moneyText(Money m)
{
    const bool neg = m < 0;
    const qint64 a = neg ? -m : m;
    // Rounds half away from zero on the absolute value: 12345 (1.2345) becomes 123 cents ("1.23"),
    // 12350 becomes 124 ("1.24"), and -12350 becomes "-1.24".
    const qint64 cents = (a + 50) / 100;   // halves up, away from zero
    return (neg ? QStringLiteral("-") : QString()) + QString::number(cents / 100) + QLatin1Char('.')
           + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

RechargeFlow::RechargeFlow(vm::DbConnection &conn, Operator op)
    : m_conn(conn)
    , m_op(std::move(op))
{
}

QList<BalanceRow> RechargeFlow::QueryBalances(const QString &search)
{
    QString sql = kBalances;
    vm::SqlParams p;
    const QString s = searchTerm(search, kStaffSearchHint);
    // When searchTerm gives empty text, no filter is added and no parameter is bound.
    if (!s.isEmpty()) {
        sql += kBalanceSearch;
        p << qMakePair(QStringLiteral("aStr"), QVariant(s));
    }
    QList<BalanceRow> rows;
    BalanceRow sum;
    // The total row keeps id 0, which recharge refuses.
    sum.total = true;
    sum.Name = QStringLiteral("合计");
    QSqlQuery q = m_conn.exec(sql + QStringLiteral(" order by aType, `Name`"), p);
    while (q.next()) {
        auto v = [&q](const char *name) { return q.value(QString::fromLatin1(name)); };
        BalanceRow r;
        r.id = v("id").toInt();
        r.Name = v("Name").toString();
        r.IDCardNum = v("IDCardNum").toString();
        r.ICCardNo = v("ICCardNo").toString();
        r.ICCardNum = v("ICCardNum").toString();
        r.Balance = moneyOf(v("Balance"));
        r.ChargeTotal = moneyOf(v("ChargeTotal"));
        r.ConsumeTotal = moneyOf(v("ConsumeTotal"));
        sum.Balance += r.Balance;
        sum.ChargeTotal += r.ChargeTotal;
        sum.ConsumeTotal += r.ConsumeTotal;
        rows.append(r);
    }
    // An empty result stays empty instead of showing a lone total of zero.
    if (!rows.isEmpty())
        rows.append(sum);
    return rows;
}

QList<RechargeRecord> RechargeFlow::QueryRechargeReport(const QDate &from, const QDate &to, int type,
                                                        const QString &search)
{
    QString sql = kReport;
    // The end bound is the day after `to` and is exclusive, so from = to = one day covers that day
    // from midnight to midnight.
    vm::SqlParams p{{QStringLiteral("aBDate"), dayText(from)},
                    {QStringLiteral("aEDate"), dayText(to.addDays(1))}};
    // Type 1 keeps the recharges (aType 0) and type 2 the consumptions (aType 1); any other value
    // adds no filter.
    if (type == 1)
        sql += QStringLiteral(" and a.aType=0");
    else if (type == 2)
        sql += QStringLiteral(" and a.aType=1");
    const QString s = searchTerm(search, kStaffSearchHint);
    if (!s.isEmpty()) {
        sql += kReportSearch;
        p << qMakePair(QStringLiteral("aStr"), QVariant(s));
    }
    QList<RechargeRecord> rows;
    RechargeRecord sum;
    sum.total = true;
    sum.Name = QStringLiteral("合计");
    // The id breaks ties between records of the same InsTime.
    QSqlQuery q = m_conn.exec(sql + QStringLiteral(" order by a.InsTime, a.id"), p);
    while (q.next()) {
        auto v = [&q](const char *name) { return q.value(QString::fromLatin1(name)); };
        RechargeRecord r;
        r.Name = v("Name").toString();
        r.IDCardNum = v("IDCardNum").toString();
        r.ICCardNo = v("ICCardNo").toString();
        r.ICCardNum = v("ICCardNum").toString();
        r.InsTime = dateTimeText(v("InsTime"));
        r.TrueName = v("TrueName").toString();
        r.TypeStr = v("TypeStr").toString();
        r.Amount = moneyOf(v("Amount"));
        // Every listed amount is summed, whatever its type.
        sum.Amount += r.Amount;
        rows.append(r);
    }
    if (!rows.isEmpty())
        rows.append(sum);
    return rows;
}

QString RechargeFlow::recharge(const BalanceRow &row, Money amount)
{
    // Refuses without touching the database, using the same message as a database failure.
    if (row.total || row.id < 1 || amount <= 0)
        return QStringLiteral("操作失败，请重试！");
    // The amount is bound as exact decimal text, and the operator's id is converted with toInt.
    const vm::SqlParams common{{QStringLiteral("aAmount"), decimalText(amount)},
                               {QStringLiteral("aEmployeeID"), row.id},
                               {QStringLiteral("aICCardNum"), row.ICCardNum},
                               {QStringLiteral("aUserID"), m_op.CurUserID.toInt()},
                               {QStringLiteral("aTrueName"), m_op.CurTrueName}};
    try {
        vm::Transaction tx(m_conn);
        // A missing employee is thrown as a DbError, so it ends in the same log entry and message
        // as any database failure.
        if (!m_conn.exec(kLockEmployee, {{QStringLiteral("aID"), row.id}}).next())
            throw vm::DbError(QStringLiteral("no staff member with id %1").arg(row.id));
        const QVariant balanceId = m_conn.scalar(kBalanceId, {{QStringLiteral("aID"), row.id}});
        if (balanceId.isNull()) {
            // Taken when the person has no balance row yet.
            m_conn.exec(kFirst, common);
        } else {
            // The result set is finished before the next exec; the row lock stays held by the open
            // transaction.
            m_conn.exec(kLockBalance, {{QStringLiteral("aID"), balanceId.toInt()}}).finish();
            vm::SqlParams p = common;
            p << qMakePair(QStringLiteral("aID"), QVariant(balanceId.toInt()));
            m_conn.exec(kRaise, p);
        }
        // Reached only when every statement succeeded.
        tx.commit();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
        return QStringLiteral("操作失败，请重试！");
    }
    return {};
}

// An empty price, or one that does not parse, gives 0.
Money RechargeFlow::deductPrice() { return parseMoney(m_conn.scalar(kPrice).toString()).value_or(0); }

QString RechargeFlow::setDeductPrice(Money oldPrice, Money newPrice, bool *changed)
{
    // Cleared first, so `changed` is false on every early return.
    if (changed)
        *changed = false;
    // An unchanged price writes nothing and reports success.
    if (newPrice == oldPrice)
        return {};
    try {
        const bool exists = m_conn.exec(kPrice).next();
        m_conn.exec(exists ? kUpdatePrice : kInsertPrice, {{QStringLiteral("aAmount"), decimalText(newPrice)}});
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        return QStringLiteral("操作失败，请重试！");
    }
    // Set only after the write went through.
    if (changed)
        *changed = true;
    return {};
}

} // namespace desk
