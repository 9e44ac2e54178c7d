#include "UnitMain.h"

#include "BoardLook.h"
#include "CallTableDrawer.h"
#include "UnitCallThread.h"
#include "UnitFullDisplay.h"

#include "PcIdentity.h"
#include "UnitDebugLog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cstdlib>

namespace display {

namespace {
constexpr int kMoveInterval = 170;

QLabel *boardLabel(QWidget *parent, int pixelSize)
{
    auto *l = new QLabel(parent);
    l->setFont(songFont(pixelSize, true));
    l->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    return l;
}
} // namespace

TFormMain::TFormMain(const DisplayConfig &cfg, vm::DbConnection &dm, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_cfg(cfg)
    , m_dm(dm)
    , m_table(m_cfg, m_callState)
    , m_bottom(m_cfg, m_callState)
    , m_top(m_cfg)
{
    setWindowTitle(QStringLiteral("叫号管理"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setWindowFlag(Qt::FramelessWindowHint, true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, bgrColor(kBoardColor));
    setPalette(pal);

    PanelTop = new QLabel(this);
    PanelTop->setAutoFillBackground(true);
    QPalette panelPal = PanelTop->palette();
    panelPal.setColor(QPalette::Window, bgrColor(kTitleColor));
    panelPal.setColor(QPalette::WindowText, Qt::white);
    PanelTop->setPalette(panelPal);
    PanelTop->setFont(songFont(24, true));
    PanelTop->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelTestSub = boardLabel(PanelTop, 24);
    LabelTestSub->move(125, 6);
    LabelVersion = boardLabel(PanelTop, 24);
    LabelVersion->setText(QStringLiteral("V2.0.1"));
    LabelVersion->move(28, 6);
    LabelVersion->adjustSize();
    LabelGoOnTop = boardLabel(this, 24);
    LabelGoOnTop->hide();
    LabelGoOn = boardLabel(this, 24);
    LabelGoOn->hide();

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
    TimerPaint->start(1000);
}

TFormMain::~TFormMain()
{
    m_thread.reset();
}

QString TFormMain::bottomText() const { return LabelGoOn->text(); }
QString TFormMain::topText() const { return LabelGoOnTop->text(); }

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
    PanelTop->setGeometry(0, 0, m_cfg.W + 4, 30);
    LabelGoOn->move(m_cfg.W, m_cfg.H - 50);
    LabelGoOnTop->move(m_cfg.W, 34);
    if (m_cfg.W < 480) {
        for (QLabel *l : {LabelTestSub, PanelTop, LabelGoOn}) {
            QFont f = l->font();
            f.setPointSize(qMax(1, m_cfg.S));
            l->setFont(f);
        }
    }
    LabelTestSub->setText(m_cfg.subjectsLabel());
    LabelTestSub->adjustSize();
    if (m_cfg.W < 480)
        LabelTestSub->move(LabelTestSub->x(), (PanelTop->height() - LabelTestSub->height()) / 2);

    if (const auto t = readServerTime(m_dm))
        startClock(*t);

    const QString pcId = vm::GetMacAddress();
    if (m_cfg.ShowTop == 1)
        TimerTopContent->start();

    TCallThread::Settings ts;
    ts.db = boardDbSettings(m_cfg);
    ts.SubjectList = m_cfg.SubjectList();
    ts.pcId = pcId;
    m_thread = std::make_unique<TCallThread>(ts, m_callState);
    m_thread->start();
    TimerMove->start();
}

void TFormMain::startClock(const QDateTime &serverTime)
{
    m_serverTime = serverTime;
    m_clockValid = true;
    PanelTop->setText(clockText(m_serverTime, m_cfg.W));
    TimerTime->start(firstClockInterval(m_serverTime));
}

void TFormMain::TimerTimeTimer()
{
    m_serverTime = m_serverTime.addSecs(60);
    PanelTop->setText(clockText(m_serverTime, m_cfg.W));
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

void TFormMain::placeLabel(QLabel *label, const MovingLabel &state)
{
    if (label->text() != state.text) {
        label->setText(state.text);
        label->adjustSize();
    }
    label->move(state.left, label->y());
    if (state.visible)
        label->show();
}

void TFormMain::TimerMoveTimer()
{
    TimerMove->stop();
    placeLabel(LabelGoOn, m_bottom.TimerMoveTimer(LabelGoOn->text().isEmpty() ? 0 : LabelGoOn->width()));
    TimerMove->start();
}

void TFormMain::TimerTopContentTimer()
{
    TimerTopContent->stop();
    const TopLineFlow::Tick tick =
        m_top.TimerTopContentTimer(LabelGoOnTop->text().isEmpty() ? 0 : LabelGoOnTop->width(), m_clockValid);
    if (tick.openFullDisplay) {
        showFullDisplay();
    } else {
        placeLabel(LabelGoOnTop, m_top.label());
        if (tick.serverTime)
            startClock(*tick.serverTime);
    }
    TimerTopContent->start();
}

void TFormMain::showFullDisplay()
{
    TimerPaint->stop();
    TimerMove->stop();
    const QString program = QString::fromLatin1(kProgram);
    const QString routine = QStringLiteral("TimerTopContentTimer");
    vm::WriteDebugLog(this, program, routine, QStringLiteral("打开全屏显示的内容窗口"));
    {
        TFormFullDisplay notice(m_cfg, m_cfg.SubjectList(), this);
        notice.setGeometry(0, PanelTop->height() + 1, m_cfg.W + 1, m_cfg.H - PanelTop->height() - 4);
        notice.exec();
    }
    vm::WriteDebugLog(this, program, routine, QStringLiteral("退出全屏显示的内容窗口"));
    TimerPaint->start();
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
    if (event->key() != Qt::Key_Escape)
        return vm::TFormBaseForm::keyPressEvent(event);
    const auto answer = QMessageBox::question(this, QStringLiteral("提示"), QStringLiteral("确定要退出吗?"),
                                              QMessageBox::Yes | QMessageBox::No);
    // The process ends at once, without stopping the calling thread.
    if (answer == QMessageBox::Yes)
        std::_Exit(0);
}

} // namespace display
