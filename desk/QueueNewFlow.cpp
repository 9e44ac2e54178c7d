/*
 * Registers a walk-in candidate for today and gives him a queue number. FormShow supplies the slot
 * choices. ButtonOK checks the input and rejects a candidate who already has a row today, then
 * calls registerAndNumber. registerAndNumber runs registerOnce again after a lost race. In one
 * transaction, registerOnce locks any existing row of his, inserts the new row, draws the numbers
 * and writes them, and it records the current stage so a failure maps to its log prefix and
 * message.
 */
#include "QueueNewFlow.h"

#include "DayCounter.h"
#include "Gbk.h"
#include "IdLookup.h"
#include "KsccFlow.h"
#include "PersonRow.h"

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitQueueNew");

const QString kUseKscc = QStringLiteral("select UseKSCC from baseinfo_set limit 1");
const QString kDuplicate = QStringLiteral("select id from student_info where TestDate=CURRENT_DATE and ");
const QString kInsert = QStringLiteral(
    "insert into student_info set `Name`=:aName, IDCardNum=:aIDCardNum, IDCardNumEX=:aIDCardNum, FromCG=\"0\", "
    "TestSub=:aTestSub, TestDate=CURRENT_DATE, CarType=:aCarType, KSCC=:aKSCC, CarModel=:aCarModel");
const QString kLastId = QStringLiteral("SELECT LAST_INSERT_ID() as id");
const QString kHisRow = QStringLiteral("select id, SortSequence from student_info where TestDate=CURRENT_DATE and ");
const QString kQueueType = QStringLiteral("select QueueType from baseinfo_set limit 1");
const QString kNumberRow = QStringLiteral(
    "update student_info set SortTime=Now(), SingnInTime=Now(), SortSequence=:aSortSequence, "
    "SortSequenceEX=:aSortSequence, SignInSequence=:aSignInSequence where id=:aID");
const QString kDuplicateText = QStringLiteral("考生已存在信息，请到排号机上排号！");

// Blank or non-numeric text gives 0: " 3 " gives 3, "abc" gives 0.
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
    // Slot mode starts only when UseKSCC reads exactly "1"; a missing settings row leaves mode 0.
    if (q.next() && q.value(0).toString() == QLatin1String("1")) {
        s.slotMode = 1;
        s.choices = KsccFlow::slotChoices(m_conn);
    }
    // With no slot listed, slots are disabled and a single placeholder choice of value 0 is
    // offered.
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
    // In slot mode a slot of 0 or a blank value is refused.
    if (in.slotMode == 1 && intOrZero(in.slotValue) < 1)
        return QStringLiteral("请选择考试场次！");
    if (in.subject <= 0)
        return QStringLiteral("请选择考试科目！");
    // Subjects 1 and 4 need no car type.
    if (in.carType.isEmpty() && in.subject != 1 && in.subject != 4)
        return QStringLiteral("请选择考试车型！");
    return {};
}

bool QueueNewFlow::isDuplicate(const QString &number)
{
    const vm::IdCardCondition cond = vm::idCardCondition(number);
    // Any row of his today counts, numbered or not.
    return m_conn.exec(kDuplicate + cond.sql, cond.params).next();
}

