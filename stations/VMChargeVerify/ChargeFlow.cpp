/*
 * Runs the charge-check station's logic against the database and keeps the screen state in
 * m_screen for the form to show. FormShow connects and reads the server clock. TimerTimer polls
 * the ID card reader and passes each number it reads to TryCheckCharge, which reconnects, finds
 * each subject's unnumbered row for today and marks it checked. A row that is already marked opens
 * the info panel instead; the panel's tag holds the row id that ButtonCancelVerifyClick unmarks.
 * Every caught DbError clears m_connected and sets an error text.
 */
#include "ChargeFlow.h"

#include "CardDetect.h"
#include "Gbk.h"
#include "IdLookup.h"
#include "PersonRow.h"

#include <QSqlQuery>

namespace charge {

namespace {
const QString kStartQuery = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, CURRENT_DATE as SvrDate, "
    "(select ChargeVerify from baseinfo_set limit 1) as ChargeVerify");

// One row per subject: his row of the subject today, the one the kiosk checks
// and numbers; a subject whose row is numbered is not offered at all (an
// unnumbered duplicate beside it is not his row). The server ignores an ORDER
// BY inside a derived table, so the row is ranked by a window.
const QString kLookupHead = QStringLiteral(
    "select x.* from (select *, if(ChargeVerify=1, \"核查通过\", \"未核查\") as ChargeVerifyStr, "
    "(case when TestSub = 1 then \"理论考试\" when TestSub=2 then \"科目二\" when TestSub=3 then \"科目三\" "
    "when TestSub=4 then \"安全文明考试\" end) as Sub, ROW_NUMBER() OVER (PARTITION BY TestSub ORDER BY %1) as "
    "SubjectRank from student_info where ");
// %1 in the head takes vm::personRowOrder(), which decides which row of a subject ranks first;
// only today's rows with a subject below 4 are considered.
const QString kLookupTail = QStringLiteral(
    " and TestDate=CURRENT_DATE and TestSub<4) as x where x.SubjectRank=1 and x.SortSequence<1 order by x.TestSub asc");

const QString kMark = QStringLiteral("update student_info set ChargeVerify=1 where id=:aID");
const QString kUnmark = QStringLiteral("update student_info set ChargeVerify=0 where id=:aID");
// The kiosk numbers a row only with its mark: once numbered, the mark stays.
const QString kLockNumbered = QStringLiteral("select SortSequence from student_info where id=:aID FOR UPDATE");
const QString kNumberedShown = QStringLiteral("考生已排号，不能取消核查！");
const QString kNumberedSpoken = QStringLiteral("考生已排号，不能取消核查");
} // namespace

ChargeFlow::ChargeFlow(vm::DbConnection &dm, vm::Voice &voice)
    : m_dm(dm)
    , m_voice(voice)
{
}

StartClock ChargeFlow::FormShow()
{
    StartClock start;
    try {
        m_dm.open();
        m_connected = true;
        QSqlQuery q = m_dm.exec(kStartQuery);
        // A query that returns no row is handled like a lost connection, so the form then runs on
        // the local clock.
        if (!q.next())
            throw vm::DbError(QStringLiteral("no server time"));
        start.clock = q.value(QStringLiteral("SvrTime")).toDateTime();
        start.serverClock = true;
    } catch (const vm::DbError &) {
        m_connected = false;
        start.clock = QDateTime::currentDateTime();
        m_screen.LabelStr = kNetworkFault;
    }
    return start;
}

void ChargeFlow::TimerTimer()
{
    m_screen.LabelStr.clear();
    QString readerId;
    vm::DetectCardReader(m_card, m_readerError, readerId);
    m_screen.LabelReadCardStr = m_readerError;
    const QString number = vm::cardNumber(m_card);
    if (m_readerError.isEmpty() && !number.isEmpty())
        TryCheckCharge(number, EntrySource::Card);
    // The card info is cleared after each read, so a number already handled is not carried into
    // the next tick's m_card.
    if (!vm::cardNumber(m_card).isEmpty())
        vm::ClearIDCardInfo(m_card);
}

bool ChargeFlow::reconnectForInput()
{
    // Reconnects only after an earlier failure; a false result leaves kNetworkFault on screen.
    if (m_connected)
        return true;
    try {
        reconnect();
        return true;
    } catch (const vm::DbError &) {
        m_dm.close();
        m_connected = false;
        m_screen.LabelStr = kNetworkFault;
        return false;
    }
}

