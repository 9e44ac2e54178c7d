/*
 * Reads two date-range reports for the desk. PassRecFlow joins gate passes with the employee table
 * and can filter by name or ID card number. OpInfoFlow lists verified priority candidates in
 * SortSequence order. Each query runs once and turns every result row into a flat struct of
 * display texts.
 */
#include "PassRecFlow.h"

namespace desk {
namespace {
const QString kPasses = QStringLiteral(
    "select a.*, b.`Name`, b.IDCardNum, b.ICCardNo, b.ICCardNum from employee_pass_rec a, employee b where "
    "a.EnterTime>=:BDate and a.EnterTime<:EDate and b.id=a.EmployeeID");
const QString kPassSearch = QStringLiteral(
    " and (b.`Name` like concat(\"%\", :aStr, \"%\") or b.`IDCardNum` like concat(\"%\", :aStr, \"%\"))");
// CarTypeEX adds a marker to CarType when CarModel is not 0. Sub names TestSub 1 to 4; any other
// value gives NULL, which becomes empty text.
const QString kPriority = QStringLiteral(
    "select *, if(CarModel=0, CarType, concat(CarType, \"(新)\")) as CarTypeEX, (case when TestSub=1 then \"理论考试\" "
    "when TestSub=2 then \"科目二\" when TestSub=3 then \"科目三\" when TestSub=4 then \"安全文明考试\" end) as Sub "
    "from student_info where IsPriority=1 and HasVerify=1 and VerifyTime>=:aBDate and VerifyTime<:aEDate order by "
    "SortSequence");
} // namespace

PassRecFlow::PassRecFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

QList<PassRow> PassRecFlow::query(const QDate &from, const QDate &to, const QString &search)
{
    QString sql = kPasses;
    // The end bound is exclusive and one day past `to`, so both days are whole: from = to = D
    // reads D up to D+1.
    vm::SqlParams p{{QStringLiteral("BDate"), dayText(from)}, {QStringLiteral("EDate"), dayText(to.addDays(1))}};
    const QString s = searchTerm(search, kPassSearchHint);
    // When searchTerm gives empty text, no filter is added and no aStr parameter is bound.
    if (!s.isEmpty()) {
        sql += kPassSearch;
        // One value serves both placeholders in kPassSearch, for name and ID card number.
        p << qMakePair(QStringLiteral("aStr"), QVariant(s));
    }
    QList<PassRow> rows;
    // The order goes on after the optional filter so that the where clause is complete first.
    QSqlQuery q = m_conn.exec(sql + QStringLiteral(" order by `Name`"), p);
    while (q.next()) {
        rows.append({q.value(QStringLiteral("Name")).toString(), q.value(QStringLiteral("IDCardNum")).toString(),
                     q.value(QStringLiteral("ICCardNo")).toString(), q.value(QStringLiteral("ICCardNum")).toString(),
                     dateTimeText(q.value(QStringLiteral("EnterTime")))});
    }
    return rows;
}

OpInfoFlow::OpInfoFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

QList<PriorityRow> OpInfoFlow::query(const QDate &from, const QDate &to)
{
    QList<PriorityRow> rows;
    QSqlQuery q = m_conn.exec(kPriority, {{QStringLiteral("aBDate"), dayText(from)},
                                          {QStringLiteral("aEDate"), dayText(to.addDays(1))}});
    while (q.next()) {
        // Reads columns by name, so the '*' column order of student_info does not matter.
        auto v = [&q](const char *name) { return q.value(QString::fromLatin1(name)); };
        // Braced in the declaration order of PriorityRow; SortSequence is the only int, and the
        // times go through dateTimeText.
        rows.append({v("Name").toString(), v("SchoolName").toString(), v("IDCardNum").toString(), v("Sub").toString(),
                     v("CarTypeEX").toString(), dateText(v("TestDate")), dateTimeText(v("VerifyTime")),
                     v("SortSequence").toInt(), dateTimeText(v("SortTime")), dateTimeText(v("SingnInTime"))});
    }
    return rows;
}

} // namespace desk
