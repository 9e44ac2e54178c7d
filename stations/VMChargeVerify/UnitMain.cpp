/*
 * The station's full-screen main form builds the labels, the record panel and the manual-entry
 * button, and leaves every decision to ChargeFlow. After each action, render copies the flow's
 * ChargeScreen into the widgets. A 1500 ms timer polls the card through the flow, and a second
 * timer drives the minute clock, which is started from the flow's start clock at the first show. A
 * busy flag shared by the poll and the manual entry keeps the two from running at once. Both modal
 * dialogs sit behind replaceable functions, and the flow's row chooser is routed through the
 * form's own ChooseRow.
 */
#include "UnitMain.h"

#include "UnitInput.h"
#include "UnitStuChoose.h"

#include "BoardStyle.h"
#include "BusyGuard.h"
#include "KioskLook.h"
#include "ScreenText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace charge {

namespace {
constexpr int kCardPollMs = 1500;
} // namespace

TFormMain::TFormMain(vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_prompter(prompter)
    , m_voice(vm::createVoice())
    , m_flow(std::make_unique<ChargeFlow>(dm, *m_voice))
{
    setWindowTitle(QStringLiteral("考生排号"));
    vm::kioskFrame(this, vm::kTitlePanelColor);
    vm::keepScreenFrame(this);

    PanelTop = vm::whiteLabel(this, 14, true);
    PanelTop->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *version = vm::whiteLabel(this, 10, false, QStringLiteral("V2.0.1"));
    LabelReadCardStr = vm::whiteLabel(this, 14, false);
    LabelStr = vm::whiteLabel(this, 28, true);
    LabelStr->setAlignment(Qt::AlignCenter);
    LabelStr->setWordWrap(true);
    ButtonInput = new QPushButton(QStringLiteral("手动输入"), this);
    QFont bf = ButtonInput->font();
    bf.setPointSize(20);
    ButtonInput->setFont(bf);
    ButtonInput->setFocusPolicy(Qt::NoFocus);

    PanelInfo = new QWidget(this);
    PanelInfo->setAutoFillBackground(true);
    auto *info = new QGridLayout(PanelInfo);
    const QString captions[] = {QStringLiteral("学员姓名："), QStringLiteral("证件号码："), QStringLiteral("报考车型："),
                                QStringLiteral("考试科目：")};
    // White on the form's dark blue, as on the other kiosk panels.
    constexpr int kPanelPoints = 16;
    lbName = vm::whiteLineLabel(PanelInfo, kPanelPoints, false);
    lbIDCardNum = vm::whiteLineLabel(PanelInfo, kPanelPoints, false);
    lbCarType = vm::whiteLineLabel(PanelInfo, kPanelPoints, false);
    lbSub = vm::whiteLineLabel(PanelInfo, kPanelPoints, false);
    QLabel *values[] = {lbName, lbIDCardNum, lbCarType, lbSub};
    // Captions and values take grid rows 1 to 4; row 0 holds the close button and row 5 the
    // cancel-verify button spanning all three columns.
    for (int row = 0; row < 4; ++row) {
        info->addWidget(vm::whiteLabel(PanelInfo, kPanelPoints, false, captions[row]), row + 1, 0, Qt::AlignRight);
        info->addWidget(values[row], row + 1, 1);
    }
    ButtonClosePanel = new QPushButton(QStringLiteral("×"), PanelInfo);
    ButtonClosePanel->setToolTip(QStringLiteral("Cancel"));
    ButtonClosePanel->setFixedSize(24, 24);
    ButtonClosePanel->setFocusPolicy(Qt::NoFocus);
    info->addWidget(ButtonClosePanel, 0, 2, Qt::AlignRight);
    ButtonCancelVerify = new QPushButton(QStringLiteral("取 消 核 查"), PanelInfo);
    QFont pf = ButtonCancelVerify->font();
    pf.setPointSize(kPanelPoints);
    ButtonCancelVerify->setFont(pf);
    ButtonCancelVerify->setFocusPolicy(Qt::NoFocus);
    info->addWidget(ButtonCancelVerify, 5, 0, 1, 3, Qt::AlignHCenter);
    PanelInfo->hide();

    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(PanelTop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addStretch();
    layout->addWidget(PanelInfo, 0, Qt::AlignHCenter);
    layout->addWidget(LabelStr);
    layout->addStretch();
    layout->addWidget(ButtonInput, 0, Qt::AlignHCenter);
    layout->addWidget(LabelReadCardStr, 0, Qt::AlignHCenter);
    layout->addWidget(version, 0, Qt::AlignRight);

    ManualInput = [this] {
        TFormInput input(m_prompter, this);
        input.exec();
        return input.InputIDCardNum;
    };
    ChooseRow = [this](const QList<ChargeRow> &rows) {
        TFormStuChoose chooser(rows, this);
        chooser.exec();
        return chooser.ChosenRow;
    };
    // The flow calls through the member, so a test that replaces ChooseRow after construction is
    // still the one the flow uses.
    m_flow->ChooseRow = [this](const QList<ChargeRow> &rows) { return ChooseRow(rows); };

    Timer = new QTimer(this);
    Timer->setInterval(kCardPollMs);
    connect(Timer, &QTimer::timeout, this, &TFormMain::TimerTimer);
    TimerTime = new QTimer(this);
    connect(TimerTime, &QTimer::timeout, this, &TFormMain::TimerTimeTimer);
    m_clock = std::make_unique<vm::MinuteClock>(*TimerTime, *PanelTop, vm::longClockText);
    connect(ButtonInput, &QPushButton::clicked, this, &TFormMain::ButtonInputClick);
    connect(ButtonCancelVerify, &QPushButton::clicked, this, [this] {
        m_flow->ButtonCancelVerifyClick();
        render();
    });
    connect(ButtonClosePanel, &QPushButton::clicked, this, [this] {
        m_flow->ClosePanel();
        render();
    });
    // Polling begins here; the flow's own FormShow waits for the first show event.
    Timer->start();
}

TFormMain::~TFormMain()
{
    // The flow holds a reference to the voice, so it is freed first; default member destruction
    // would also do this, and the explicit order makes it visible.
    m_flow.reset();
    m_voice.reset();
}

void TFormMain::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // A form can be shown again after a hide; the flag makes the start work, with its database
    // read, run only once.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::FormShow()
{
    m_clock->start(m_flow->FormShow().clock);
    render();
}

void TFormMain::TimerTimeTimer() { m_clock->tick(); }

void TFormMain::TimerTimer()
{
    const vm::BusyGuard busy(m_busy, Timer);
    // The guard fails while a manual entry holds the flag, so the poll only clears the reader
    // message and leaves the card alone.
    if (!busy) {
        m_flow->screen().LabelReadCardStr.clear();
        render();
        return;
    }
    m_flow->TimerTimer();
    render();
}

void TFormMain::ButtonInputClick()
{
    // The card poll keeps running meanwhile; it does nothing while busy.
    const vm::BusyGuard busy(m_busy);
    if (!busy)
        return;
    const bool connected = m_flow->reconnectForInput();
    // Rendered before returning so that a failed reconnect's "网络故障" shows even though no dialog
    // opens.
    render();
    if (!connected)
        return;
    const QString number = ManualInput();
    // An empty number means the dialog was cancelled, so nothing is checked.
    if (!number.isEmpty())
        m_flow->TryCheckCharge(number, EntrySource::Manual);
    render();
}

void TFormMain::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        vm::askExit(m_prompter, this);
    else
        vm::TFormBaseForm::keyPressEvent(event);
}

void TFormMain::render()
{
    const ChargeScreen &s = m_flow->screen();
    LabelReadCardStr->setText(s.LabelReadCardStr);
    LabelStr->setText(s.LabelStr);
    lbName->setText(s.lbName);
    lbIDCardNum->setText(s.lbIDCardNum);
    lbCarType->setText(s.lbCarType);
    lbSub->setText(s.lbSub);
    // Every field is copied each time, so the ChargeScreen is the only source of what shows;
    // PanelInfoTag is not displayed.
    PanelInfo->setVisible(s.PanelInfoVisible);
}

} // namespace charge
