/*
 * Drives the board's two scrolling lines one tick at a time; the window supplies only the width of
 * the text it shows. BottomLineFlow rereads the repeat count and default text at the start of each
 * pass. It then shows the next unread call text from the shared CallState, or the default text
 * when none is waiting. TopLineFlow first checks for an active full-screen notice and only
 * otherwise refreshes or moves the top text. Both open a connection on each tick and send repeated
 * database failures through RepeatedFailureLog.
 */
#include "ScrollLines.h"

#include "ServerTime.h"
#include "UnitDebugLog.h"

#include <QSqlQuery>

namespace display {

namespace {
const QString kBottomSettings = QStringLiteral("select CallTimes, ContentBottom from baseinfo_set limit 1");
// Only whether a row exists matters here, so one row is enough.
const QString kFullDisplayActive = QStringLiteral(
    "select id from fulldisplay_rec where TestDate=CURRENT_DATE and FullDisplay=1 and IsDel=0 and TestSub in (%1) limit 1");
// Notices cleared at the desk are stored as the empty text: they join no list.
const QString kTopContent = QStringLiteral(
    "select GROUP_CONCAT(TopContent SEPARATOR \"; \") as aaa from call_param"
    " where TestDate=CURRENT_DATE and TestSub in (%1) and TopContent<>\"\"");
} // namespace

BottomLineFlow::BottomLineFlow(const DisplayConfig &cfg, CallState &state, const vm::TickClock &clock)
    : m_cfg(cfg)
    , m_state(state)
    , m_settingsFailure(clock, [this](const QString &line) { log(line); })
{
}

void BottomLineFlow::log(const QString &text) const
{
    vm::WriteDebugLog(this, QStringLiteral("VMDisplay_TimerMoveTimer"), QStringLiteral("TimerMoveTimer"), text);
}

const vm::MovingLabel &BottomLineFlow::TimerMoveTimer(int labelWidth)
{
    // The next text is taken only when the line is idle and no passes are counted. When passes
    // remain, the else branch below has already put the same text back at the right edge, and the
    // next tick just resumes stepping it.
    if (m_passesDone == 0 && m_idle) {
        takeNextText();
        return m_label;
    }
    // Stepping continues while the text's right end (left + labelWidth) is still past the left
    // edge.
    if (!m_label.text.isEmpty() && m_label.left + labelWidth > 0) {
        m_label.step();
        return m_label;
    }
    // One pass is over.
    m_passesDone = m_label.text.isEmpty() ? m_passesWanted : m_passesDone + 1;
    m_idle = true;
    // A pass of the default text resets the count to 0. The next tick therefore rereads the
    // settings and checks for waiting call texts again.
    if (!m_defaultFlag && m_passesDone >= m_passesWanted) {
        m_passesDone = 0;
    } else {
        m_label.left = m_cfg.W;
        if (m_defaultFlag)
            m_passesDone = 0;
    }
    log(QStringLiteral("屏幕底部信息显示_结束"));
    return m_label;
}

void BottomLineFlow::takeNextText()
{
    m_idle = false;
    m_label.left = m_cfg.W;
    try {
        const std::unique_ptr<vm::DbConnection> conn = tickConnection(m_cfg, "Bottom");
        QSqlQuery q = conn->exec(kBottomSettings);
        if (q.next()) {
            m_passesWanted = callRepeats(q.value(0));
            m_defaultText = q.value(1).toString();
        } else {
            m_passesWanted = 0;
            m_defaultText.clear();
        }
        m_settingsFailure.success();
    } catch (const vm::DbError &e) {
        // When the settings cannot be read, the fault text becomes the default text.
        // m_passesWanted keeps its last value.
        m_defaultText = kNetworkFault;
        m_settingsFailure.failure(QStringLiteral("查询屏幕底部显示的参数出错：") + e.message());
    }
    QString text;
    // m_readPos advances only when a call text is taken, so each appended text is shown once, in
    // append order.
    if (m_state.bottomText(m_readPos, text)) {
        m_label.text = text;
        m_defaultFlag = false;
        ++m_readPos;
        log(QStringLiteral("屏幕底部信息显示_开始"));
    } else {
        m_label.text = m_defaultText;
        if (!m_defaultText.isEmpty())
            m_defaultFlag = true;
    }
    // The first step happens on this same tick. An empty text is never stepped; the next tick ends
    // its pass.
    if (!m_label.text.isEmpty())
        m_label.step();
}

TopLineFlow::TopLineFlow(const DisplayConfig &cfg, const vm::TickClock &clock)
    : m_cfg(cfg)
    , m_tickFailure(clock, [this](const QString &line) { log(line); })
    , m_fullDisplayFailure(clock, [this](const QString &line) { log(line); })
{
}

void TopLineFlow::log(const QString &text) const
{
    vm::WriteDebugLog(this, QStringLiteral("VMDisplay_TimerTopContent"), QStringLiteral("TimerTopContentTimer"), text);
}

TopLineFlow::Tick TopLineFlow::TimerTopContentTimer(int labelWidth, bool clockValid)
{
    Tick tick;
    const QString subjects = m_cfg.SubjectList();
    try {
        const std::unique_ptr<vm::DbConnection> conn = tickConnection(m_cfg, "Top");
        // A server that cannot be reached fails the whole tick, not only its first query.
        conn->open();
        try {
            // A failure of this query alone is logged separately and leaves openFullDisplay false,
            // so the tick goes on to the top text.
            tick.openFullDisplay = conn->exec(kFullDisplayActive.arg(subjects)).next();
            m_fullDisplayFailure.success();
        } catch (const vm::DbError &e) {
            m_fullDisplayFailure.failure(QStringLiteral("查询是否有需要全屏显示的内容出错：") + e.message());
        }
        // While a full-screen notice is active, the top line neither queries nor moves.
        if (tick.openFullDisplay) {
            m_tickFailure.success();
            return tick;
        }
        if (m_idle) {
            log(QStringLiteral("查询并显示顶部信息"));
            m_idle = false;
            m_label.left = m_cfg.W;
            // The server time is read only when the caller reports that its clock is not valid,
            // and is handed back in the Tick.
            if (!clockValid)
                tick.serverTime = vm::readServerTime(*conn);
            QString text = conn->scalar(kTopContent.arg(subjects)).toString();
            if (!text.isEmpty())
                text.prepend(QStringLiteral("温馨提示："));
            m_label.text = text;
            if (!text.isEmpty())
                m_label.step();
            log(QStringLiteral("查询并显示顶部信息_查询结束"));
        } else if (m_label.left + labelWidth > 0) {
            m_label.step();
        } else {
            m_idle = true;
            m_label.left = m_cfg.W;
            log(QStringLiteral("查询并显示顶部信息_显示结束"));
        }
        m_tickFailure.success();
    } catch (const vm::DbError &e) {
        m_tickFailure.failure(QStringLiteral("查询并显示顶部信息异常：") + e.message());
    }
    return tick;
}

} // namespace display
