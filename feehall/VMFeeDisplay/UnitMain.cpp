/*
 * Drives the fee hall board's screen from three timers. The constructor builds the labels and
 * timers and schedules the first table paint one second out. The first show lays out the board,
 * starts the clock from the server time and starts the calling thread, after which the move timer
 * scrolls the bottom line. Each timer handler stops its timer, asks the matching flow object for
 * the next step, then restarts it, so the wait counts from the end of the step.
 */
#include "UnitMain.h"

#include "BoardSize.h"
#include "UnitCallThread.h"

#include "KioskLook.h"
#include "ScreenText.h"
#include "ServerTime.h"

#include <QLabel>
#include <QTimer>

namespace feedisplay {

namespace {
constexpr int kMoveInterval = 170;
constexpr int kFirstPaint = 1000;
} // namespace

TFormMain::TFormMain(const FeeDisplayConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter,
                     QWidget *parent)
    : vm::BoardForm(prompter, parent)
    , m_cfg(cfg)
    , m_dm(dm)
    , m_table(m_cfg, dm)
    , m_bottom(m_cfg, dm)
{
    setWindowTitle(QString::fromLatin1(kProgram));
    LabelTopLeft = vm::boardLabel(PanelTop, 24, true, QStringLiteral("V2.0.1"));
    LabelTopLeft->move(28, 2);
    LabelTopLeft->adjustSize();
    setTitleLabels({LabelTopLeft});
    LabelGoOn = vm::boardLabel(this, 24);
    LabelGoOn->hide();

    TimerPaint = new QTimer(this);
    TimerMove = new QTimer(this);
    TimerMove->setInterval(kMoveInterval);
    TimerTime = new QTimer(this);
    connect(TimerPaint, &QTimer::timeout, this, &TFormMain::TimerPaintTimer);
    connect(TimerMove, &QTimer::timeout, this, &TFormMain::TimerMoveTimer);
    connect(TimerTime, &QTimer::timeout, this, &TFormMain::TimerTimeTimer);
    m_clock = std::make_unique<vm::MinuteClock>(*TimerTime, *PanelTop,
                                                [this](const QDateTime &t) { return fitTitleClock(vm::boardClockText(t, m_cfg.W)); });
    TimerPaint->start(kFirstPaint);
}

TFormMain::~TFormMain()
{
    // Joins the calling thread in the body, before any member or the base form is destroyed.
    // TCallThread's destructor cuts a running pause short and waits for the current spoken text to
    // finish.
    m_thread.reset();
}

void TFormMain::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // showEvent fires on every show; the flag makes FormShow run once, so the calling thread is
    // started only once.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::FormShow()
{
    placeBoard(m_cfg.W, m_cfg.H, kPanelHeight);
    // Starts the bottom line at an x equal to the board width: W=1024, H=768 puts it at (1024,
    // 718), and placeBottomLine then reuses that y.
    LabelGoOn->move(m_cfg.W, m_cfg.H - 50);
    if (const std::optional<int> size = vm::narrowBoardTextSize(m_cfg.W, m_cfg.S))
        vm::setPointSize({PanelTop}, *size);
    // The table's rows per page are reckoned with this font.
    LabelGoOn->setFont(bottomLineFont(m_cfg));
    placeBottomLine(LabelGoOn, LabelGoOn->y(), m_cfg.H);
    layoutTitleLine();

    // A board whose first clock read fails shows no clock for the whole run.
    if (const auto t = vm::readServerTime(m_dm))
        m_clock->start(*t);

    // pauseMs and the failure log's clock keep their defaults, 2000 ms and the system's clock.
    TCallThread::Settings ts;
    ts.db = boardDbSettings(m_dm);
    ts.CallTimes = m_cfg.CallTimes;
    ts.isCallSortNo = m_cfg.isCallSortNo;
    m_thread = std::make_unique<TCallThread>(ts);
    m_thread->start();
    TimerMove->start();
}

void TFormMain::TimerTimeTimer() { m_clock->tick(); }

void TFormMain::TimerPaintTimer()
{
    TimerPaint->stop();
    m_lastTable = m_table.TimerPaintTimer();
    // An interval of 0 keeps the current one. After the first 1000 ms tick, a tick returning 5000
    // makes later ticks fire 5 s after each handler ends, while 0 leaves them at 1000 ms.
    if (m_lastTable.interval > 0)
        TimerPaint->setInterval(m_lastTable.interval);
    if (!m_lastTable.image.isNull()) {
        const TableGeometry g = tableGeometry(m_cfg);
        showTable(m_lastTable.image, g.drawY);
        // Only the y changes, so the scrolling x position of LabelGoOn is kept.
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

} // namespace feedisplay
