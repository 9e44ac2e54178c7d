/*
 * Chooses exam slots the desk can call, using baseinfo_kscc and today's student_info rows.
 */
#include "CallableSlot.h"

#include <QSqlQuery>

namespace sorting {
namespace {
const QString kIsListed = QStringLiteral("select KSCC from baseinfo_kscc where KSCC=:aKSCC and KSCC>0");
// The order in which the desk lists them.
const QString kFirstListed = QStringLiteral("select KSCC from baseinfo_kscc where KSCC>0 order by KSCC limit 1");
const QString kMaxSlot = QStringLiteral(
    "select Max(KSCC) as KSCC from student_info where TestDate=CURRENT_DATE and TestSub in (1,4) order by TestSub "
    "desc limit 1");
} // namespace

bool isCallableSlot(vm::DbConnection &conn, int slot)
{
    // A slot of 0 or less is refused before any query runs.
    return slot > 0 && conn.exec(kIsListed, {{QStringLiteral("aKSCC"), slot}}).next();
}

int callableSlot(vm::DbConnection &conn, std::initializer_list<int> preferred)
{
    for (const int slot : preferred) {
        if (isCallableSlot(conn, slot))
            return slot;
    }
    QSqlQuery q = conn.exec(kFirstListed);
    if (q.next())
        return q.value(0).toInt();
    // Reached only when no slot is listed at all; with an empty list the result is 0.
    return preferred.size() > 0 ? *preferred.begin() : 0;
}

int highestSubject14Slot(vm::DbConnection &conn)
{
    const QVariant max = conn.scalar(kMaxSlot);
    // Max over no rows comes back as NULL, which gives 0.
    return max.isNull() ? 0 : max.toInt();
}

int slotForNewRow(vm::DbConnection &conn, int ownSlot)
{
    return callableSlot(conn, {highestSubject14Slot(conn), ownSlot});
}

} // namespace sorting
