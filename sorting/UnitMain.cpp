/*
 * The main sorting kiosk window. A 1.5 s timer polls the card reader and a button opens manual
 * entry; both build a SortRequest that run hands to the sorting flow. The form implements
 * SortScreens, so the flow calls back into it to show status and to open the choice, numbering and
 * slip dialogs modally. A busy flag shared by the timer and the button stops a second run from
 * starting while one is under way. When AllowRL is 1, the upload thread is started on the first
 * show, and it is asked to stop on close.
 */
#include "UnitMain.h"

#include "SortTypes.h"
#include "UnitInformationUpload.h"
#include "UnitInput.h"
#include "UnitOPChoose.h"
#include "UnitOPChooseEX.h"
#include "UnitQueueInfo.h"
#include "UnitQueueOP.h"
#include "UnitStuChoose.h"

#include "BoardStyle.h"
#include "BusyGuard.h"
#include "CardDetect.h"
#include "KioskLook.h"
#include "ScreenText.h"
#include "SitePaths.h"
#include "Speech.h"
#include "UnitSdtApi.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace sorting {
namespace {
// Interval of the card-reader poll timer, in milliseconds.
constexpr int kCardPollMs = 1500;
} // namespace

// Members are built in declaration order, so m_voice and m_site exist before m_numbering, m_flow
// and m_slip take references to them; m_flow also gets this form as its screens.
TFormMain::TFormMain(vm::DbConnection &dm, SortConfig &cfg, vm::MessagePrompter &prompter,
                     std::unique_ptr<vm::Voice> voice, std::unique_ptr<vm::FingerEngine> engine, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_dm(dm)
    , m_cfg(cfg)
    , m_prompter(prompter)
    , m_voice(std::move(voice))
    , m_engine(std::move(engine))
    , m_numbering(dm, m_site)
    , m_flow(dm, cfg, m_site, *m_voice, *this, m_numbering)
    , m_slip(dm, *m_voice)
{
    setWindowTitle(QStringLiteral("考生排号"));
    vm::kioskFrame(this, vm::kTitlePanelColor);
    vm::keepScreenFrame(this);

    PanelTop = vm::boardLabel(this, 20, true);
    PanelTop->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelTopLeft = vm::boardLineLabel(this, 28, true);
    Label3 = vm::boardLabel(this, 14, false, QStringLiteral("V2.0.1"));
    auto *label1 =
        vm::boardLabel(this, 20, false, QStringLiteral("如刷身份证无反应，请尝试手动输入或联系考场工作人员进行排号"));
    LabelReadCardStr = vm::boardLabel(this, 20, false, vm::kReaderFailText);
    LabelStr = vm::boardLabel(this, 28, true);
    LabelStr->setAlignment(Qt::AlignCenter);
    LabelStr->setWordWrap(true);
    Label2 = vm::boardLabel(this, 14, false);
    ImagePhoto = new QLabel(this);
    ImagePhoto->hide();
    ButtonInput = new QPushButton(QStringLiteral("手动输入"), this);
    ButtonInput->setFont(vm::boardSongFont(28, true));
    ButtonInput->setFocusPolicy(Qt::NoFocus);

    auto *top = new QHBoxLayout;
    top->addWidget(LabelTopLeft);
    top->addStretch();
    top->addWidget(PanelTop);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Label2);
    bottom->addStretch();
    bottom->addWidget(Label3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addStretch();
    layout->addWidget(LabelStr);
    layout->addStretch();
    layout->addWidget(ButtonInput, 0, Qt::AlignHCenter);
    layout->addWidget(label1, 0, Qt::AlignHCenter);
    layout->addWidget(LabelReadCardStr, 0, Qt::AlignHCenter);
    layout->addLayout(bottom);

    // Both labels start empty; FormShow fills them from the start info.
    LabelTopLeft->clear();
    LabelStr->clear();

    Timer = new QTimer(this);
    Timer->setInterval(kCardPollMs);
    connect(Timer, &QTimer::timeout, this, &TFormMain::TimerTimer);
    TimerTime = new QTimer(this);
    connect(TimerTime, &QTimer::timeout, this, &TFormMain::TimerTimeTimer);
    // The minute clock writes PanelTop on each TimerTime tick; FormShow starts it with the start
    // info's clock value.
    m_clock = std::make_unique<vm::MinuteClock>(*TimerTime, *PanelTop, vm::longClockText);
    connect(ButtonInput, &QPushButton::clicked, this, &TFormMain::ButtonInputClick);
    Timer->start();
}

TFormMain::~TFormMain() = default;

void TFormMain::AppException(const QString &text)
{
    // A failed run is passed to logFailure under the AppException tag, not shown in a dialog.
    logFailure(QStringLiteral("AppException"), QStringLiteral("程序异常："), text);
}

void TFormMain::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // m_shown makes FormShow run on the first show only, even if the window is hidden and shown
    // again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::FormShow()
{
    // The start info sets m_connected and the greeting; its status replaces the label only when it
    // is not empty.
    m_engine->OnEnroll = {};
    const StartInfo info = readStartInfo(m_dm, m_site);
    m_connected = info.connected;
    LabelTopLeft->setText(info.greeting);
    if (!info.status.isEmpty())
        LabelStr->setText(info.status);
    m_clock->start(info.clock);
    if (m_cfg.AllowRL == 1) {
        m_thread = new InformationUpload(vm::siteRoot());
        // The thread has no parent and deletes itself when it finishes; m_thread is a QPointer, so
        // it becomes null then and closeEvent skips it.
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        m_thread->start();
        Label2->setText(QStringLiteral("机器编码:") + GetMachineCode());
    }
}

void TFormMain::TimerTimeTimer()
{
    ++m_ticks;
    m_clock->tick();
}

void TFormMain::run(const SortRequest &request)
{
    // A std::exception from the flow is logged and leaves m_connected at its previous value.
    try {
        m_connected = m_flow.StuSortEX(request);
    } catch (const std::exception &e) {
        AppException(QString::fromLocal8Bit(e.what()));
    }
    // The numbering form has handed the engine's events back.
    m_engine->OnEnroll = {};
    m_engine->OnFeatureInfo = {};
    m_engine->OnImageReceived = {};
    // The callbacks are cleared and any capture is cancelled after every run, whether it returned
    // or threw.
    m_engine->CaptureCancel();
}

void TFormMain::TimerTimer()
{
    LabelReadCardStr->clear();
    // If a run is already under way, for instance while a dialog's event loop lets this timer
    // fire, the tick returns here.
    const vm::BusyGuard busy(m_busy, Timer);
    if (!busy)
        return;
    // The guard runs on every return below, so card data and the SDT strings never carry over into
    // the next poll.
    const auto clearCard = qScopeGuard([this] {
        if (!vm::cardNumber(m_card).isEmpty())
            vm::ClearIDCardInfo(m_card);
        m_sdtNumber.clear();
        m_sdtName.clear();
    });
    m_sdtNumber.clear();
    m_sdtName.clear();
    LabelStr->clear();
    SortRequest request;
    request.fromCard = true;
    request.readerType = m_cfg.IDReaderType;
    // Any nonzero reader type reads number and name strings, and an empty number means no card.
    // Type 0 uses DetectCardReader, where a message or an empty card number means there is nothing
    // to sort.
    if (m_cfg.IDReaderType != 0) {
        vm::ReadIDCardSdt(m_sdtNumber, m_sdtName);
        if (m_sdtNumber.isEmpty())
            return;
        request.number = m_sdtNumber;
        request.sdtName = m_sdtName;
        run(request);
        return;
    }
    QString message, readerId;
    vm::DetectCardReader(m_card, message, readerId);
    LabelReadCardStr->setText(message);
    if (!message.isEmpty() || vm::cardNumber(m_card).isEmpty())
        return;
    request.number = vm::cardNumber(m_card);
    request.card = m_card;
    run(request);
}

void TFormMain::ButtonInputClick()
{
    // Manual entry shares m_busy with the poll, so the two never overlap.
    const vm::BusyGuard busy(m_busy);
    if (!busy)
        return;
    // A lost connection is reopened before the dialog opens. The fault text is cleared only if it
    // is what is shown, and a DbError puts it back and stops.
    if (!m_connected) {
        m_dm.close();
        if (LabelStr->text() == kNetworkFault)
            LabelStr->clear();
        try {
            m_dm.open();
            m_connected = true;
        } catch (const vm::DbError &) {
            m_connected = false;
            LabelStr->setText(kNetworkFault);
            return;
        }
    }
    QString number, name;
    {
        TFormInput input(m_prompter, this);
        input.exec();
        number = input.IDCardNum;
        name = input.Name;
    }
    if (number.isEmpty())
        return;
    SortRequest request;
    request.number = number;
    request.typedName = name;
    run(request);
}

void TFormMain::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        vm::askExit(m_prompter, this);
        return;
    }
    vm::TFormBaseForm::keyPressEvent(event);
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // Only requests the thread to stop, without waiting; it deletes itself on finish.
    if (m_thread)
        m_thread->requestInterruption();
    if (m_cfg.IDReaderType == 1)
        vm::CloseComm();
    event->accept();
}

