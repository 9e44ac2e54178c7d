/*
 * Runs the status board window. The constructor lays out the title labels and timers. The first
 * show places the board and reads the site name and server time. Each paint tick asks StatusFlow
 * for counts and a table image. showSite sets the title and starts the clock from whichever read
 * returned a site, and the bottom label carries the network-fault text or nothing.
 */
#include "UnitMain.h"

#include "BoardSize.h"

#include "BoardStyle.h"
#include "KioskLook.h"
#include "ScreenText.h"

#include <QLabel>
#include <QTimer>

namespace status {

namespace {
// The handler restarts the timer after each refresh, so this counts from the end of one refresh to
// the start of the next.
constexpr int kRefreshMs = 5000;
} // namespace

// m_flow refers to the form's own copy of the configuration, declared before it, not to the
// caller's `cfg`.
TFormMain::TFormMain(const StatusConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent)
    : vm::BoardForm(prompter, parent)
    , m_cfg(cfg)
    , m_flow(m_cfg, dm)
{
    setWindowTitle(QString::fromLatin1(kProgram));
    LabelGround = vm::boardLabel(PanelTop, 24);
    LabelGround->move(125, 4);
    LabelTopLeft = vm::boardLabel(PanelTop, 24, true, QStringLiteral("V2.0.1"));
    LabelTopLeft->move(28, 4);
    LabelTopLeft->adjustSize();
    setTitleLabels({LabelTopLeft, LabelGround});
    LabelBottom = vm::boardLabel(this, 24);

    TimerPaint = new QTimer(this);
    TimerPaint->setInterval(kRefreshMs);
    TimerTime = new QTimer(this);
    connect(TimerPaint, &QTimer::timeout, this, &TFormMain::TimerPaintTimer);
    connect(TimerTime, &QTimer::timeout, this, &TFormMain::TimerTimeTimer);
    m_clock = std::make_unique<vm::MinuteClock>(*TimerTime, *PanelTop,
                                                [this](const QDateTime &t) { return fitTitleClock(vm::boardClockText(t, m_cfg.W)); });
    // The first refresh comes five seconds after construction.
    TimerPaint->start();
}

void TFormMain::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::FormShow()
{
    placeBoard(m_cfg.W, m_cfg.H, kPanelHeight);
    LabelBottom->move(10, m_cfg.H - 50);
    if (const std::optional<int> size = vm::narrowBoardTextSize(m_cfg.W, m_cfg.S)) {
        vm::setPointSize({LabelGround, PanelTop}, *size);
        LabelBottom->setFont(vm::boardSongFont(*size, true));
    }
    placeBottomLine(LabelBottom, LabelBottom->y(), m_cfg.H);
    // The title stays empty until a site is read.
    setTitleText(LabelGround, QString());
    const StatusFlow::Start start = m_flow.FormShow();
    // If the read failed, the clock stays stopped and each paint tick tries the site again.
    if (start.site)
        showSite(*start.site);
    LabelBottom->setText(start.bottom);
    LabelBottom->adjustSize();
}

void TFormMain::showSite(const SiteRead &site)
{
    setTitleText(LabelGround, site.groundLabel);
    // On a narrow board the site label is centred vertically in the title panel.
    if (m_cfg.W < vm::kNarrowBoardWidth)
        LabelGround->move(LabelGround->x(), (PanelTop->height() - LabelGround->height()) / 2);
    m_clock->start(site.serverTime);
}

void TFormMain::TimerTimeTimer() { m_clock->tick(); }

void TFormMain::TimerPaintTimer()
{
    TimerPaint->stop();
    // The label stays empty after a successful refresh, since r.bottom is then empty.
    LabelBottom->clear();
    const StatusFlow::Refresh r = m_flow.TimerPaintTimer(m_clock->started());
    if (r.site)
        showSite(*r.site);
    // A null image means the read failed: the table keeps its last picture and the label keeps its
    // place.
    if (!r.image.isNull()) {
        const StatusGeometry g = statusGeometry(m_cfg);
        showTable(r.image, g.drawY);
        // The table's rows per page are reckoned with this font.
        LabelBottom->setFont(bottomLineFont(m_cfg));
        LabelBottom->move(LabelBottom->x(), g.labelBottomTop);
    }
    LabelBottom->setText(r.bottom);
    LabelBottom->adjustSize();
    TimerPaint->start();
}

} // namespace status
