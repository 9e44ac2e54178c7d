#include "ChargeFlow.h"

#include "CardDetect.h"
#include "Gbk.h"
#include "IdLookup.h"

#include <QSqlQuery>

namespace charge {

namespace {
const QString kStartQuery = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, CURRENT_DATE as SvrDate, "
    "(select ChargeVerify from baseinfo_set limit 1) as ChargeVerify");

// One row per subject, and always the same one: the lowest id among the
// person's unnumbered rows of that subject. Which row a bare GROUP BY keeps
// depends on the index the server happens to use (a row booked under the
// masked number sorts before the full number), so the row is named by its id.
const QString kLookupHead = QStringLiteral(
    "select s.*, if(s.ChargeVerify=1, \"核查通过\", \"未核查\") as ChargeVerifyStr, "
    "(case when s.TestSub = 1 then \"理论考试\" when s.TestSub=2 then \"科目二\" when s.TestSub=3 then \"科目三\" "
    "when s.TestSub=4 then \"安全文明考试\" end) as Sub from student_info s "
    "join (select min(id) as id from student_info where ");
const QString kLookupTail = QStringLiteral(
    " and TestDate=CURRENT_DATE and TestSub<4 and SortSequence<1 group by TestSub) as lowest on s.id=lowest.id "
    "order by s.TestSub asc");
const QString kMaskedCondition = QStringLiteral(" (IDCardNum=:aIDCardNum or IDCardNum=:IDCardNumEX)");
const QString kPlainCondition = QStringLiteral(" IDCardNum=:aIDCardNum");

const QString kMark = QStringLiteral("update student_info set ChargeVerify=1 where id=:aID");
const QString kUnmark = QStringLiteral("update student_info set ChargeVerify=0 where id=:aID");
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
    if (!vm::cardNumber(m_card).isEmpty())
        vm::ClearIDCardInfo(m_card);
}

bool ChargeFlow::reconnectForInput()
{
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
    const QString masked = vm::MaskText(number);
    const QString sql = kLookupHead + (masked.isEmpty() ? kPlainCondition : kMaskedCondition) + kLookupTail;
    // A number the table's GBK cannot hold is on no row; the server would
    // refuse the comparison.
    QSqlQuery q;
    if (vm::fitsServerGbk(number))
        q = m_dm.exec(sql, {{QStringLiteral("aIDCardNum"), number}, {QStringLiteral("IDCardNumEX"), masked}});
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
    int chosen = 1;
    if (rows.size() > 1) {
        chosen = ChooseRow ? ChooseRow(rows) : 0;
        if (chosen < 1 || chosen > rows.size())
            return;
    }
    const ChargeRow &row = rows.at(chosen - 1);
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
        m_dm.exec(kUnmark, {{QStringLiteral("aID"), m_screen.PanelInfoTag}});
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
    m_screen.PanelInfoTag = 0;
}

} // namespace charge
