/*
 * Chooses the exam slot a row gets. listedSlots reads the slots the desk offers and callableSlot
 * picks a preferred one among them. slotForNewRow prefers today's highest subject-1/4 slot, then
 * the candidate's own.
 */
#include "CallableSlot.h"

#include <QSqlQuery>

namespace vm {
namespace {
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

int callableSlot(const QList<int> &listed, std::initializer_list<int> preferred)
{
    for (const int slot : preferred) {
        // Non-positive preferences are skipped. With listed {2,3} and preferred {0,5} the result
        // is 2, the first listed; with nothing listed it is 0.
        if (slot > 0 && listed.contains(slot))
            return slot;
    }
    if (!listed.isEmpty())
        return listed.first();
    return preferred.size() > 0 ? *preferred.begin() : 0;
}

int callableSlot(DbConnection &conn, std::initializer_list<int> preferred)
{
    return callableSlot(listedSlots(conn), preferred);
}

int highestSubject14Slot(DbConnection &conn)
{
    const QVariant max = conn.scalar(kMaxSlot);
    // Max over no matching rows yields NULL, which becomes 0 and so is skipped by callableSlot.
    return max.isNull() ? 0 : max.toInt();
}

int slotForNewRow(DbConnection &conn, int ownSlot)
{
    return callableSlot(conn, {highestSubject14Slot(conn), ownSlot});
}

} // namespace vm
