/*
 * Builds the full-screen check-station window and drives ExamVerifyFlow from two timers and the
 * finger engine's callback. Each handler asks the flow to update its ExamScreen and then calls
 * render, which copies that screen into the labels, so the form keeps no display text of its own.
 * A card tick and a finger capture share the busy flag through BusyGuard, and a finger placed
 * while the flag is held is ignored. A verified candidate starts a single-shot clear timer, and
 * each timeout of the flow's template poll also re-renders the screen.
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
#include <QTimer>
#include <QVBoxLayout>

namespace examverify {

namespace {
// Polls the card reader every 1.5 seconds, once FormShow has started the timer.
constexpr int kCardPollMs = 1500;
constexpr int kClearInfoMs = 5000;
} // namespace

TFormMain::TFormMain(const ExamConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter,
                     std::unique_ptr<vm::FingerEngine> engine, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_prompter(prompter)
    , m_voice(vm::createVoice())
    , m_engine(std::move(engine))
    , m_flow(std::make_unique<ExamVerifyFlow>(dm, cfg, *m_engine, *m_voice))
{
    setWindowTitle(QStringLiteral("考试验证"));
    vm::kioskFrame(this, vm::kTitlePanelColor);
    vm::keepScreenFrame(this);

    LabelTopLeft = vm::whiteLineLabel(this, 20, true);
    auto *version = vm::whiteLabel(this, 10, false, QStringLiteral("V2.0.1"));
    auto *prompt = vm::whiteLabel(this, 28, true, QStringLiteral("请按指纹或刷二代身份证"));
    LabelName = vm::whiteLineLabel(this, 22, true);
    LabelIDCardNum = vm::whiteLineLabel(this, 22, true);
    LabelSub = vm::whiteLineLabel(this, 22, true);
    LabelSequence = vm::whiteLineLabel(this, 22, true);
    LabelCarType = vm::whiteLineLabel(this, 22, true);
    ImagePhoto = new QLabel(this);
    ImagePhoto->setFixedSize(204, 252);
    ImagePhoto->setScaledContents(true);
    LabelStr = vm::whiteLabel(this, 32, true);
    LabelStr->setAlignment(Qt::AlignCenter);
    LabelStr->setWordWrap(true);
    LabelReadCardStr = vm::whiteLabel(this, 14, false);
    LabelFingerStr = vm::whiteLabel(this, 14, false);

    auto *info = new QGridLayout;
    const QString captions[] = {QStringLiteral("考生姓名："), QStringLiteral("证件号码："), QStringLiteral("考试科目："),
                                QStringLiteral("考试序号："), QStringLiteral("考试车型：")};
    QLabel *values[] = {LabelName, LabelIDCardNum, LabelSub, LabelSequence, LabelCarType};
    for (int row = 0; row < 5; ++row) {
        info->addWidget(vm::whiteLabel(this, 22, true, captions[row]), row, 0, Qt::AlignRight);
        info->addWidget(values[row], row, 1);
    }
    auto *person = new QHBoxLayout;
    person->addStretch();
    person->addWidget(ImagePhoto);
    person->addSpacing(40);
    person->addLayout(info);
    person->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(LabelTopLeft);
    top->addStretch();
    top->addWidget(version);
    auto *status = new QHBoxLayout;
    status->addWidget(LabelReadCardStr);
    status->addStretch();
    status->addWidget(LabelFingerStr);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addStretch();
    layout->addWidget(prompt, 0, Qt::AlignHCenter);
    layout->addSpacing(30);
    layout->addLayout(person);
    layout->addSpacing(30);
    layout->addWidget(LabelStr);
    layout->addStretch();
    layout->addLayout(status);

    TimerCard = new QTimer(this);
    TimerCard->setInterval(kCardPollMs);
    connect(TimerCard, &QTimer::timeout, this, &TFormMain::TimerCardTimer);
    TimerClearInfo = new QTimer(this);
    TimerClearInfo->setInterval(kClearInfoMs);
    TimerClearInfo->setSingleShot(true);
    connect(TimerClearInfo, &QTimer::timeout, this, &TFormMain::TimerClearInfoTimer);
    // The template poll runs in the flow; the screen follows what it changed.
    connect(&m_flow->cache().TimerFinger(), &QTimer::timeout, this, &TFormMain::render);
    // The timer starts only when it is idle. A second candidate shown at 3 s therefore does not
    // extend the countdown, and the panel clears at 5 s, counted from the first candidate.
    m_flow->StartClearTimer = [this] {
        if (!TimerClearInfo->isActive())
            TimerClearInfo->start();
    };
}

TFormMain::~TFormMain()
{
    // The cache is freed before the engine that holds it.
    m_flow.reset();
    m_engine.reset();
}

void TFormMain::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // showEvent fires again after every hide and show; the flag limits FormShow, which starts the
    // engine and the poll, to the first showing.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::FormShow()
{
    m_flow->FormShow([this](bool result, const QString &text) { FingerCapture(result, text); });
    render();
    // The card timer starts only after the flow's start-up has loaded the template table, so no
    // tick reaches a flow that is not ready.
    TimerCard->start();
}

void TFormMain::TimerCardTimer()
{
    const vm::BusyGuard busy(m_busy, TimerCard);
    // When the guard is not taken, the tick only blanks the reader status line and leaves the flow
    // untouched.
    if (!busy) {
        m_flow->screen().LabelReadCardStr.clear();
        render();
        return;
    }
    m_flow->TimerCardTimer();
    render();
}

// The engine's result flag is ignored, and only the template text goes on to the flow.
void TFormMain::FingerCapture(bool, const QString &templateText)
{
    const vm::BusyGuard busy(m_busy, TimerCard);
    if (!busy)
        return;
    m_flow->FingerCapture(templateText);
    render();
}

void TFormMain::TimerClearInfoTimer()
{
    TimerClearInfo->stop();
    // The clearing goes through the flow's screen, so the render that follows blanks every panel
    // label and the photo.
    m_flow->ClearStudentInfo();
    render();
}

void TFormMain::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        vm::askExit(m_prompter, this);
    else
        vm::TFormBaseForm::keyPressEvent(event);
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    TimerCard->stop();
    // Both timers stop before the base close runs, so neither a card tick nor a template poll
    // reaches the flow while the window is closing.
    m_flow->cache().TimerFinger().stop();
    vm::TFormBaseForm::closeEvent(event);
}

void TFormMain::render()
{
    const ExamScreen &s = m_flow->screen();
    LabelReadCardStr->setText(s.LabelReadCardStr);
    LabelStr->setText(s.LabelStr);
    LabelFingerStr->setText(s.LabelFingerStr);
    LabelTopLeft->setText(s.LabelTopLeft);
    LabelName->setText(s.LabelName);
    LabelIDCardNum->setText(s.LabelIDCardNum);
    LabelSub->setText(s.LabelSub);
    LabelSequence->setText(s.LabelSequence);
    LabelCarType->setText(s.LabelCarType);
    // A null image clears the label instead of being converted, so a cleared screen shows no stale
    // photo.
    if (s.ImagePhoto.isNull())
        ImagePhoto->clear();
    else
        ImagePhoto->setPixmap(QPixmap::fromImage(s.ImagePhoto));
}

} // namespace examverify
