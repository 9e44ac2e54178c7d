#include "UnitMain.h"

#include "BoardStyle.h"
#include "ScreenText.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace status {

namespace {
constexpr int kRefreshMs = 5000;
constexpr int kPanelHeight = 30;

QLabel *boardLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFont(vm::boardSongFont(24, true));
    l->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    return l;
}
} // namespace

TFormMain::TFormMain(const StatusConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_cfg(cfg)
    , m_flow(m_cfg, dm)
    , m_prompter(prompter)
{
    setWindowTitle(QString::fromLatin1(kProgram));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setWindowFlag(Qt::FramelessWindowHint, true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, vm::bgrColor(vm::kBoardBackColor));
    setPalette(pal);

    PanelTop = new QLabel(this);
    PanelTop->setAutoFillBackground(true);
    QPalette panelPal = PanelTop->palette();
    panelPal.setColor(QPalette::Window, vm::bgrColor(vm::kTitlePanelColor));
    panelPal.setColor(QPalette::WindowText, Qt::white);
    PanelTop->setPalette(panelPal);
    PanelTop->setFont(vm::boardSongFont(24, true));
    PanelTop->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelGround = boardLabel(PanelTop);
    LabelGround->move(125, 4);
    LabelTopLeft = boardLabel(PanelTop);
    LabelTopLeft->setText(QStringLiteral("V2.0.1"));
    LabelTopLeft->move(28, 4);
    LabelTopLeft->adjustSize();
    LabelBottom = boardLabel(this);

    TimerPaint = new QTimer(this);
    TimerPaint->setInterval(kRefreshMs);
    TimerTime = new QTimer(this);
    connect(TimerPaint, &QTimer::timeout, this, &TFormMain::TimerPaintTimer);
    connect(TimerTime, &QTimer::timeout, this, &TFormMain::TimerTimeTimer);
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
    if (m_cfg.W == 0 || m_cfg.H == 0) {
        const QScreen *s = QGuiApplication::primaryScreen();
        const QSize size = s ? s->size() : QSize(800, 600);
        m_cfg.W = size.width();
        m_cfg.H = size.height();
    }
    setGeometry(0, 0, m_cfg.W + 4, m_cfg.H);
    PanelTop->setGeometry(0, 0, m_cfg.W + 4, kPanelHeight);
    LabelBottom->move(10, m_cfg.H - 50);
    if (m_cfg.W < 480) {
        for (QLabel *l : {LabelGround, PanelTop}) {
            QFont f = l->font();
            f.setPointSize(qMax(1, m_cfg.S));
            l->setFont(f);
        }
        LabelBottom->setFont(vm::boardSongFont(m_cfg.S, true));
    }
    LabelGround->clear();
    const StatusFlow::Start start = m_flow.FormShow();
    if (start.site)
        showSite(*start.site);
    LabelBottom->setText(start.bottom);
    LabelBottom->adjustSize();
}

void TFormMain::showSite(const SiteRead &site)
{
    LabelGround->setText(site.groundLabel);
    LabelGround->adjustSize();
    if (m_cfg.W < 480)
        LabelGround->move(LabelGround->x(), (PanelTop->height() - LabelGround->height()) / 2);
    m_clock = site.serverTime;
    m_clockValid = true;
    PanelTop->setText(vm::boardClockText(m_clock, m_cfg.W));
    TimerTime->start(vm::firstClockInterval(m_clock));
}

void TFormMain::TimerTimeTimer()
{
    m_clock = m_clock.addSecs(60);
    PanelTop->setText(vm::boardClockText(m_clock, m_cfg.W));
    TimerTime->setInterval(60000);
}

void TFormMain::TimerPaintTimer()
{
    TimerPaint->stop();
    LabelBottom->clear();
    const StatusFlow::Refresh r = m_flow.TimerPaintTimer(m_clockValid);
    if (r.site)
        showSite(*r.site);
    if (!r.image.isNull()) {
        const StatusGeometry g = statusGeometry(m_cfg);
        m_tableImage = r.image;
        m_tableY = g.drawY;
        LabelBottom->setFont(vm::boardSongFont(g.f, true));
        LabelBottom->move(LabelBottom->x(), g.labelBottomTop);
        update();
    }
    LabelBottom->setText(r.bottom);
    LabelBottom->adjustSize();
    TimerPaint->start();
}

void TFormMain::paintEvent(QPaintEvent *event)
{
    vm::TFormBaseForm::paintEvent(event);
    if (m_tableImage.isNull())
        return;
    QPainter p(this);
    p.drawImage(2, m_tableY, m_tableImage);
}

void TFormMain::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        vm::askExit(m_prompter, this);
    else
        vm::TFormBaseForm::keyPressEvent(event);
}

} // namespace status