void TFormMain::showStatus(const QString &text) { LabelStr->setText(text); }

QString TFormMain::status() const { return LabelStr->text(); }

// Each SortScreens callback runs its dialog modally and returns what the dialog left in its public
// fields.
StuChoice TFormMain::chooseRow(const QList<StuRow> &rows, StuChooseFlow &flow)
{
    TFormStuChoose chooser(rows, flow, this);
    chooser.exec();
    return chooser.Choice;
}

int TFormMain::askWalkIn()
{
    TFormOPChoose dialog(this);
    dialog.exec();
    return dialog.Result;
}

WalkInChoice TFormMain::askWalkInEx()
{
    TFormOPChooseEX dialog(*m_voice, this);
    dialog.exec();
    return {dialog.Result, dialog.Subject, dialog.CarType};
}

NumberingResult TFormMain::numberWithForm(const NumberingHandover &h)
{
    // The numbering form gets m_engineStarted by reference, so the engine's started state persists
    // from one form to the next. The possibly changed rowId is read back with the result.
    TFormQueueOP form(m_numbering, m_site, *m_engine, m_engineStarted, *m_voice, m_prompter, *this, this);
    form.Handover = h;
    form.exec();
    return {form.Handover.rowId, form.Result};
}

void TFormMain::showSlip(int rowId, int result)
{
    TFormQueueInfo slip(m_slip, this);
    // The slip counts down from ShowTimes and gets AllowRL and the site root for its push file.
    slip.Seconds = m_cfg.ShowTimes;
    slip.RowId = rowId;
    slip.Result = result;
    slip.AllowRL = m_cfg.AllowRL == 1;
    slip.Root = vm::siteRoot();
    slip.exec();
}

} // namespace sorting
