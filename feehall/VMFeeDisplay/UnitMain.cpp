#include "UnitMain.h"

#include "UnitCallThread.h"

#include "BoardStyle.h"
#include "ScreenText.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace feedisplay {

namespace {
constexpr int kMoveInterval = 170;
constexpr int kFirstPaint = 1000;
const QString kServerTime = QStringLiteral("select CURRENT_TIMESTAMP as SvrTime");

QLabel *boardLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFont(vm::boardSongFont(24, true));
    l->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    return l;
}
} // namespace

TFormMain::TFormMain(const FeeDisplayConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter,
                     QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_cfg(cfg)
    , m_dm(dm)
    , m_prompter(prompter)
    , m_table(m_cfg, dm)
    , m_bottom(m_cfg, dm)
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
    LabelTopLeft = boardLabel(PanelTop);
    LabelTopLeft->setText(QStringLiteral("V2.0.1"));
    LabelTopLeft->move(28, 2);
    LabelTopLeft->adjustSize();
    LabelGoOn = boardLabel(this);
    LabelGoOn->hide();

    TimerPaint = new QTimer(this);
    TimerMove = new QTimer(this);
    TimerMove->setInterval(kMoveInterval);
    TimerTime = new QTimer(this);
    connect(TimerPaint, &QTimer::timeout, this, &TFormMain::TimerPaintTimer);
    connect(TimerMove, &QTimer::timeout, this, &TFormMain::TimerMoveTimer);
    connect(TimerTime, &QTimer::timeout, this, &TFormMain::TimerTimeTimer);
    TimerPaint->start(kFirstPaint);
}

TFormMain::~TFormMain()
{
    m_thread.reset();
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
    PanelTop->setGeometry(0, 0, m_cfg.W + 4, 26);
    LabelGoOn->move(m_cfg.W, m_cfg.H - 50);
    if (m_cfg.W < 480) {
        for (QLabel *l : {PanelTop, LabelGoOn}) {
            QFont f = l->font();
            f.setPointSize(qMax(1, m_cfg.S));
            l->setFont(f);
        }
    }

    // A board whose first clock read fails shows no clock for the whole run.
    try {
        const QDateTime t = m_dm.scalar(kServerTime).toDateTime();
        if (t.isValid()) {
            m_clock = t;
            m_clockValid = true;
            PanelTop->setText(vm::boardClockText(m_clock, m_cfg.W));
            TimerTime->start(vm::firstClockInterval(m_clock));
        }
    } catch (const vm::DbError &) {
    }

    TCallThread::Settings ts;
    ts.db = boardDbSettings(m_dm);
    ts.CallTimes = m_cfg.CallTimes;
    ts.isCallSortNo = m_cfg.isCallSortNo;
    m_thread = std::make_unique<TCallThread>(ts);
    m_thread->start();
    TimerMove->start();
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
    m_lastTable = m_table.TimerPaintTimer();
    if (m_lastTable.interval > 0)
        TimerPaint->setInterval(m_lastTable.interval);
    if (!m_lastTable.image.isNull()) {
        const TableGeometry g = tableGeometry(m_cfg);
        m_tableImage = m_lastTable.image;
        m_tableY = g.drawY;
        LabelGoOn->move(LabelGoOn->x(), g.labelGoOnTop);
        update();
    }
    TimerPaint->start();
}

void TFormMain::TimerMoveTimer()
{
    TimerMove->stop();
    const MovingLabel &state = m_bottom.TimerMoveTimer(LabelGoOn->text().isEmpty() ? 0 : LabelGoOn->width());
    if (LabelGoOn->text() != state.text) {
        LabelGoOn->setText(state.text);
        LabelGoOn->adjustSize();
    }
    LabelGoOn->move(state.left, LabelGoOn->y());
    if (state.visible)
        LabelGoOn->show();
    TimerMove->start();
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

} // namespace feedisplay
