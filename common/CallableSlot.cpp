#include "CallableSlot.h"

#include <QSqlQuery>

namespace vm {
namespace {
const QString kIsListed = QStringLiteral("select KSCC from baseinfo_kscc where KSCC=:aKSCC and KSCC>0");
// The order in which the desk lists them.
const QString kListed = QStringLiteral("select KSCC from baseinfo_kscc where KSCC>0 order by KSCC");
const QString kMaxSlot = QStringLiteral(
    "select Max(KSCC) as KSCC from student_info where TestDate=CURRENT_DATE and TestSub in (1,4) order by TestSub "
    "desc limit 1");
} // namespace

QList<int> listedSlots(DbConnection &conn)
{
    QList<int> slotList;
    QSqlQuery q = conn.exec(kListed);
    while (q.next())
        slotList << q.value(0).toInt();
    return slotList;
}

bool isCallableSlot(DbConnection &conn, int slot)
{
    return slot > 0 && conn.exec(kIsListed, {{QStringLiteral("aKSCC"), slot}}).next();
}

int callableSlot(DbConnection &conn, std::initializer_list<int> preferred)
{
    for (const int slot : preferred) {
        if (isCallableSlot(conn, slot))
            return slot;
    }
    const QList<int> listed = listedSlots(conn);
    if (!listed.isEmpty())
        return listed.first();
    return preferred.size() > 0 ? *preferred.begin() : 0;
}

int highestSubject14Slot(DbConnection &conn)
{
    const QVariant max = conn.scalar(kMaxSlot);
    return max.isNull() ? 0 : max.toInt();
}

int slotForNewRow(DbConnection &conn, int ownSlot)
{
    return callableSlot(conn, {highestSubject14Slot(conn), ownSlot});
}

} // namespace vm
