/*
 * Builds the queue slip for one student_info row. The row is read with its slot times, the slip's
 * headline, sequence, info lines and spoken text are composed from it, and then the photo is
 * fetched from the monthly table the row names. A DbError at any point is logged and sets
 * `status`, while fields already filled stay. When the id matches no row, only the headline is
 * set.
 */
#include "QueueInfoFlow.h"

#include "MonthlyTableName.h"

#include <QDate>
#include <QTime>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitQueueInfo");

// The left join keeps a row whose KSCC has no baseinfo_kscc entry, with null BTime and ETime. Sub
// and CarTypeStr are computed in SQL, and CarType gets a suffix whenever CarModel is nonzero.
const QString kSelectRow = QStringLiteral(
    "select a.*, b.BTime, b.ETime, (case when a.TestSub < 2 then \"理论考试\" when a.TestSub=2 then \"科目二\" "
    "when a.TestSub=3 then \"科目三\" when a.TestSub=4 then \"安全文明考试\" end) as Sub, "
    "if(a.CarModel=0, a.CarType, concat(a.CarType, \"(新)\")) as CarTypeStr from student_info a "
    "left join baseinfo_kscc b on b.KSCC=a.KSCC where a.id=:aID");

const QString kCrLf = QStringLiteral("\r\n");

QString slipDateText(const QVariant &v) { return v.toDate().toString(QStringLiteral("yyyy年MM月dd日")); }

// An empty slot time (no slot row) shows as midnight.
QString timeText(const QVariant &v)
{
    // A null value (no slot row) converts to an invalid QTime, so it is replaced by 00:00.
    QTime t = v.toTime();
    if (!t.isValid())
        t = QTime(0, 0);
    return t.toString(QStringLiteral("hh:mm"));
}
} // namespace

QueueInfoFlow::QueueInfoFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

QString QueueInfoFlow::headline(int alreadyNumbered)
{
    // Only exactly 1 selects the already-numbered headline; 0 or any other value gives the success
    // text.
    return alreadyNumbered == 1 ? QStringLiteral("您  已  排  号！") : QStringLiteral("排  号  成  功！");
}

QString QueueInfoFlow::spokenText(const QString &sequence)
{
    return QStringLiteral("您的考试续号围，") + sequence + QStringLiteral("，号)");
}

SlipContent QueueInfoFlow::load(int studentId, int alreadyNumbered)
{
    SlipContent c;
    c.headline = headline(alreadyNumbered);
    try {
        QSqlQuery q = m_conn.exec(kSelectRow, {{QStringLiteral("aID"), studentId}});
        // No matching row: the slip keeps just its headline, and status stays empty.
        if (!q.next())
            return c;
        c.sequence = q.value(QStringLiteral("SortSequence")).toString();
        const int kscc = q.value(QStringLiteral("KSCC")).toInt();
        const QString name = q.value(QStringLiteral("Name")).toString();
        const QString sub = q.value(QStringLiteral("Sub")).toString();
        const QString carType = q.value(QStringLiteral("CarTypeStr")).toString();
        const QString date = slipDateText(q.value(QStringLiteral("TestDate")));
        // A positive slot puts the slot number and time range first, then name, subject and car
        // type; otherwise the date goes last and no times show.
        if (kscc > 0) {
            c.info = QStringLiteral("考试场次：") + QString::number(kscc) + QStringLiteral("   考试时间：") + date
                     + QStringLiteral("  ") + timeText(q.value(QStringLiteral("BTime"))) + QStringLiteral("~")
                     + timeText(q.value(QStringLiteral("ETime"))) + kCrLf + QStringLiteral("考生姓名：") + name + kCrLf
                     + QStringLiteral("考试科目：") + sub + QStringLiteral(" 考试车型：") + carType;
        } else {
            c.info = QStringLiteral("考生姓名：") + name + kCrLf + QStringLiteral("考试科目：") + sub
                     + QStringLiteral(" 考试车型：") + carType + QStringLiteral(" 考试日期：") + date;
        }
        c.spoken = spokenText(c.sequence);
        const QString photoTable = q.value(QStringLiteral("PhotoTable")).toString();
        // Releases this result before the second query runs on the same connection.
        q.finish();
        if (photoTable.isEmpty())
            return c;
        // The table name is concatenated into SQL, so it must match the monthly photo-table
        // naming; a mismatch throws, is caught below and leaves the photo empty.
        if (!vm::isMonthlyTableName(photoTable, vm::MonthlyKind::Photo))
            throw vm::DbError(QStringLiteral("not a photo table: ") + photoTable);
        QSqlQuery p = m_conn.exec(QStringLiteral("select * from ") + photoTable + QStringLiteral(" where StuInfoID=:aID"),
                                  {{QStringLiteral("aID"), studentId}});
        // Only the first matching photo row is used; no row leaves the photo empty.
        if (p.next())
            c.photo = p.value(QStringLiteral("StuPhoto")).toByteArray();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        c.status = QStringLiteral("网络故障");
    }
    return c;
}

} // namespace desk
