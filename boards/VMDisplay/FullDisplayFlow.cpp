/*
 * Polls today's active full-screen notices for the board's subjects and moves the joined notice
 * text up through the window. poll stores what it finds, and scroll takes that text only when a
 * pass starts. A new notice therefore shows only after a poll followed by the end of the current
 * pass.
 */
#include "FullDisplayFlow.h"

#include <QSqlQuery>

namespace display {

namespace {
// GROUP BY TestSubStr returns at most one row per TestSubStr value. %1 receives the subject list
// exactly as it was passed in.
const QString kActiveNotices = QStringLiteral(
    "select DisplayContent from fulldisplay_rec where TestDate=CURRENT_DATE and FullDisplay=1 and IsDel=0"
    " and TestSub in (%1) group by TestSubStr");
}

FullDisplayFlow::FullDisplayFlow(const DisplayConfig &cfg, QString subjectList)
    : m_cfg(cfg)
    , m_subjectList(std::move(subjectList))
{
}

QString FullDisplayFlow::poll()
{
    QString found;
    try {
        const std::unique_ptr<vm::DbConnection> conn = tickConnection(m_cfg, "FullDisplay");
        QSqlQuery q = conn->exec(kActiveNotices.arg(m_subjectList));
        QStringList texts;
        while (q.next())
            texts << q.value(0).toString();
        found = texts.join(QStringLiteral("\r\n"));
    } catch (const vm::DbError &) {
        // The fault text is not empty, so a failed poll keeps the window open and also counts as a
        // found poll.
        found = kNetworkFault;
    }
    m_foundText = found;
    if (!found.isEmpty())
        ++m_foundPolls;
    return found;
}

void FullDisplayFlow::scroll(int windowHeight, int lineHeight, const std::function<int(const QString &)> &lines)
{
    // At a pass start the memo is placed one pixel below the window, and the height is recomputed
    // only when the text changed. For example, 3 lines at a line height of 30 give 3 × 31 = 93.
    // The memo does not move on this tick.
    if (m_restart) {
        m_restart = false;
        m_memo.top = windowHeight + 1;
        if (m_foundText != m_memo.text) {
            m_memo.text = m_foundText;
            m_memo.height = lines(m_memo.text) * (lineHeight + 1);
        }
        return;
    }
    if (m_memo.text.isEmpty())
        return;
    // The memo keeps moving while any of it is still below the top edge. With top 5 and height 93,
    // 98 > 0, so it steps to -15. Once top + height ≤ 0, the next tick restarts the pass.
    if (m_memo.top + m_memo.height > 0) {
        m_memo.top -= 20;
    } else {
        m_restart = true;
        m_memo.top = windowHeight + 1;
    }
}

} // namespace display
