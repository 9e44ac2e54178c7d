#include "FeeQueueFlow.h"

#include "DayCounter.h"

#include <QSqlQuery>

namespace feesort {

namespace {
const QString kSubjectDivide = QStringLiteral("select subject_divide from subject_divide");
const QString kStartRead = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, (select GroundName from ground_info limit 1) as GroundName");
const QString kActiveTicket = QStringLiteral(
    "select * from fee_stuinfo where FeeDate=CURRENT_DATE and IDCardNum=:aIDCardNum and `Status`<3 "
    "and SubjectSelected = :aSubjectSelected");
const QString kInsertTicket = QStringLiteral(
    "insert into fee_stuinfo set `Name`=:aName, IDCardNum=:aIDCardNum, FeeDate=CURRENT_DATE, "
    "SortSequence=:aSortSequence, SubjectSelected=:aSS");
const QString kLastId = QStringLiteral("SELECT LAST_INSERT_ID() as id");
const QString kTicket = QStringLiteral(
    "select *,(case when SubjectSelected=0 then \"\" when SubjectSelected=1 then \"K1-\" "
    "when SubjectSelected=2 then \"K2-\" when SubjectSelected=3 then \"K3-\" end) as subject "
    "from fee_stuinfo where id=:aID");
const QString kSpokenFailure = QStringLiteral("操作失败，请重试");
const QString kAlready = QStringLiteral("您已排号");
} // namespace

FeeQueueFlow::FeeQueueFlow(vm::DbConnection &dm)
    : m_dm(dm)
{
}

StartInfo FeeQueueFlow::FormShow()
{
    StartInfo info;
    try {
        m_dm.open();
        QSqlQuery q = m_dm.exec(kSubjectDivide);
        m_divided = q.next() && q.value(0).toInt() == 1;
        q.finish();
        m_connected = true;
        QSqlQuery t = m_dm.exec(kStartRead);
        if (t.next()) {
            info.clock = t.value(0).toDateTime();
            const QString ground = t.value(1).toString();
            if (!ground.isEmpty())
                info.greeting = ground + QStringLiteral("欢迎您！");
        }
        info.serverClock = info.clock.isValid();
        if (!info.serverClock)
            throw vm::DbError(QStringLiteral("no server time"));
    } catch (const vm::DbError &) {
        m_connected = false;
        info.serverClock = false;
        info.clock = QDateTime::currentDateTime();
        info.status = kNetworkFault;
    }
    return info;
}

bool FeeQueueFlow::reconnect(QString &status)
{
    m_dm.close();
    try {
        m_dm.open();
    } catch (const vm::DbError &) {
        m_connected = false;
        status = kNetworkFault;
        return false;
    }
    if (status == kNetworkFault)
        status.clear();
    m_connected = true;
    return true;
}

SaveOutcome FeeQueueFlow::TrySaveFeeQueue(const QString &name, const QString &number, int subject,
                                          const QString &status)
{
    try {
        m_dm.close();
        m_dm.open();
        QString shown = status;
        if (shown == kNetworkFault)
            shown.clear();
        m_connected = true;
        return SaveFeeQueue(name, number, subject, shown);
    } catch (const std::exception &) {
        m_dm.close();
        m_connected = false;
        return {kTryAgain, {}, 0, 0};
    }
}

SaveOutcome FeeQueueFlow::SaveFeeQueue(const QString &name, const QString &number, int subject,
                                       const QString &status)
{
    IssueStage stage = IssueStage::Counter;
    Issued t;
    try {
        // A deadlock with another kiosk or a window was rolled back whole:
        // issuing again cannot store a ticket twice.
        t = vm::retryLostRace([&] { return issue(name, number, subject, stage); });
    } catch (const vm::DbError &) {
        if (stage == IssueStage::Lookup)
            throw;   // reported by the attempt routine, as any failed lookup
        return {kTryAgain, kSpokenFailure, 0, 0};
    }
    if (t.alreadyNumbered == 1)
        return {kAlready, {}, t.id, 1};
    if (t.sequence <= 0)
        return {kTryAgain, kSpokenFailure, 0, 0};
    return {status, {}, t.id > 0 ? t.id : 0, 0};
}

// The ticket is stored in the transaction that draws its number, so the
// counter row stays locked until the ticket is there: tickets of a subject are
// stored in the order of their numbers, and the windows, which call in storage
// order, call them in that order. A failure rolls back the number with the
// ticket: no number is handed out that was not stored with its ticket.
FeeQueueFlow::Issued FeeQueueFlow::issue(const QString &name, const QString &number, int subject, IssueStage &stage)
{
    stage = IssueStage::Counter;
    vm::ensureFeeRow(m_dm, subject);
    vm::Transaction tx(m_dm);
    Issued t;
    t.sequence = vm::nextFeeNumberLocked(m_dm, subject);

    // Under the counter lock, so a second kiosk serving the same person waits
    // here until the first one's ticket is stored, and then finds it. The look
    // must stay this transaction's first plain read: its snapshot is taken by
    // that read, after the lock was granted.
    stage = IssueStage::Lookup;
    QSqlQuery active = m_dm.exec(kActiveTicket, {{QStringLiteral("aIDCardNum"), number},
                                                 {QStringLiteral("aSubjectSelected"), subject}});
    if (active.next()) {
        t.id = active.value(QStringLiteral("id")).toInt();
        t.alreadyNumbered = 1;
        return t;   // rolled back: the counter does not move
    }
    active.finish();
    if (t.sequence <= 0)
        return t;   // rolled back

    stage = IssueStage::Ticket;
    m_dm.exec(kInsertTicket, {{QStringLiteral("aName"), name},
                              {QStringLiteral("aIDCardNum"), number},
                              {QStringLiteral("aSortSequence"), t.sequence},
                              {QStringLiteral("aSS"), subject}});
    const QVariant id = m_dm.scalar(kLastId);
    tx.commit();
    t.id = id.isValid() ? id.toInt() : 0;
    return t;
}

QString FeeQueueFlow::spokenTicket(const QString &number)
{
    // The site's voice reads these characters as the intended sounds; they
    // differ from the shown text on purpose.
    return QStringLiteral("您的缴费续浩围，") + number + QStringLiteral(",号)");
}

TicketView FeeQueueFlow::loadTicket(int ticketId, int alreadyNumbered)
{
    TicketView v;
    v.headline = alreadyNumbered == 1 ? QStringLiteral("您  已  排  号！") : QStringLiteral("排  号  成  功！");
    try {
        QSqlQuery q = m_dm.exec(kTicket, {{QStringLiteral("aID"), ticketId}});
        if (!q.next())
            return v;
        v.number = q.value(QStringLiteral("subject")).toString() + q.value(QStringLiteral("SortSequence")).toString();
        v.name = QStringLiteral("姓名：") + q.value(QStringLiteral("Name")).toString();
        v.idCard = QStringLiteral("证件号码：") + q.value(QStringLiteral("IDCardNum")).toString();
        v.spoken = spokenTicket(v.number);
    } catch (const vm::DbError &) {
        v.error = kNetworkFault;
    }
    return v;
}

} // namespace feesort
