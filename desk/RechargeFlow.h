#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

#include <QDate>

#include <optional>

namespace desk {

// Money as the database keeps it: a count of ten-thousandths.
using Money = qint64;
// "50", "50.5", "0.0001"; nothing for other texts, for amounts past the
// column's range and for more than four decimals.
std::optional<Money> parseMoney(const QString &text);
// Two decimals, as the lists show money ("70.00").
QString moneyText(Money m);

struct BalanceRow {
    int id = 0;            // the staff member's id; 0 on the total row
    QString Name;
    QString IDCardNum;
    QString ICCardNo;
    QString ICCardNum;
    Money ChargeTotal = 0;
    Money ConsumeTotal = 0;
    Money Balance = 0;
    bool total = false;
};

struct RechargeRecord {
    QString Name;
    QString IDCardNum;
    QString ICCardNo;
    QString ICCardNum;
    QString InsTime;
    QString TrueName;
    QString TypeStr;       // "充值" / "消费"
    Money Amount = 0;
    bool total = false;
};

// Staff-card balances: the balance list, the recharge and consumption report,
// a recharge, and the deduction price.
class RechargeFlow {
public:
    RechargeFlow(vm::DbConnection &conn, Operator op);

    // Enabled staff with their balances, then the "合计" row; empty when no
    // staff member is listed. Throws DbError.
    QList<BalanceRow> QueryBalances(const QString &search);
    // `type` 0 "全部", 1 "充值", 2 "消费"; both days whole. Throws DbError.
    QList<RechargeRecord> QueryRechargeReport(const QDate &from, const QDate &to, int type, const QString &search);

    // Raises the staff member's balance and records the recharge, together or
    // not at all. Empty on success, else the message to show.
    QString recharge(const BalanceRow &row, Money amount);

    // The stored deduction price, 0 when empty or not a number; throws DbError.
    Money deductPrice();
    // Writes the price (nothing when it is unchanged). Empty on success or when
    // nothing changed, else the message to show; `changed` tells which.
    QString setDeductPrice(Money oldPrice, Money newPrice, bool *changed = nullptr);

private:
    vm::DbConnection &m_conn;
    Operator m_op;
};

} // namespace desk
