/*
 * Carries out one polling cycle. PollCallParam reads the first settings row for the call
 * templates, the repeat count and the pause. Only when the repeat count is positive and the main
 * template is set does it claim rows through claimRows and pass them to BuildCallTexts, which
 * fills the batch using CallState. claimRows works inside one vm::Transaction. Without a PC id it
 * locks free rows FOR UPDATE; with one it takes rows whose (id, CallIndex) pair has no
 * call_maclist entry for this PC. Either way it marks them HasCall=1, and with a PC id it logs
 * each claim before the commit.
 */
#include "CallPoller.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace display {

namespace {
// select * because the fields are read by name.
const QString kReadSettings = QStringLiteral("select * from baseinfo_set");
// Rows the desk made only to carry a top notice have never been dispatched
// (CallNoTotal 0): they are never announced.
const QString kClaimFree = QStringLiteral(
    "select * from call_param where TestDate=CURRENT_DATE and TestSub in (%1) and CallNoTotal>0 and HasCall=0 For Update");
// The subquery also matches CallIndex, so a row re-dispatched with a new index is announced again
// on this PC.
const QString kClaimByPc = QStringLiteral(
    "select * from call_param where TestDate=CURRENT_DATE and TestSub in (%1) and CallNoTotal>0"
    " and id not in (select CallID from call_maclist where TestDate=CURRENT_DATE"
    " and PCMac=:aPCMac and CallID=call_param.id and CallIndex=call_param.CallIndex)");
// The ids are integers formatted by QString::number, so the pasted list holds only digits and
// commas.
const QString kMarkClaimed = QStringLiteral("update call_param set HasCall=1 where id in (%1)");
const QString kLogClaim = QStringLiteral(
    "insert into call_maclist set TestDate=CURRENT_DATE, CallID=:aCallID, PCMac=:aPCMac, CallIndex=:aCallIndex");

QString text(const QSqlQuery &q, const char *field)
{
    return q.value(QString::fromLatin1(field)).toString();
}
} // namespace

CallPoller::CallPoller(vm::DbConnection &conn, QString subjectList, QString pcId, CallState &state)
    : m_conn(conn)
    , m_subjectList(std::move(subjectList))
    , m_pcId(std::move(pcId))
    , m_state(state)
{
}

CallBatch CallPoller::PollCallParam()
{
    CallBatch batch;
    CallTemplates templates;
    {
        QSqlQuery q = m_conn.exec(kReadSettings);
        // No settings row gives a batch with CallBatch's defaults and claims nothing.
        if (!q.next())
            return batch;
        templates.CallContent = text(q, "CallContent");
        templates.CallContentL = text(q, "CallContentL");
        templates.CallContentNew = text(q, "CallContentNew");
        templates.CallContentNewEX = text(q, "CallContentNewEX");
        batch.CallTimes = callRepeats(q.value(QStringLiteral("CallTimes")));
        batch.CallPause = callPauseMs(q.value(QStringLiteral("CallTimeSpace")));
    }
    // Nothing is claimed here, so no row is marked HasCall for a board that could not announce it.
    if (batch.CallTimes <= 0 || templates.CallContent.isEmpty())
        return batch;

    QList<CallRow> rows;
    try {
        // Only the claim is guarded; a DbError from the settings read above leaves PollCallParam.
        rows = claimRows();
    } catch (const vm::DbError &) {
        // Rolled back by the transaction's scope: the rows stay for a later cycle.
        return batch;
    }
    BuildCallTexts(templates, rows, batch, m_state);
    return batch;
}

QList<CallRow> CallPoller::claimRows()
{
    QList<CallRow> rows;
    vm::Transaction tx(m_conn);
    // The subject list is pasted in with arg(); only the PC id is bound.
    QSqlQuery q = m_pcId.isEmpty()
                      ? m_conn.exec(kClaimFree.arg(m_subjectList))
                      : m_conn.exec(kClaimByPc.arg(m_subjectList), {{QStringLiteral("aPCMac"), m_pcId}});
    QStringList ids;
    while (q.next()) {
        CallRow r;
        r.id = q.value(QStringLiteral("id")).toInt();
        r.TestSub = q.value(QStringLiteral("TestSub")).toInt();
        r.CarType = text(q, "CarType");
        r.CarModel = q.value(QStringLiteral("CarModel")).toInt();
        r.MaxSequence = text(q, "MaxSequence");
        r.KSCC = text(q, "KSCC");
        r.CallIndex = q.value(QStringLiteral("CallIndex")).toInt();
        rows << r;
        ids << QString::number(r.id);
    }
    // Returns before commit, so the locks are released without any write.
    if (rows.isEmpty())
        return rows;   // the scope rolls back
    // HasCall is set in both modes, including the per-PC one.
    m_conn.exec(kMarkClaimed.arg(ids.join(QLatin1Char(','))));
    if (!m_pcId.isEmpty()) {
        for (const CallRow &r : rows) {
            m_conn.exec(kLogClaim, {{QStringLiteral("aCallID"), r.id},
                                    {QStringLiteral("aPCMac"), m_pcId},
                                    {QStringLiteral("aCallIndex"), r.CallIndex}});
        }
    }
    // Commit comes only after every write. A throw before it leaves the transaction uncommitted
    // and the DbError reaches PollCallParam.
    tx.commit();
    return rows;
}

} // namespace display
