/*
 * Drives the fee board's scrolling bottom line. Each TimerMoveTimer tick steps the label left
 * until its text has scrolled fully off, then counts a pass and restarts it from the right edge.
 * After CallTimes passes the count resets and the next tick fetches new text. fetch joins every
 * ticket called today into one string, uses the network-fault text when the query throws, and
 * closes the connection afterwards.
 */
#include "FeeBottomLine.h"

#include <QSqlQuery>

namespace feedisplay {

namespace {
const QString kCalled = QStringLiteral(
    "select `Name`, WindowNum, SortSequence, (case when SubjectSelected=0 then \"\" when SubjectSelected=1 then \"k1-\""
    " when SubjectSelected=2 then \"k2-\" when SubjectSelected=3 then \"k3-\" end) as subject"
    " from fee_stuinfo where FeeDate=CURRENT_DATE and `Status`=1");
} // namespace

FeeBottomLine::FeeBottomLine(const FeeDisplayConfig &cfg, vm::DbConnection &dm)
    : m_cfg(cfg)
    , m_dm(dm)
{
}

QString FeeBottomLine::callText(vm::DbConnection &conn)
{
    QString text;
    QSqlQuery q = conn.exec(kCalled);
    while (q.next()) {
        text += QStringLiteral(" 请 ") + q.value(3).toString() + q.value(2).toString() + QStringLiteral("号 ")
                + q.value(0).toString() + QStringLiteral(" 到") + q.value(1).toString()
                + QStringLiteral("号窗口办理业务；");
    }
    return text;
}

const vm::MovingLabel &FeeBottomLine::TimerMoveTimer(int labelWidth)
{
    if (m_passesDone == 0 && m_idle) {
        fetch();
        return m_label;
    }
    if (m_label.left + labelWidth > 0) {
        m_label.step();
        return m_label;
    }
    ++m_passesDone;
    m_idle = true;
    // With CallTimes 2, the second pass leaves the label off-screen, and the next tick refetches.
    if (m_passesDone >= m_cfg.CallTimes)
        m_passesDone = 0;
    else
        m_label.left = m_cfg.W;
    return m_label;
}

void FeeBottomLine::fetch()
{
    QString text, error;
    m_idle = false;
    m_label.left = m_cfg.W;
    try {
        text = callText(m_dm);
    } catch (const vm::DbError &) {
        error = kNetworkFault;
    }
    if (text.isEmpty() && !error.isEmpty())
        text = error;
    m_label.text = text;
    if (!text.isEmpty())
        m_label.step();
    m_dm.close();
}

} // namespace feedisplay
