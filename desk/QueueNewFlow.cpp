#include "QueueNewFlow.h"

#include "DayCounter.h"
#include "Gbk.h"
#include "IdLookup.h"
#include "KsccFlow.h"

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitQueueNew");

const QString kUseKscc = QStringLiteral("select UseKSCC from baseinfo_set limit 1");
const QString kDuplicate = QStringLiteral("select id from student_info where TestDate=CURRENT_DATE and ");
const QString kInsert = QStringLiteral(
    "insert into student_info set `Name`=:aName, IDCardNum=:aIDCardNum, IDCardNumEX=:aIDCardNum, FromCG=\"0\", "
    "TestSub=:aTestSub, TestDate=CURRENT_DATE, CarType=:aCarType, KSCC=:aKSCC, CarModel=:aCarModel");
const QString kLastId = QStringLiteral("SELECT LAST_INSERT_ID() as id");
const QString kLockRow = QStringLiteral("select id, SortSequence from student_info where id=:aID FOR UPDATE");
const QString kNumberRow = QStringLiteral(
    "update student_info set SortTime=Now(), SingnInTime=Now(), SortSequence=:aSortSequence, "
    "SortSequenceEX=:aSortSequence, SignInSequence=:aSortSequence where id=:aID");

int intOrZero(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}
} // namespace

QueueNewFlow::QueueNewFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

QueueNewSetup QueueNewFlow::FormShow()
{
    QueueNewSetup s;
    QSqlQuery q = m_conn.exec(kUseKscc);
    if (q.next() && q.value(0).toString() == QLatin1String("1")) {
        s.slotMode = 1;
        s.choices = KsccFlow::slotChoices(m_conn);
    }
    s.slotsEnabled = !s.choices.isEmpty();
    if (s.choices.isEmpty())
        s.choices.append({QStringLiteral("无"), 0});
    return s;
}

QString QueueNewFlow::check(const QueueNewInput &in)
{
    if (in.name.trimmed().isEmpty())
        return QStringLiteral("请输入考生姓名！");
    if (in.idNum.trimmed().isEmpty())
        return QStringLiteral("请输入考生证件号码！");
    if (!vm::fitsServerGbk(in.name.trimmed()) || !vm::fitsServerGbk(in.idNum.trimmed()))
        return kUnstorableInput;
    if (in.slotMode == 1 && intOrZero(in.slotValue) < 1)
        return QStringLiteral("请选择考试场次！");
    if (in.subject <= 0)
        return QStringLiteral("请选择考试科目！");
    if (in.carType.isEmpty() && in.subject != 1 && in.subject != 4)
        return QStringLiteral("请选择考试车型！");
    return {};
}

bool QueueNewFlow::isDuplicate(const QString &number)
{
    const vm::IdCardCondition cond = vm::idCardCondition(number);
    return m_conn.exec(kDuplicate + cond.sql, cond.params).next();
}

int QueueNewFlow::insertRow(const QueueNewInput &in)
{
    vm::Transaction tx(m_conn);
    m_conn.exec(kInsert, {{QStringLiteral("aName"), in.name.trimmed()},
                          {QStringLiteral("aIDCardNum"), in.idNum.trimmed()},
                          {QStringLiteral("aTestSub"), in.subject},
                          {QStringLiteral("aCarType"), in.carType},
                          {QStringLiteral("aKSCC"), intOrZero(in.slotValue)},
                          {QStringLiteral("aCarModel"), intOrZero(in.carModelValue)}});
    QSqlQuery q = m_conn.exec(kLastId);
    const int id = q.next() ? q.value(0).toInt() : -1;
    q.finish();
    tx.commit();
    return id;
}

int QueueNewFlow::drawNumber(const QueueNewInput &in)
{
    vm::CounterGroup g;
    g.testSub = in.subject;
    g.carType = in.carType;
    g.carModel = intOrZero(in.carModelValue);
    g.kscc = intOrZero(in.slotValue);
    return vm::drawSortNumber(m_conn, g);
}

int QueueNewFlow::numberRow(int id, int n)
{
    vm::Transaction tx(m_conn);
    QSqlQuery q = m_conn.exec(kLockRow, {{QStringLiteral("aID"), id}});
    if (!q.next())
        return -1;
    if (q.value(1).toInt() > 0)
        return 1;   // a sorting kiosk numbered the row meanwhile; the scope rolls back
    q.finish();
    m_conn.exec(kNumberRow, {{QStringLiteral("aSortSequence"), n}, {QStringLiteral("aID"), id}});
    tx.commit();
    return 0;
}

QueueNewOutcome QueueNewFlow::ButtonOK(const QueueNewInput &in)
{
    QueueNewOutcome out;
    out.message = check(in);
    if (!out.message.isEmpty())
        return out;
    try {
        if (isDuplicate(in.idNum.trimmed())) {
            out.message = QStringLiteral("考生已存在信息，请到排号机上排号！");
            return out;
        }
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        out.message = QStringLiteral("操作失败！");
        return out;
    }

    try {
        out.studentId = insertRow(in);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        out.message = QStringLiteral("操作失败！");
        return out;
    }
    if (out.studentId < 1) {
        out.message = QStringLiteral("操作失败，请重试！");
        return out;
    }

    // A failed draw hands out nothing: the row stays registered without a number
    // and the kiosk can number it later.
    try {
        out.sequence = drawNumber(in);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
        out.sequence = 0;
    }
    if (out.sequence < 1) {
        out.message = QStringLiteral("操作失败，请重试！");
        return out;
    }

    try {
        out.alreadyNumbered = numberRow(out.studentId, out.sequence);
        if (out.alreadyNumbered < 0)
            out.message = QStringLiteral("操作失败，请重试！");   // the row was deleted meanwhile
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_2："), e.message());
        out.alreadyNumbered = -1;
    }
    return out;
}

} // namespace desk
