/*
 * Builds the entrance station's main window, owns its EntranceFlow and drives it from two timers
 * and key events. After each flow call, render copies the flow's screen into the labels. The card
 * timer polls every 1.5 s. A BusyGuard on m_busy and TimerCard stands in front of both a card tick
 * and Enter, so that neither runs the flow while the guard is refused. The one-shot clear timer is
 * started through the flow's StartClearTimer hook and wipes the person 5 s later. Escape asks to
 * exit, and closing stops polling and shuts the flow down only once.
 */
#include "UnitMain.h"

#include "BoardStyle.h"
#include "BusyGuard.h"
#include "KioskLook.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace entrance {

namespace {
constexpr int kCardPollMs = 1500;
constexpr int kClearInfoMs = 5000;
} // namespace

TFormMain::TFormMain(EntranceConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_prompter(prompter)
    , m_voice(vm::createVoice())
{
    // The sleeper blocks the GUI thread with QThread::msleep for the gate spacing, so events and
    // timers wait during that time.
    m_flow = std::make_unique<EntranceFlow>(dm, cfg, *m_voice, m_clock,
                                            [](std::uint32_t ms) { QThread::msleep(ms); });
    setWindowTitle(QStringLiteral("入场管理"));
    vm::kioskFrame(this, vm::kTitlePanelColor);
    vm::keepScreenFrame(this);

    LabelTopLeft = vm::whiteLineLabel(this, 20, true);
    auto *prompt = vm::whiteLabel(this, 28, true, QStringLiteral("请刷二代身份证或员工IC卡"));
    LabelName = vm::whiteLineLabel(this, 22, true);
    LabelIDCardNum = vm::whiteLineLabel(this, 22, true);
    LabelType = vm::whiteLineLabel(this, 22, true);
    ImagePhoto = new QLabel(this);
    ImagePhoto->setFixedSize(204, 252);
    ImagePhoto->setScaledContents(true);
    LabelStr = vm::whiteLabel(this, 32, true);
    LabelStr->setAlignment(Qt::AlignCenter);
    LabelStr->setWordWrap(true);
    // One line, as at the other stations: a wrapped label here got the height
    // of one line and showed half of each.
    LabelReadCardStr = vm::whiteLineLabel(this, 14, false);

    auto *info = new QGridLayout;
    const QString captions[] = {QStringLiteral("姓名："), QStringLiteral("证件号码："), QStringLiteral("类型：")};
    QLabel *values[] = {LabelName, LabelIDCardNum, LabelType};
    for (int row = 0; row < 3; ++row) {
        info->addWidget(vm::whiteLabel(this, 22, true, captions[row]), row, 0, Qt::AlignRight);
        info->addWidget(values[row], row, 1);
    }
    auto *person = new QHBoxLayout;
    person->addStretch();
    person->addWidget(ImagePhoto);
    person->addSpacing(40);
    person->addLayout(info);
    person->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelTopLeft);
    layout->addStretch();
    layout->addWidget(prompt, 0, Qt::AlignHCenter);
    layout->addSpacing(30);
    layout->addLayout(person);
    layout->addSpacing(30);
    layout->addWidget(LabelStr);
    layout->addStretch();
    layout->addWidget(LabelReadCardStr, 0, Qt::AlignHCenter);

    TimerCard = new QTimer(this);
    TimerCard->setInterval(kCardPollMs);
    connect(TimerCard, &QTimer::timeout, this, &TFormMain::TimerCardTimer);
    TimerClearInfo = new QTimer(this);
    TimerClearInfo->setInterval(kClearInfoMs);
    // One-shot: TimerClearInfoTimer also stops it, and only the hook starts it again.
    TimerClearInfo->setSingleShot(true);
    connect(TimerClearInfo, &QTimer::timeout, this, &TFormMain::TimerClearInfoTimer);
    // The timer is started only if it is not already running, so the countdown is not restarted.
    // For example, people shown at 0 s and 3 s are both cleared at 5 s.
    m_flow->StartClearTimer = [this] {
        if (!TimerClearInfo->isActive())
            TimerClearInfo->start();
    };
}

TFormMain::~TFormMain() = default;

void TFormMain::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // m_shown lets FormShow run on the first show only; showing the window again neither re-greets
    // nor reopens the port.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::FormShow()
{
    m_flow->FormShow();
    // Rendering comes before the warning, so the greeting and status are on the form behind it.
    render();
    if (!m_flow->gateStartMessage().isEmpty())
        m_prompter.warn(this, m_flow->gateStartMessage());
    // Polling starts only after the start-up work and any warning.
    TimerCard->start();
}

void TFormMain::TimerCardTimer()
{
    const vm::BusyGuard busy(m_busy, TimerCard);
    // When the guard is refused, the tick only blanks the reader status.
    if (!busy) {
        m_flow->screen().LabelReadCardStr.clear();
        render();
        return;
    }
    m_flow->TimerCardTimer();
    render();
}

void TFormMain::TimerClearInfoTimer()
{
    TimerClearInfo->stop();
    m_flow->ClearPersonInfo();
    render();
}

void TFormMain::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        vm::askExit(m_prompter, this);
        return;
    }
    // Enter goes through the same guard as the card tick. When the guard is refused, the typed
    // digits are dropped rather than checked later.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const vm::BusyGuard busy(m_busy, TimerCard);
        if (!busy) {
            m_flow->EmptyKeyBuffer();
            m_flow->screen().LabelReadCardStr.clear();
        } else {
            m_flow->KeyEnter();
        }
        render();
        return;
    }
    // Only the main keyboard's digits: the numeric pad is not the card reader.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && !(event->modifiers() & Qt::KeypadModifier))
        m_flow->KeyDigit(QChar(key));
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // The shutdown runs before the base class handles the event.
    FormCloseQuery();
    vm::TFormBaseForm::closeEvent(event);
}

void TFormMain::FormCloseQuery()
{
    // m_closed keeps the timer stop and the flow's close to a single run, even if close events
    // repeat.
    if (m_closed)
        return;
    m_closed = true;
    TimerCard->stop();
    m_flow->FormCloseQuery();
}

void TFormMain::render()
{
    const EntranceScreen &s = m_flow->screen();
    LabelReadCardStr->setText(s.LabelReadCardStr);
    LabelStr->setText(s.LabelStr);
    LabelTopLeft->setText(s.LabelTopLeft);
    LabelName->setText(s.LabelName);
    LabelIDCardNum->setText(s.LabelIDCardNum);
    LabelType->setText(s.LabelType);
    // A null image clears the label, so an earlier person's photo does not stay on the form.
    if (s.ImagePhoto.isNull())
        ImagePhoto->clear();
    else
        ImagePhoto->setPixmap(QPixmap::fromImage(s.ImagePhoto));
}

} // namespace entrance
