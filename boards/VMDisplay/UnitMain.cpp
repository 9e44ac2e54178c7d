/*
 * Runs the call board's main window. The constructor builds the title labels and four timers; the
 * first show places the board, starts the clock from the server time, and starts the calling
 * thread and the bottom-line scroll. Each timer handler stops its timer, does one tick through its
 * flow object (table, bottom line or top line) and restarts it, so a slow tick never overlaps the
 * next one. The table and bottom-line flows share m_callState with the calling thread. When a
 * top-line tick asks for it, the paint and move timers pause while the modal full-screen notice
 * runs.
 */
#include "UnitMain.h"

#include "CallTableDrawer.h"
#include "BoardSize.h"
#include "UnitCallThread.h"
#include "UnitFullDisplay.h"

#include "KioskLook.h"
#include "PcIdentity.h"
#include "ScreenText.h"
#include "ServerTime.h"
#include "UnitDebugLog.h"

#include <QLabel>
#include <QTimer>

namespace display {

namespace {
// Milliseconds between steps of both scrolling lines.
constexpr int kMoveInterval = 170;
} // namespace

// The flows keep m_cfg and m_callState, which the header declares before them, so both are
// initialised before the flows are built.
TFormMain::TFormMain(const DisplayConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent)
    : vm::BoardForm(prompter, parent)
    , m_cfg(cfg)
    , m_dm(dm)
    , m_table(m_cfg, m_callState)
    , m_bottom(m_cfg, m_callState)
    , m_top(m_cfg)
{
    setWindowTitle(QStringLiteral("叫号管理"));
    LabelTestSub = vm::boardLabel(PanelTop, 24);
    LabelTestSub->move(125, 6);
    LabelVersion = vm::boardLabel(PanelTop, 24, true, QStringLiteral("V2.0.1"));
    LabelVersion->move(28, 6);
    LabelVersion->adjustSize();
    setTitleLabels({LabelVersion, LabelTestSub});
    LabelGoOnTop = vm::boardLabel(this, 24);
    LabelGoOnTop->hide();
    LabelGoOn = vm::boardLabel(this, 24);
    LabelGoOn->hide();

    // TimerPaint gets no interval here; the first paint comes from start(1000), and later
    // intervals come from the table flow.
    TimerPaint = new QTimer(this);
    TimerMove = new QTimer(this);
    TimerMove->setInterval(kMoveInterval);
    TimerTopContent = new QTimer(this);
    TimerTopContent->setInterval(kMoveInterval);
    TimerTime = new QTimer(this);
    connect(TimerPaint, &QTimer::timeout, this, &TFormMain::TimerPaintTimer);
    connect(TimerMove, &QTimer::timeout, this, &TFormMain::TimerMoveTimer);
    connect(TimerTopContent, &QTimer::timeout, this, &TFormMain::TimerTopContentTimer);
    connect(TimerTime, &QTimer::timeout, this, &TFormMain::TimerTimeTimer);
    // The clock's text callback formats the time for the board's width and fits it into the title
    // panel.
    m_clock = std::make_unique<vm::MinuteClock>(*TimerTime, *PanelTop,
                                                [this](const QDateTime &t) { return fitTitleClock(vm::boardClockText(t, m_cfg.W)); });
    TimerPaint->start(1000);
}

TFormMain::~TFormMain()
{
    // Ends the thread first, while m_callState and the flows it was built with are still alive.
    m_thread.reset();
}

QString TFormMain::bottomText() const { return LabelGoOn->text(); }
QString TFormMain::topText() const { return LabelGoOnTop->text(); }

void TFormMain::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // Only the first show runs FormShow, so showing the form again never starts a second thread or
    // restarts the timers.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::FormShow()
{
    placeBoard(m_cfg.W, m_cfg.H, kPanelHeight);
    LabelGoOn->move(m_cfg.W, m_cfg.H - 50);
    LabelGoOnTop->move(m_cfg.W, 34);
    const std::optional<int> narrowSize = vm::narrowBoardTextSize(m_cfg.W, m_cfg.S);
    if (narrowSize)
        vm::setPointSize({LabelTestSub, PanelTop}, *narrowSize);
    // The table's rows per page are reckoned with this font.
    LabelGoOn->setFont(bottomLineFont(m_cfg));
    placeBottomLine(LabelGoOn, LabelGoOn->y(), m_cfg.H);
    setTitleText(LabelTestSub, m_cfg.subjectsLabel());
    // On a narrow board the subject label is centred vertically in the title panel: a 30-pixel
    // panel and a 20-pixel label give y = 5.
    if (m_cfg.W < vm::kNarrowBoardWidth)
        LabelTestSub->move(LabelTestSub->x(), (PanelTop->height() - LabelTestSub->height()) / 2);

    // With no server time the clock stays stopped; a later top-line tick may still supply one.
    if (const auto t = vm::readServerTime(m_dm))
        m_clock->start(*t);

    const QString pcId = vm::GetMacAddress();
    // Only the top-line tick can open the full display, so with ShowTop other than 1 it never
    // opens.
    if (m_cfg.ShowTop == 1)
        TimerTopContent->start();

    TCallThread::Settings ts;
    ts.db = boardDbSettings(m_cfg);
    ts.SubjectList = m_cfg.SubjectList();
    ts.pcId = pcId;
    // The thread gets its own database settings, not the `dm` connection.
    m_thread = std::make_unique<TCallThread>(ts, m_callState);
    m_thread->start();
    TimerMove->start();
}

void TFormMain::TimerTimeTimer() { m_clock->tick(); }

void TFormMain::TimerPaintTimer()
{
    // Stopping first makes the next interval count from the end of this paint.
    TimerPaint->stop();
    m_lastTable = m_table.TimerPaintTimer();
    // A zero or negative interval keeps the previous one.
    if (m_lastTable.interval > 0)
        TimerPaint->setInterval(m_lastTable.interval);
    // A null image leaves the table and the bottom line where they are.
    if (!m_lastTable.image.isNull()) {
        const TableGeometry g = tableGeometry(m_cfg);
        showTable(m_lastTable.image, g.drawY);
        LabelGoOn->move(LabelGoOn->x(), g.labelGoOnTop);
    }
    TimerPaint->start();
}

void TFormMain::TimerMoveTimer()
{
    TimerMove->stop();
    vm::showMovingLabel(LabelGoOn, m_bottom.TimerMoveTimer(vm::movingLabelWidth(LabelGoOn)));
    TimerMove->start();
}

void TFormMain::TimerTopContentTimer()
{
    TimerTopContent->stop();
    const TopLineFlow::Tick tick =
        m_top.TimerTopContentTimer(vm::movingLabelWidth(LabelGoOnTop), m_clock->started());
    // On that tick the top label is not updated and any server time it carries is not used.
    if (tick.openFullDisplay) {
        showFullDisplay();
    } else {
        vm::showMovingLabel(LabelGoOnTop, m_top.label());
        if (tick.serverTime)
            m_clock->start(*tick.serverTime);
    }
    TimerTopContent->start();
}

void TFormMain::showFullDisplay()
{
    // The top-line timer is already stopped by the caller, so only TimerTime keeps running while
    // the notice is up.
    TimerPaint->stop();
    TimerMove->stop();
    const QString program = QString::fromLatin1(kProgram);
    const QString routine = QStringLiteral("TimerTopContentTimer");
    vm::WriteDebugLog(this, program, routine, QStringLiteral("打开全屏显示的内容窗口"));
    {
        // The block ends the notice before the timers restart.
        TFormFullDisplay notice(m_cfg, m_cfg.SubjectList(), m_prompter, this);
        // The notice starts one pixel below the title panel: with H 768 and a 30-pixel panel, y is
        // 31 and the height 734.
        notice.setGeometry(0, PanelTop->height() + 1, m_cfg.W + 1, m_cfg.H - PanelTop->height() - 4);
        // exec runs a local event loop, so the clock still ticks while the notice is open.
        notice.exec();
    }
    vm::WriteDebugLog(this, program, routine, QStringLiteral("退出全屏显示的内容窗口"));
    TimerPaint->start();
    TimerMove->start();
}

} // namespace display
