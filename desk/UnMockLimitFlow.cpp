/*
 * Lists, loads and saves the quotas in sort_unmock_limit, one per subject, day, car type and car
 * model. QueryLimits narrows a date-range select with narrowMockList. save checks the entry, then
 * either edits MaxNo of an existing quota under a row lock inside a transaction, or adds a new
 * quota after a test for one with the same key. SortNo is only read here.
 */
#include "UnMockLimitFlow.h"

#include "MockFlow.h"

namespace desk {
namespace {
// Both ends of the date range are inclusive. CarTypeStr gains a suffix when CarModel is not 0.
const QString kList = QStringLiteral(
    "select *, (case when TestSub=1 then \"理论考试\" when TestSub=2 then \"科目二\" when TestSub=3 then \"科目三\" "
    "when TestSub=4 then \"安全文明考试\" end) as Sub, if(CarModel=0, CarType, concat(CarType, \"(新)\")) as "
    "CarTypeStr from sort_unmock_limit where TestDate>=:aBDate and TestDate<=:aEDate");
const QString kLoad = QStringLiteral("select * from sort_unmock_limit where id=:aID");
// Holds the row against the kiosks until the edit commits or the transaction ends.
const QString kLockEdited = QStringLiteral("select MaxNo, SortNo from sort_unmock_limit where id=:aID FOR UPDATE");
// The quota never falls below the numbers already given, whatever a kiosk did
// since the list was read.
const QString kEdit = QStringLiteral(
    "update sort_unmock_limit set MaxNo=:aMaxNo where id=:aID and MaxNo>=SortNo and SortNo<=:aMaxNo");
// The four key columns of a quota; the row's contents are not used, only whether one exists.
const QString kSame = QStringLiteral(
    "select * from sort_unmock_limit where TestSub=:TestSub and TestDate=:TestDate and CarType=:CarType and "
    "CarModel=:CarModel limit 1");
const QString kAdd = QStringLiteral(
    "insert into sort_unmock_limit set TestSub=:TestSub, MaxNo=:aMaxNo, TestDate=:TestDate, CarType=:CarType, "
    "CarModel=:CarModel");
const QString kUnit = QStringLiteral("UnitUnMockLimitAdd");

} // namespace

UnMockLimitFlow::UnMockLimitFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

QList<LimitRow> UnMockLimitFlow::QueryLimits(const LimitFilter &f)
{
    QString sql = kList;
    const vm::SqlParams p = narrowMockList(sql, f.from, f.to, f.testSub, f.carType);
    QList<LimitRow> rows;
    QSqlQuery q = m_conn.exec(sql, p);
    while (q.next()) {
        auto v = [&q](const char *name) { return q.value(QString::fromLatin1(name)); };
        // Initialises LimitRow in member order: id, TestDate, Sub, CarTypeStr, MaxNo, SortNo.
        rows.append({v("id").toInt(), dateText(v("TestDate")), v("Sub").toString(), v("CarTypeStr").toString(),
                     v("MaxNo").toInt(), v("SortNo").toInt()});
    }
    return rows;
}

std::optional<LimitEntry> UnMockLimitFlow::load(int id)
{
    QSqlQuery q = m_conn.exec(kLoad, {{QStringLiteral("aID"), id}});
    if (!q.next())
        return std::nullopt;
    auto v = [&q](const char *name) { return q.value(QString::fromLatin1(name)); };
    // Any positive CarModel becomes 1, so the entry's car model is always 0 or 1.
    return LimitEntry{v("TestSub").toInt(), v("TestDate").toDate(), v("CarType").toString(),
                      v("CarModel").toInt() > 0 ? 1 : 0, v("MaxNo").toInt()};
}

QString UnMockLimitFlow::save(const QString &editingId, const LimitEntry &e)
{
    // Only subjects 2 and 3 can get a quota.
    if (e.testSub != 2 && e.testSub != 3)
        return QStringLiteral("请选择考试科目！");
    if (e.carType.isEmpty())
        return QStringLiteral("请选择考试车型！");
    if (e.maxNo <= 0)
        return QStringLiteral("限制人数必须大于0！");
    try {
        // A non-empty editingId edits. One that is not a number converts to 0, finds no row and is
        // reported as gone.
        if (!editingId.isEmpty()) {
            // Read under the kiosks' lock, so that a refusal names the numbers
            // that stopped the update.
            vm::Transaction tx(m_conn);
            QSqlQuery q = m_conn.exec(kLockEdited, {{QStringLiteral("aID"), editingId.toInt()}});
            if (!q.next())
                return QStringLiteral("保存失败！该设置已不存在！");
            const int maxNo = q.value(0).toInt();
            const int sortNo = q.value(1).toInt();
            // Frees the result set before the update runs on the same connection.
            q.finish();
            // With 12 numbers already given, a new limit of 10 is refused, naming the 12.
            if (sortNo > e.maxNo)
                return QStringLiteral("保存失败！限制人数不能小于已排号人数(") + QString::number(sortNo)
                       + QStringLiteral(")！");
            // A quota already overrun, for example old 10 with 12 given, cannot be edited even to
            // 15.
            if (sortNo > maxNo)
                return QStringLiteral("保存失败！已排号人数(") + QString::number(sortNo)
                       + QStringLiteral(")已超过原限制人数，不能修改！");
            // The update's where clause repeats both checks, so it cannot lower MaxNo below
            // SortNo.
            m_conn.exec(kEdit, {{QStringLiteral("aMaxNo"), e.maxNo}, {QStringLiteral("aID"), editingId.toInt()}});
            tx.commit();
            return {};
        }
        // The same key is used for the duplicate test and, with aMaxNo added, for the insert.
        const vm::SqlParams key{{QStringLiteral("TestSub"), e.testSub},
                                {QStringLiteral("TestDate"), dayText(e.day)},
                                {QStringLiteral("CarType"), e.carType},
                                {QStringLiteral("CarModel"), e.carModel}};
        // This test runs outside any transaction; a row added by another desk in the meantime is
        // caught through the duplicate-key error below.
        if (m_conn.exec(kSame, key).next())
            return QStringLiteral("系统已存在相同的设置！");
        vm::SqlParams p = key;
        p << qMakePair(QStringLiteral("aMaxNo"), QVariant(e.maxNo));
        m_conn.exec(kAdd, p);
    } catch (const vm::DbError &err) {
        // Another desk added the same quota since the test above: the group's
        // unique key refused the second row.
        if (err.isDuplicateKey() && editingId.isEmpty())
            return QStringLiteral("系统已存在相同的设置！");
        // Every other failure, including any failed edit, is logged and reported as a failed save.
        logFailure(kUnit, QStringLiteral("程序异常："), err.message());
        return QStringLiteral("保存失败！");
    }
    return {};
}

} // namespace desk
