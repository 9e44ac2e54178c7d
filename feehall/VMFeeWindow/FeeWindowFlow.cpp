#include "FeeWindowFlow.h"

#include "IniFile.h"
#include "UnitDebugLog.h"
#include "WholeFile.h"

#include <QFile>
#include <QSqlQuery>

namespace feewindow {

namespace {
const QString kSubjectDivide = QStringLiteral("select subject_divide from subject_divide");
const QString kFinish = QStringLiteral("update fee_stuinfo set `Status`=4 where id=:aID");
const QString kNotServed = QStringLiteral("update fee_stuinfo set `Status`=3 where id=:aID");
const QString kServe = QStringLiteral("update fee_stuinfo set `Status`=2 where id=:aID");
// Payers are called in the order their tickets were issued. The numbers come
// from one counter per subject, so comparing them across subjects would call a
// later payer of a quiet subject before earlier ones. Every row read stays
// locked until the call commits, so two windows never call one ticket.
const QString kWaiting = QStringLiteral(
    "select id, `Name`, IDCardNum, SortSequence, `Status`, SubjectSelected from fee_stuinfo "
    "where FeeDate=CURRENT_DATE and `Status`=0 and SubjectSelected in (:i,:j,:k) "
    "order by id FOR UPDATE");
const QString kCall = QStringLiteral("update fee_stuinfo set `Status`=1, WindowNum=:aNum where id=:aID");
// A ticket a previous run left held ends as that run's close would have ended
// it; one that has moved on since (ended, or called again elsewhere after a
// hand edit) is left alone.
const QString kEndLeft = QStringLiteral(
    "update fee_stuinfo set `Status`=if(`Status`=2, 4, 3) where id=:aID and WindowNum=:aNum and `Status` in (1, 2)");
const QString kHeldSection = QStringLiteral("held");
const QString kHeldKey = QStringLiteral("id");

void logLine(const QString &text)
{
    vm::WriteDebugLog(nullptr, QString::fromLatin1(kProgram), QStringLiteral("UnitMain"), text);
}
} // namespace

FeeWindowFlow::FeeWindowFlow(vm::DbConnection &dm, WindowConfig &cfg)
    : m_dm(dm)
    , m_cfg(cfg)
{
}

QString FeeWindowFlow::FormShow()
{
    {
        QSqlQuery q = m_dm.exec(kSubjectDivide);
        m_divided = q.next() && q.value(0).toInt() == 1;
    }
    if (!m_divided)
        m_cfg.subject = 0;
    m_filter[0] = m_filter[1] = m_filter[2] = 4;   // 4 matches no ticket
    QString part = QStringLiteral("(");
    if (m_cfg.subject & 1) {
        m_filter[0] = 1;
        part += QStringLiteral("k1");
    }
    if (m_cfg.subject & 2) {
        m_filter[1] = 2;
        part += QStringLiteral(" k2");
    }
    if (m_cfg.subject & 4) {
        m_filter[2] = 3;
        part += QStringLiteral(" k3");
    }
    part += QLatin1Char(')');
    if (m_cfg.subject == 0) {
        // The tickets of an undivided queue.
        part.clear();
        m_filter[0] = m_filter[1] = m_filter[2] = 0;
    }
    forget();
    return QStringLiteral("当前窗口号：") + QString::number(m_cfg.WindowNum) + part;
}

void FeeWindowFlow::forget() { m_held = HeldPayer(); }

void FeeWindowFlow::closeHeld()
{
    if (m_held.id == 0)
        return;
    setHeldStatus(m_held.state == 2 ? kFinish : kNotServed);
    forget();
    forgetHeldFile();
}

void FeeWindowFlow::rememberHeld(int id)
{
    if (m_heldFile.isEmpty())
        return;
    vm::IniFile ini = vm::IniFile::fromBytes();
    ini.setInteger(kHeldSection, kHeldKey, id);
    QString error;
    if (!vm::writeFileWhole(m_heldFile, ini.bytes(), &error))
        logLine(QStringLiteral("程序异常：") + error);
}

void FeeWindowFlow::forgetHeldFile()
{
    if (m_heldFile.isEmpty() || !QFile::exists(m_heldFile))
        return;
    if (!QFile::remove(m_heldFile))
        logLine(QStringLiteral("程序异常：cannot remove ") + m_heldFile);
}

void FeeWindowFlow::endLeftTicket()
{
    if (m_heldFile.isEmpty())
        return;
    const vm::IniFile ini(m_heldFile);
    if (!ini.exists())
        return;
    // The window's own ticket is never in the file's place while it runs: a
    // call writes it only after the left one was ended.
    const int id = ini.ReadInteger(kHeldSection, kHeldKey, 0);
    if (id > 0 && id != m_held.id) {
        updateTicket(kEndLeft, {{QStringLiteral("aID"), id}, {QStringLiteral("aNum"), m_cfg.WindowNum}});
        logLine(QStringLiteral("上次未结束的缴费人已结束：") + QString::number(id));
    }
    if (id != m_held.id)
        forgetHeldFile();
}

QString FeeWindowFlow::btnCall()
{
    endLeftTicket();
    closeHeld();
    try {
        vm::Transaction tx(m_dm);
        QSqlQuery q = m_dm.exec(kWaiting, {{QStringLiteral("i"), m_filter[0]},
                                           {QStringLiteral("j"), m_filter[1]},
                                           {QStringLiteral("k"), m_filter[2]}});
        if (!q.next())
            return QStringLiteral("无等待缴费的人员！");   // the scope rolls back
        HeldPayer next;
        next.id = q.value(0).toInt();
        next.Name = q.value(1).toString();
        next.IDCardNum = q.value(2).toString();
        next.SubjectSelected = q.value(5).toInt();
        next.state = 1;
        q.finish();
        m_dm.exec(kCall, {{QStringLiteral("aNum"), m_cfg.WindowNum}, {QStringLiteral("aID"), next.id}});
        // Kept before the commit: a program that ends in between leaves a
        // file whose ticket is still waiting, which its next start leaves alone.
        rememberHeld(next.id);
        tx.commit();
        m_held = next;
    } catch (const vm::DbError &) {
        forget();
        return kCallFailed;
    }
    return {};
}

void FeeWindowFlow::btnEnd()
{
    if (m_held.id == 0)
        return;
    if (m_held.state == 1) {
        setHeldStatus(kServe);
        m_held.state = 2;
    } else {
        setHeldStatus(kFinish);
        forget();
        forgetHeldFile();
    }
}

void FeeWindowFlow::setHeldStatus(const QString &sql)
{
    updateTicket(sql, {{QStringLiteral("aID"), m_held.id}});
}

void FeeWindowFlow::updateTicket(const QString &sql, const vm::SqlParams &params)
{
    // The update sets a fixed value, so running it again does no harm: after a
    // deadlock with another window's call (the server undid it), and once more
    // on a connection made again when the server had dropped the old one (its
    // handle is then closed).
    const auto update = [&] { m_dm.exec(sql, params); };
    try {
        vm::retryLostRace(update);
    } catch (const vm::DbError &) {
        if (m_dm.isOpen())
            throw;
        vm::retryLostRace(update);
    }
}

void FeeWindowFlow::FormClose()
{
    // No later press will end this ticket, and a ticket left called is
    // announced by the board all day.
    endLeftTicket();
    closeHeld();
}

WindowView FeeWindowFlow::view() const
{
    WindowView v;
    if (m_held.id == 0)
        return v;
    v.labelName = m_held.Name;
    if (m_divided)
        v.labelName += QStringLiteral(": K") + QString::number(m_held.SubjectSelected);
    v.labelIDNo = m_held.IDCardNum;
    v.endEnabled = true;
    v.endCaption = m_held.state == 2 ? QStringLiteral("结束办理") : QStringLiteral("办理业务");
    return v;
}

} // namespace feewindow
