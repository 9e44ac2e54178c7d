#include "KsccFlow.h"

namespace desk {
namespace {
const QString kLoad = QStringLiteral("select * from baseinfo_kscc");
const QString kSlots = QStringLiteral("select * from baseinfo_kscc order by KSCC");
// The new row takes its Id from the table: a slot number as Id could meet the
// Id of a row an earlier save wrote.
const QString kAdd = QStringLiteral(
    "insert into `baseinfo_kscc` set CCName=:CCName, KSCC=:KSCC, BTime=:BTime, ETime=:ETime");
const QString kRemove = QStringLiteral("delete from `baseinfo_kscc` where Id=:aID");
// A DELETE rather than TRUNCATE: TRUNCATE commits at once, so a failed insert
// after it would leave the site without slots.
const QString kClear = QStringLiteral("delete from `baseinfo_kscc`");
const QString kInsert = QStringLiteral(
    "insert into `baseinfo_kscc` set CCName=:CCName, KSCC=:KSCC, BTime=:BTime, ETime=:ETime");
const QString kTimeFormat = QStringLiteral("hh:mm:ss");
} // namespace

KsccFlow::KsccFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

QList<KsccRow> KsccFlow::LoadSessions()
{
    QList<KsccRow> rows;
    QSqlQuery q = m_conn.exec(kLoad);
    while (q.next()) {
        rows.append({q.value(QStringLiteral("Id")).toInt(), q.value(QStringLiteral("CCName")).toString(),
                     q.value(QStringLiteral("KSCC")).toInt(), q.value(QStringLiteral("BTime")).toString(),
                     q.value(QStringLiteral("ETime")).toString()});
    }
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

bool KsccFlow::save(const QList<KsccRow> &rows)
{
    if (rows.isEmpty())
        return false;
    try {
        vm::Transaction tx(m_conn);
        m_conn.exec(kClear);
        for (const KsccRow &r : rows) {
            m_conn.exec(kInsert, {{QStringLiteral("CCName"), r.CCName},
                                  {QStringLiteral("KSCC"), QString::number(r.KSCC)},
                                  {QStringLiteral("BTime"), r.BTime},
                                  {QStringLiteral("ETime"), r.ETime}});
        }
        tx.commit();
    } catch (const vm::DbError &) {
        return false;
    }
    return true;
}

} // namespace desk
