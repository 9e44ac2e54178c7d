/*
 * The fee kiosk's main form, where tickets are issued from either of two paths. Timer polls the
 * card reader, and a card that holds a number becomes a ticket request. ButtonInput reconnects if
 * needed and opens TFormInput. Both paths share m_busy through BusyGuard and end in
 * TrySaveFeeQueue. That method hands the request to FeeQueueFlow and shows its status, speaks its
 * text and opens TFormQueueInfo for a positive ticket id. TimerTime drives the PanelTop clock
 * through MinuteClock, which FormShow starts on the first show.
 */
#include "UnitMain.h"

#include "UnitInput.h"
#include "UnitQueueInfo.h"
#include "UnitSubjectSel.h"

#include "BoardStyle.h"
#include "BusyGuard.h"
#include "CardDetect.h"
#include "KioskLook.h"
#include "ScreenText.h"
#include "Speech.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace feesort {

namespace {
// The pause between card reader polls: 1500 ms, or one and a half seconds.
constexpr int kCardPollMs = 1500;
} // namespace

TFormMain::TFormMain(vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_flow(dm)
    , m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("考生排号"));
    vm::kioskFrame(this, vm::kTitlePanelColor);
    vm::keepScreenFrame(this);

    PanelTop = vm::whiteLabel(this, 14, true);
    PanelTop->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelTopLeft = vm::whiteLineLabel(this, 20, true);
    auto *version = vm::whiteLabel(this, 10, false, QStringLiteral("V2.0.1"));
    auto *hint =
        vm::whiteLabel(this, 16, false, QStringLiteral("如刷身份证无反应，请尝试手动输入或联系考场工作人员进行排号"));
    LabelReadCardStr = vm::whiteLabel(this, 14, false);
    LabelStr = vm::whiteLabel(this, 28, true);
    LabelStr->setAlignment(Qt::AlignCenter);
    LabelStr->setWordWrap(true);
    ButtonInput = new QPushButton(QStringLiteral("手动输入"), this);
    QFont bf = ButtonInput->font();
    bf.setPointSize(20);
    ButtonInput->setFont(bf);
    ButtonInput->setFocusPolicy(Qt::NoFocus);

    auto *top = new QHBoxLayout;
    top->addWidget(LabelTopLeft);
    top->addStretch();
    top->addWidget(PanelTop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addStretch();
    layout->addWidget(LabelStr);
    layout->addStretch();
    layout->addWidget(ButtonInput, 0, Qt::AlignHCenter);
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    layout->addWidget(LabelReadCardStr, 0, Qt::AlignHCenter);
    layout->addWidget(version, 0, Qt::AlignRight);

    // ShowQueueInfo dereferences m_voice, so it has to exist before any ticket can be shown.
    m_voice = vm::createVoice();
    ChooseSubject = [this](int &subject) {
        TFormSubjectSel chooser(m_prompter, this);
        chooser.exec();
        subject = chooser.SelectedSubject;
        return chooser.OKFlag;
    };
    ManualInput = [this](QString &name, QString &number, int &subject) {
        TFormInput input(m_flow.subjectDivided(), m_prompter, this);
        input.exec();
        name = input.InputName;
        number = input.InputIDCardNum;
        subject = input.InputSubject;
        return input.OKFlag;
    };
    ShowQueueInfo = [this](int alreadyNumbered, int ticketId) {
        TFormQueueInfo info(m_flow, *m_voice, this);
        info.TicketID = ticketId;
        info.AlreadyNumbered = alreadyNumbered;
        info.exec();
    };

    Timer = new QTimer(this);
    Timer->setInterval(kCardPollMs);
    connect(Timer, &QTimer::timeout, this, &TFormMain::TimerTimer);
    TimerTime = new QTimer(this);
    connect(TimerTime, &QTimer::timeout, this, &TFormMain::TimerTimeTimer);
    // The clock is bound to TimerTime and PanelTop, so both must exist before it is made.
    m_clock = std::make_unique<vm::MinuteClock>(*TimerTime, *PanelTop, vm::longClockText);
    connect(ButtonInput, &QPushButton::clicked, this, &TFormMain::ButtonInputClick);
    // Polling begins at construction and does not wait for the first show.
    Timer->start();
}

TFormMain::~TFormMain() = default;

void TFormMain::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // m_shown limits FormShow to the first show, so later shows do not reload the start
    // information.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::FormShow()
{
    const StartInfo info = m_flow.FormShow();
    LabelTopLeft->setText(info.greeting);
    LabelStr->setText(info.status);
    if (info.serverClock)
        m_clock->start(info.clock);
    else
        m_clock->follow(info.clock);
}

void TFormMain::TimerTimeTimer() { m_clock->tick(); }

void TFormMain::TimerTimer()
{
    // While another poll or a manual entry is still in progress the guard is false, and this tick
    // only clears the reader line.
    const vm::BusyGuard busy(m_busy, Timer);
    if (!busy) {
        LabelReadCardStr->clear();
        return;
    }
    // Once a card number has been read, the card data is cleared on every exit below, including
    // the early returns and the path after saving.
    const auto clearCard = qScopeGuard([this] {
        if (!vm::cardNumber(m_card).isEmpty())
            vm::ClearIDCardInfo(m_card);
    });
    LabelStr->clear();
    LabelReadCardStr->clear();
    QString readerId;
    vm::DetectCardReader(m_card, m_readerError, readerId);
    LabelReadCardStr->setText(m_readerError);
    // A reader error stays on the reader line, and an empty card number means no card, so no
    // request is made.
    if (!m_readerError.isEmpty() || vm::cardNumber(m_card).isEmpty())
        return;
    int subject = 0;
    // In a divided hall, a cancelled chooser issues no ticket, and the card read is still cleared.
    if (m_flow.subjectDivided() && !ChooseSubject(subject))
        return;
    TrySaveFeeQueue(vm::cardName(m_card), vm::cardNumber(m_card), subject);
}

void TFormMain::ButtonInputClick()
{
    // This guard holds the same flag the poll checks, so no card is handled while the manual
    // dialogs are open.
    const vm::BusyGuard busy(m_busy);
    if (!busy)
        return;
    if (!m_flow.connected()) {
        QString status = LabelStr->text();
        // reconnect receives the current status text, may change it in place, and the result is
        // shown whether or not it succeeded.
        const bool ok = m_flow.reconnect(status);
        LabelStr->setText(status);
        if (!ok)
            return;
    }
    QString name, number;
    int subject = 0;
    if (ManualInput(name, number, subject))
        TrySaveFeeQueue(name, number, subject);
}

void TFormMain::TrySaveFeeQueue(const QString &name, const QString &number, int subject)
{
    const SaveOutcome o = m_flow.TrySaveFeeQueue(name, number, subject, LabelStr->text());
    LabelStr->setText(o.status);
    if (!o.spoken.isEmpty())
        m_voice->speak(o.spoken, true);
    // A ticket id of zero or less means no ticket, and only the status line and speech report the
    // outcome.
    if (o.ticketId > 0)
        ShowQueueInfo(o.alreadyNumbered, o.ticketId);
}

void TFormMain::keyPressEvent(QKeyEvent *event)
{
    // Escape asks whether to exit, and every other key goes to the base form.
    if (event->key() == Qt::Key_Escape)
        vm::askExit(m_prompter, this);
    else
        vm::TFormBaseForm::keyPressEvent(event);
}

} // namespace feesort
