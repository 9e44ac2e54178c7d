#include "KsccFlow.h"

#include <algorithm>

namespace desk {
namespace {
const QString kLoad = QStringLiteral("select * from baseinfo_kscc");
const QString kSlots = QStringLiteral("select * from baseinfo_kscc order by KSCC");
// The new row takes its Id from the table: a slot number as Id could meet the
// Id of a row an earlier save wrote.
const QString kAdd = QStringLiteral(
    "insert into `baseinfo_kscc` set CCName=:CCName, KSCC=:KSCC, BTime=:BTime, ETime=:ETime");
const QString kRemove = QStringLiteral("delete from `baseinfo_kscc` where Id=:aID");
// Every row and the gaps between them: no desk adds or deletes a slot while
// a save compares the table with its list.
const QString kLockAll = QStringLiteral("select * from baseinfo_kscc order by Id FOR UPDATE");
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

KsccRow rowOf(const QSqlQuery &q)
{
    return {q.value(QStringLiteral("Id")).toInt(), q.value(QStringLiteral("CCName")).toString(),
            q.value(QStringLiteral("KSCC")).toInt(), q.value(QStringLiteral("BTime")).toString(),
            q.value(QStringLiteral("ETime")).toString()};
}
} // namespace

KsccFlow::KsccFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

QList<KsccRow> KsccFlow::LoadSessions()
{
    QList<KsccRow> rows;
    QSqlQuery q = m_conn.exec(kLoad);
    while (q.next())
        rows.append(rowOf(q));
    return rows;
}

QList<SlotChoice> KsccFlow::slotChoices(vm::DbConnection &conn)
{
    QList<SlotChoice> out;
    QSqlQuery q = conn.exec(kSlots);
    while (q.next()) {
        const QString kscc = q.value(QStringLiteral("KSCC")).toString();
        out.append(
            {q.value(QStringLiteral("CCName")).toString() + QLatin1Char('(') + kscc + QLatin1Char(')'), kscc.toInt()});
    }
    return out;
}

QString KsccFlow::checkAdd(const QList<KsccRow> &listed, const QString &name, int number)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QStringLiteral("场次名称不能为空！");
    for (const KsccRow &r : listed) {
        if (r.CCName.compare(n, Qt::CaseInsensitive) == 0)
            return QStringLiteral("场次名称重复！");
    }
    if (number < 1)
        return QStringLiteral("场次名序号必须大于0！");
    for (const KsccRow &r : listed) {
        if (r.KSCC == number)
            return QStringLiteral("场次序号重复！");
    }
    return {};
}

KsccRow KsccFlow::add(const QString &name, int number, const QTime &begin, const QTime &end)
{
    KsccRow r{0, name.trimmed(), number, begin.toString(kTimeFormat), end.toString(kTimeFormat)};
    m_conn.exec(kAdd, {{QStringLiteral("CCName"), r.CCName},
                       {QStringLiteral("KSCC"), r.KSCC},
                       {QStringLiteral("BTime"), r.BTime},
                       {QStringLiteral("ETime"), r.ETime}});
    r.Id = m_conn.scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    return r;
}

void KsccFlow::remove(int id) { m_conn.exec(kRemove, {{QStringLiteral("aID"), id}}); }

KsccSave KsccFlow::save(const QList<KsccRow> &rows)
{
    if (rows.isEmpty())
        return KsccSave::Nothing;
    // Adding and deleting have written this desk's changes already. Writing
    // the list afresh would drop a slot another desk added since this one read
    // the table, and bring back one it deleted; the save only confirms that
    // the table is what this desk shows.
    try {
        vm::Transaction tx(m_conn);
        QList<KsccRow> stored;
        QSqlQuery q = m_conn.exec(kLockAll);
        while (q.next())
            stored.append(rowOf(q));
        q.finish();
        QList<KsccRow> listed = rows;
        std::sort(listed.begin(), listed.end(), [](const KsccRow &a, const KsccRow &b) { return a.Id < b.Id; });
        if (stored != listed)
            return KsccSave::Changed;
        tx.commit();
    } catch (const vm::DbError &) {
        return KsccSave::Failed;
    }
    return KsccSave::Saved;
}

QString KsccFlow::changedText() { return QStringLiteral("考试场次已被其他终端修改，已重新读取，请核对！"); }

} // namespace desk