void ChargeFlow::reconnect()
{
    // Each check starts on a fresh connection; only the network-fault text is cleared, so other
    // messages stay.
    m_dm.close();
    m_dm.open();
    if (m_screen.LabelStr == kNetworkFault)
        m_screen.LabelStr.clear();
    m_connected = true;
}

void ChargeFlow::TryCheckCharge(const QString &number, EntrySource)
{
    try {
        reconnect();
        CheckCharge(number);
    } catch (const vm::DbError &) {
        m_dm.close();
        m_connected = false;
        m_screen.LabelStr = kTryAgain;
    }
}

void ChargeFlow::CheckCharge(const QString &number)
{
    hidePanel();
    const vm::IdCardCondition cond = vm::idCardCondition(number);
    const QString sql = kLookupHead.arg(vm::personRowOrder()) + cond.sql + kLookupTail;
    // A number the table's GBK cannot hold is on no row; the server would
    // refuse the comparison.
    QSqlQuery q;
    // When the number is skipped, q stays inactive, the loop reads nothing and "未查到考生信息" is shown.
    if (vm::fitsServerGbk(number))
        q = m_dm.exec(sql, cond.params);
    QList<ChargeRow> rows;
    while (q.isActive() && q.next()) {
        ChargeRow r;
        r.id = q.value(QStringLiteral("id")).toInt();
        r.Name = q.value(QStringLiteral("Name")).toString();
        r.IDCardNum = q.value(QStringLiteral("IDCardNum")).toString();
        r.CarType = q.value(QStringLiteral("CarType")).toString();
        r.Sub = q.value(QStringLiteral("Sub")).toString();
        r.ChargeVerifyStr = q.value(QStringLiteral("ChargeVerifyStr")).toString();
        r.ChargeVerify = q.value(QStringLiteral("ChargeVerify")).toInt();
        rows << r;
    }
    if (rows.isEmpty()) {
        m_screen.LabelStr = QStringLiteral("未查到考生信息！");
        speak(QStringLiteral("未查到考生信息"));
        return;
    }
    // With several rows, ChooseRow returns a pick counted from 1; 0, a missing callback or an
    // out-of-range value means cancel, and nothing is shown or marked. E.g. rows for 科目二 and 科目三
    // with a pick of 2 select the 科目三 row, since rows come ordered by TestSub.
    int chosen = 1;
    if (rows.size() > 1) {
        chosen = ChooseRow ? ChooseRow(rows) : 0;
        if (chosen < 1 || chosen > rows.size())
            return;
    }
    const ChargeRow &row = rows.at(chosen - 1);
    // An already checked row is not marked again; its panel is shown instead so the operator can
    // cancel the check.
    if (row.ChargeVerify > 0) {
        m_screen.lbName = row.Name;
        m_screen.lbIDCardNum = row.IDCardNum;
        m_screen.lbCarType = row.CarType;
        m_screen.lbSub = row.Sub;
        m_screen.PanelInfoTag = row.id;
        m_screen.PanelInfoVisible = true;
        return;
    }
    m_dm.exec(kMark, {{QStringLiteral("aID"), row.id}});
    m_screen.LabelStr = QStringLiteral("核查通过！");
    speak(QStringLiteral("核查通过"));
}

void ChargeFlow::ButtonCancelVerifyClick()
{
    try {
        reconnect();
        const vm::SqlParams row{{QStringLiteral("aID"), m_screen.PanelInfoTag}};
        vm::Transaction tx(m_dm);
        QSqlQuery q = m_dm.exec(kLockNumbered, row);
        // The row read FOR UPDATE inside the transaction stays locked until commit, so the
        // SortSequence test and the unmark below see the same row; a SortSequence of 1 or more
        // refuses the cancel.
        if (q.next() && q.value(0).toInt() >= 1) {
            // The result set is finished before the commit on the same connection.
            q.finish();
            tx.commit();
            m_screen.LabelStr = kNumberedShown;
            hidePanel();
            speak(kNumberedSpoken);
            return;
        }
        // The lock query is finished before the update runs on the same connection.
        q.finish();
        m_dm.exec(kUnmark, row);
        tx.commit();
        m_screen.LabelStr = QStringLiteral("取消成功！");
        hidePanel();
        speak(QStringLiteral("取消成功"));
    } catch (const vm::DbError &) {
        m_dm.close();
        m_connected = false;
        m_screen.LabelStr = kTryAgain;
    }
}

void ChargeFlow::ClosePanel() { hidePanel(); }

void ChargeFlow::hidePanel()
{
    m_screen.PanelInfoVisible = false;
    // The row id belongs to the panel, so it is zeroed whenever the panel is hidden.
    m_screen.PanelInfoTag = 0;
}

} // namespace charge
