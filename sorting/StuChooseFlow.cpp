#include "StuChooseFlow.h"

#include "SortTypes.h"

#include <QSqlQuery>

namespace sorting {
namespace {
const QString kUnit = QStringLiteral("UnitStuChoose");
const QString kSubject3Open = QStringLiteral(
    "select id from student_info where IDCardNum=:IDCardNum and Name=:aName and TestSub=3 and TestDate = "
    "CURRENT_DATE and HasVerify=0");
const QString kToday4 = QStringLiteral(
    "select id, JFBJ, KSCC from student_info where IDCardNum=:IDCardNum and Name=:aName and TestSub=4 and "
    "TestDate = CURRENT_DATE order by id desc limit 1");
const QString kInsert4 = QStringLiteral(
    "insert into student_info set `Name`=:aName, IDCardNum=:aIDCardNum, FromCG=\"0\", TestSub=4, "
    "TestDate=CURRENT_DATE, CarType=\"\"");
const QString kLastId = QStringLiteral("SELECT LAST_INSERT_ID() as id");
} // namespace

StuChooseFlow::StuChooseFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

int StuChooseFlow::todaysSubject4(const StuRow &row, int &jfbj, int &kscc)
{
    const vm::SqlParams who{{QStringLiteral("IDCardNum"), row.IDCardNum}, {QStringLiteral("aName"), row.Name}};
    QSqlQuery q = m_conn.exec(kToday4, who);
    if (q.next()) {
        jfbj = q.value(1).toInt();
        kscc = q.value(2).toInt();
        return q.value(0).toInt();
    }
    q.finish();
    jfbj = 0;
    kscc = 0;
    vm::Transaction tx(m_conn);
    m_conn.exec(kInsert4, {{QStringLiteral("aName"), row.Name}, {QStringLiteral("aIDCardNum"), row.IDCardNum}});
    QSqlQuery last = m_conn.exec(kLastId);
    const int id = last.next() ? last.value(0).toInt() : -1;
    last.finish();
    tx.commit();
    return id;
}

ChooseOutcome StuChooseFlow::choose(const StuRow &row)
{
    ChooseOutcome out;
    StuChoice &c = out.choice;
    c.rowId = row.id;
    c.subject = row.TestSub;
    c.carType = row.CarType;
    c.sequence = row.SortSequence;
    c.jfbj = row.JFBJ;
    c.kscc = row.KSCC;
    if (row.TestSub == 4) {
        c.carType.clear();
        c.sequence = 0;
        try {
            const vm::SqlParams who{{QStringLiteral("IDCardNum"), row.IDCardNum}, {QStringLiteral("aName"), row.Name}};
            if (m_conn.exec(kSubject3Open, who).next()) {
                out.status = QStringLiteral("您还未参加科目三考试，请选择科目三信息进行排号！");
                c.rowId = -1;
                c.jfbj = 0;
                c.kscc = 0;
                return out;
            }
            c.rowId = todaysSubject4(row, c.jfbj, c.kscc);
        } catch (const vm::DbError &e) {
            logFailure(kUnit, QStringLiteral("程序异常："), e.message());
            c.rowId = -1;
            out.status = kRetry;
            return out;
        }
    }
    out.close = true;
    return out;
}

} // namespace sorting