QueueNewOutcome QueueNewFlow::registerOnce(const QueueNewInput &in, Stage &stage)
{
    QueueNewOutcome out;
    const QString number = in.idNum.trimmed();
    const int slot = intOrZero(in.slotValue);
    const int model = intOrZero(in.carModelValue);
    vm::CounterGroup g;
    g.testSub = in.subject;
    g.carType = in.carType;
    g.carModel = model;
    g.kscc = slot;
    // Each stage is set before its database work so the catch in registerAndNumber can tell which
    // step failed.
    stage = Stage::Draw;
    // QueueType "1" gives the sign-in number the same value as the queue number, so no sign-in
    // counter is ensured or drawn.
    const bool together = m_conn.scalar(kQueueType).toString().trimmed() == QLatin1String("1");
    // Counter rows are ensured before the transaction opens.
    vm::ensureSortRow(m_conn, g);
    if (!together)
        vm::ensureSignInRow(m_conn, g);

    stage = Stage::Insert;
    vm::Transaction tx(m_conn);
    // Locked, so that a kiosk or a second desk cannot give him a row between
    // this look and the insert.
    const vm::IdCardCondition cond = vm::idCardCondition(number);
    QSqlQuery his = m_conn.exec(kHisRow + cond.sql + vm::personRowTail() + QStringLiteral(" FOR UPDATE"), cond.params);
    if (his.next()) {
        // A row that already has a number is returned as already numbered; a row without one gets
        // the duplicate message. Both return without commit.
        if (his.value(1).toInt() > 0) {
            out.studentId = his.value(0).toInt();
            out.alreadyNumbered = 1;
            out.sequence = his.value(1).toInt();
        } else {
            out.message = kDuplicateText;
        }
        return out;
    }
    his.finish();
    m_conn.exec(kInsert, {{QStringLiteral("aName"), in.name.trimmed()},
                          {QStringLiteral("aIDCardNum"), number},
                          {QStringLiteral("aTestSub"), in.subject},
                          {QStringLiteral("aCarType"), in.carType},
                          {QStringLiteral("aKSCC"), slot},
                          {QStringLiteral("aCarModel"), model}});
    QSqlQuery q = m_conn.exec(kLastId);
    const int id = q.next() ? q.value(0).toInt() : -1;
    q.finish();
    // No LAST_INSERT_ID row, or an id below 1, ends the call without commit.
    if (id < 1) {
        out.message = QStringLiteral("操作失败，请重试！");
        return out;
    }

    stage = Stage::Draw;
    // Both numbers are drawn through the locked counter calls inside the same transaction as the
    // insert.
    const int n = vm::nextSortNumberLocked(m_conn, g);
    const int signIn = together ? n : vm::nextSignInNumberLocked(m_conn, g);

    stage = Stage::Number;
    m_conn.exec(kNumberRow, {{QStringLiteral("aSortSequence"), n},
                             {QStringLiteral("aSignInSequence"), signIn},
                             {QStringLiteral("aID"), id}});
    tx.commit();
    out.studentId = id;
    out.alreadyNumbered = 0;
    out.sequence = n;
    return out;
}

QueueNewOutcome QueueNewFlow::registerAndNumber(const QueueNewInput &in)
{
    Stage stage = Stage::Insert;
    try {
        // A deadlock with a kiosk, or another program creating the same row,
        // rolled everything back: registering again is safe.
        return vm::retryLostRace([&] { return registerOnce(in, stage); });
    } catch (const vm::DbError &e) {
        QueueNewOutcome out;
        // The initial Insert stage gives the plain failure message; Draw and Number ask for a
        // retry. Each stage logs with its own prefix.
        switch (stage) {
        case Stage::Insert:
            logFailure(kUnit, QStringLiteral("程序异常："), e.message());
            out.message = QStringLiteral("操作失败！");
            break;
        case Stage::Draw:
            logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
            out.message = QStringLiteral("操作失败，请重试！");
            break;
        case Stage::Number:
            logFailure(kUnit, QStringLiteral("程序异常_2："), e.message());
            out.message = QStringLiteral("操作失败，请重试！");
            break;
        }
        return out;
    }
}

QueueNewOutcome QueueNewFlow::ButtonOK(const QueueNewInput &in)
{
    QueueNewOutcome out;
    out.message = check(in);
    if (!out.message.isEmpty())
        return out;
    try {
        // This check runs outside any transaction; registerOnce repeats it under a row lock.
        if (isDuplicate(in.idNum.trimmed())) {
            out.message = kDuplicateText;
            return out;
        }
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        out.message = QStringLiteral("操作失败！");
        return out;
    }
    return registerAndNumber(in);
}

} // namespace desk
