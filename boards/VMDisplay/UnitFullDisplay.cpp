/*
 * Full-screen notice window. A one-second timer polls through FullDisplayFlow, and a 300 ms timer
 * places the label at the flow's memo position. Scrolling starts with the first poll that finds
 * something. The window closes as accepted once a poll finds nothing, and Escape asks for
 * confirmation before closing as rejected.
 */
#include "UnitFullDisplay.h"

#include "BoardStyle.h"
#include "KioskLook.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <climits>

namespace display {

TFormFullDisplay::TFormFullDisplay(const DisplayConfig &cfg, const QString &subjectList, vm::MessagePrompter &prompter,
                                   QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_flow(cfg, subjectList)
    , m_prompter(prompter)
{
    setWindowState(windowState() & ~Qt::WindowMaximized);
    vm::kioskFrame(this, vm::kBoardBackColor);

    MemoContent = new QLabel(this);
    MemoContent->setWordWrap(true);
    MemoContent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MemoContent->setFont(vm::boardSongFont(24, true));
    MemoContent->setStyleSheet(QStringLiteral("color: white; background: transparent; border: none"));

    TimerSearch = new QTimer(this);
    TimerSearch->setInterval(1000);
    TimerMove = new QTimer(this);
    TimerMove->setInterval(300);
    connect(TimerSearch, &QTimer::timeout, this, &TFormFullDisplay::TimerSearchTimer);
    connect(TimerMove, &QTimer::timeout, this, &TFormFullDisplay::TimerMoveTimer);
}

int TFormFullDisplay::memoLines(const QString &text) const
{
    // Text is wrapped at the label's current width (at least 1) and the height is rounded up to
    // whole line spacings. A height of 70 at spacing 32 gives 3, and any non-empty text counts at
    // least 1 line.
    if (text.isEmpty())
        return 0;
    const QFontMetrics fm(MemoContent->font());
    const QRect r = fm.boundingRect(QRect(0, 0, qMax(1, MemoContent->width()), INT_MAX), Qt::TextWordWrap, text);
    return qMax(1, (r.height() + fm.lineSpacing() - 1) / fm.lineSpacing());
}

void TFormFullDisplay::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // The line height comes from a single glyph's bounding box, not from lineSpacing; the flow
    // adds one pixel per line.
    m_lineHeight = QFontMetrics(MemoContent->font()).boundingRect(QStringLiteral("王")).height();
    MemoContent->setGeometry(4, height() + 1, width() - 2, memoLines(MemoContent->text()) * (m_lineHeight + 1));
    TimerSearch->start();
}

void TFormFullDisplay::TimerSearchTimer()
{
    // Restarting after the synchronous poll makes the next second count from the end of the poll.
    TimerSearch->stop();
    const QString found = m_flow.poll();
    TimerSearch->start();
    if (found.isEmpty()) {
        TimerSearch->stop();
        TimerMove->stop();
        done(QDialog::Accepted);
        return;
    }
    // foundPolls is 1 only after the first non-empty poll, so the move timer is started once.
    if (m_flow.foundPolls() == 1)
        TimerMove->start();
}

void TFormFullDisplay::TimerMoveTimer()
{
    const QString shown = m_flow.memo().text;
    m_flow.scroll(height(), m_lineHeight, [this](const QString &t) {
        // CR LF is turned into LF before measuring, matching the text the label shows.
        return memoLines(QString(t).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    });
    const FullDisplayFlow::Memo &memo = m_flow.memo();
    // The label's text is set only when the flow took new text, which happens only at a pass
    // start.
    if (memo.text != shown)
        MemoContent->setText(QString(memo.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    MemoContent->setGeometry(4, memo.top, width() - 2, memo.height);
}

void TFormFullDisplay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return vm::TFormBaseForm::keyPressEvent(event);
    // Only a confirmed answer closes the window; declining leaves both timers running.
    if (m_prompter.ask(this, QStringLiteral("提示"), QStringLiteral("确定要退出吗?")))
        done(QDialog::Rejected);
}

} // namespace display
