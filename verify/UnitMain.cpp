/*
 * Runs the verification window: the constructor builds the labels and timers, and the first show
 * opens the database, reads the site settings and finger table, and starts fingerprint capture,
 * the gate, the card timer, the day log and the TCP service. Card reads every 1.5 seconds, digits
 * ended with Enter, finger captures and TCP numbers all go to VerifyFlow, which answers through
 * the VerifyScreen overrides below. The card, keypad and finger handlers each take a BusyGuard on
 * m_busy and drop their input when it reports false. Closing the window stops the timers, gate,
 * reader and server once.
 */
#include "UnitMain.h"

#include "ErrorText.h"

#include "BoardStyle.h"
#include "BusyGuard.h"
#include "CardDetect.h"
#include "KioskLook.h"
#include "UnitDebugLog.h"
#include "UnitSdtApi.h"

#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace verify {

namespace {
// The card reader is polled every 1.5 s; a shown student is cleared 5 s after the first
// showStudent call that started the timer.
constexpr int kCardIntervalMs = 1500;
constexpr int kClearInfoMs = 5000;
} // namespace

TFormMain::TFormMain(const VerifyConfig &cfg, vm::DbConnection &dm, StationParts parts, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_cfg(cfg)
    , m_dm(dm)
    , m_parts(std::move(parts))
    , m_gate(cfg, m_parts.clock, m_parts.sleep)
    , m_log(DayLog::fileNameFor(m_parts.siteRoot, QDate::currentDate()), &m_parts.clock)
    , m_flow(dm, cfg, m_site, {m_parts.voice, *this, m_gate, m_log, m_parts.web, m_parts.clock})
    , m_cardFailures(m_parts.clock, [this](const QString &line) { debugLog(line); })
    , m_fingerFailures(m_parts.clock, [this](const QString &line) { debugLog(line); })
    , m_cache(m_parts.engine, dm,
              {[this] {
                   // Finger-poll success ends a failure run and removes only the poll-failure
                   // text, leaving any other status in LabelStr.
                   m_fingerFailures.success();
                   if (LabelStr->text() == vm::kFingerPollFailed)
                       LabelStr->clear();
               },
               [this](const QString &label) { LabelTopLeft->setText(label); },
               [this](const QString &error) {
                   // Poll failure: marked on screen and passed to the failure log with the error
                   // text.
                   LabelStr->setText(vm::kFingerPollFailed);
                   m_fingerFailures.failure(QStringLiteral("程序异常_10：") + error);
               }})
{
    setWindowTitle(QStringLiteral("入场管理"));
    vm::kioskFrame(this, vm::kTitlePanelColor);
    resize(800, 600);
    setAutoFillBackground(true);

    auto *PanelTop = new QWidget(this);
    LabelTopLeft = vm::boardLineLabel(PanelTop, 28);
    auto *version = vm::boardLabel(PanelTop, 14, true, QStringLiteral("V2.0.1"));
    auto *top = new QHBoxLayout(PanelTop);
    top->addWidget(LabelTopLeft);
    top->addStretch();
    top->addWidget(version);

    auto *info = new QGridLayout;
    const QString captions[] = {QStringLiteral("考生姓名："), QStringLiteral("证件号码："), QStringLiteral("考试科目："),
                                QStringLiteral("考试车型："), QStringLiteral("考试序号：")};
    // Pointers to the header's label fields, so the loop fills them; both arrays hold five
    // entries, matching the loop bound.
    QLabel **values[] = {&LabelName, &LabelIDCardNum, &LabelSub, &LabelCarType, &LabelSequence};
    for (int i = 0; i < 5; ++i) {
        info->addWidget(vm::boardLabel(this, 24, true, captions[i]), i, 0);
        *values[i] = vm::boardLineLabel(this, 24);
        info->addWidget(*values[i], i, 1);
    }
    ImagePhoto = new QLabel(this);
    ImagePhoto->setFixedSize(167, 212);
    ImagePhoto->setScaledContents(true);
    auto *middle = new QHBoxLayout;
    middle->addWidget(ImagePhoto);
    middle->addLayout(info, 1);

    LabelStr = vm::boardLabel(this, 36);
    LabelStr->setAlignment(Qt::AlignCenter);
    LabelStr->setWordWrap(true);
    Label2 = vm::boardLabel(this, 24, true, QStringLiteral("请按指纹或刷二代身份证"));
    Label2->setAlignment(Qt::AlignCenter);
    LabelReadCardStr = vm::boardLabel(this, 16);
    LabelFingerStr = vm::boardLabel(this, 16);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PanelTop);
    layout->addLayout(middle);
    layout->addWidget(LabelStr, 1);
    layout->addWidget(Label2);
    layout->addWidget(LabelReadCardStr);
    layout->addWidget(LabelFingerStr);

    TimerCard = new QTimer(this);
    TimerCard->setInterval(kCardIntervalMs);
    TimerClearInfo = new QTimer(this);
    TimerClearInfo->setInterval(kClearInfoMs);
    connect(TimerCard, &QTimer::timeout, this, &TFormMain::TimerCardTimer);
    connect(TimerClearInfo, &QTimer::timeout, this, &TFormMain::TimerClearInfoTimer);

    LabelTopLeft->clear();
    LabelFingerStr->clear();
    LabelReadCardStr->clear();
    LabelStr->clear();
}

TFormMain::~TFormMain() = default;

void TFormMain::debugLog(const QString &text)
{
    vm::WriteDebugLog(this, QString::fromLatin1(kProgram), QStringLiteral("UnitMain"), text);
}

void TFormMain::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // showEvent fires on every show; start-up runs on the first only.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::FormShow()
{
    m_keyBuffer.clear();
    ClearStudentInfo();
    // A database failure shows a status and is logged, but start-up goes on: fingerprint, gate,
    // timers, log and TCP still start.
    try {
        m_dm.open();
        const ShowInfo info = readShowInfo(m_dm);
        LabelTopLeft->setText(info.siteLabel);
        m_site = info.site;
        if (m_site.VerifyType == 1)
            Label2->setText(QStringLiteral("请刷二代身份证后按指纹"));
        m_cache.InitFingerTable(m_dm, info.svrTime);
    } catch (const std::exception &e) {
        LabelStr->setText(QStringLiteral("网络故障"));
        debugLog(QStringLiteral("程序异常_1：") + errorText(e));
    }

    // The capture callback's bool is ignored; every template goes to FingerCapture.
    if (!m_cache.InitFingerprint([this](bool, const QString &templateText) { FingerCapture(templateText); }))
        LabelFingerStr->setText(vm::kFingerInitFailed);

    // setup returns an empty text on success; any failure text is only logged, and a start message
    // is shown to the operator separately.
    if (const QString failure = m_gate.setup(); !failure.isEmpty())
        debugLog(failure);
    if (!m_gate.startMessage().isEmpty())
        m_parts.prompter.warn(this, m_gate.startMessage());

    TimerCard->start();
    m_cache.TimerFinger().start();

    if (!m_log.prepare())
        debugLog(QStringLiteral("程序异常_4：cannot create ") + m_log.fileName());

    // TCP numbers go straight to VerifyOverTcp without the BusyGuard taken by the other input
    // paths.
    m_server = std::make_unique<TcpVerifyService>(
        m_log, [this](const QString &number) { return m_flow.VerifyOverTcp(number); });
    m_server->setLimits(m_parts.tcpLimits);
    if (!m_server->listen(m_parts.tcpPort)) {
        // Without the service the station still verifies cards, fingers and staff.
        const QString error = m_server->errorString();
        debugLog(QStringLiteral("程序异常_5：") + error);
        m_parts.prompter.show(this, QString::fromLatin1(kProgram), error, vm::MessagePrompter::Icon::Critical);
    }
}

void TFormMain::TimerCardTimer()
{
    const vm::BusyGuard busy(m_busy, TimerCard);
    if (!busy) {
        LabelReadCardStr->clear();
        return;
    }
    // Cleared before the read and again after it, so a number from an earlier tick never reaches
    // CardRead.
    m_sdtNumber.clear();
    m_sdtName.clear();
    LabelStr->clear();
    try {
        // Reader type 1 reads through ReadIDCardSdt; otherwise DetectCardReader fills m_card and a
        // message, and the card goes on only when the message is empty and a number was read.
        if (m_cfg.IDReaderType == 1) {
            vm::ReadIDCardSdt(m_sdtNumber, m_sdtName);
            if (!m_sdtNumber.isEmpty())
                m_flow.CardRead(m_sdtNumber, m_sdtName);
        } else {
            QString message, readerId;
            vm::DetectCardReader(m_card, message, readerId);
            LabelReadCardStr->setText(message);
            const QString number = vm::cardNumber(m_card);
            if (message.isEmpty() && !number.isEmpty())
                m_flow.CardRead(number, vm::cardName(m_card));
        }
        // Reached after either branch; an exception instead counts as a failure, so a failing tick
        // is logged and the timer keeps running.
        m_cardFailures.success();
    } catch (const std::exception &e) {
        m_cardFailures.failure(QStringLiteral("程序异常：") + errorText(e));
    }
    // Clearing the card data keeps its number from being passed on again at a later tick.
    if (!vm::cardNumber(m_card).isEmpty())
        vm::ClearIDCardInfo(m_card);
    m_sdtNumber.clear();
    m_sdtName.clear();
}

void TFormMain::TimerClearInfoTimer()
{
    TimerClearInfo->stop();
    ClearStudentInfo();
}

void TFormMain::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        vm::askExit(m_parts.prompter, this);
        return;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Only the main row: the reader types there, the numeric pad is not used.
        if (!(event->modifiers() & Qt::KeypadModifier))
            m_keyBuffer += QChar(u'0' + (key - Qt::Key_0));
        return;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const vm::BusyGuard busy(m_busy, TimerCard);
    if (!busy) {
        m_keyBuffer.clear();
        LabelReadCardStr->clear();
        return;
    }
    LabelStr->clear();
    // Enter with no digits only clears the status; the buffer is also cleared by tryVerifyEnded.
    if (!m_keyBuffer.isEmpty())
        m_flow.TryVerify(m_keyBuffer, VerifySource::Keypad);
    m_keyBuffer.clear();
}

void TFormMain::FingerCapture(const QString &templateText)
{
    const vm::BusyGuard busy(m_busy, TimerCard);
    if (!busy)
        return;
    LabelStr->clear();
    try {
        // Exceptions from identification or the flow are logged, not shown.
        m_flow.FingerCapture(m_cache.identify(templateText));
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("程序异常：") + errorText(e));
    }
}

void TFormMain::ClearStudentInfo()
{
    for (QLabel *l : {LabelSequence, LabelName, LabelIDCardNum, LabelSub, LabelCarType})
        l->clear();
    ImagePhoto->clear();
}

void TFormMain::showStatus(const QString &text)
{
    LabelStr->setText(text);
    // repaint() paints at once instead of at the next event-loop pass, so the text shows even
    // while the flow keeps the GUI thread busy.
    LabelStr->repaint();
}

void TFormMain::showStudent(const StudentDisplay &student)
{
    LabelSequence->setText(student.sequence);
    LabelName->setText(student.name);
    LabelIDCardNum->setText(student.idCardNum);
    LabelSub->setText(student.sub);
    LabelCarType->setText(student.carType);
    if (!student.photo.isNull())
        ImagePhoto->setPixmap(QPixmap::fromImage(student.photo));
    // A second candidate within the five seconds is cleared on the first one's schedule.
    if (!TimerClearInfo->isActive())
        TimerClearInfo->start();
}

void TFormMain::cancelCapture()
{
    if (m_parts.engine.Active())
        m_parts.engine.CaptureCancel();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    FormCloseQuery();
    vm::TFormBaseForm::closeEvent(event);
}

void TFormMain::FormCloseQuery()
{
    // m_closed makes the shutdown run once however many close events arrive.
    if (m_closed)
        return;
    m_closed = true;
    TimerCard->stop();
    TimerClearInfo->stop();
    m_cache.TimerFinger().stop();
    m_gate.close();
    // CloseComm only for reader type 1, the only type whose ticks use ReadIDCardSdt.
    if (m_cfg.IDReaderType == 1)
        vm::CloseComm();
    if (m_server)
        m_server->close();
}

} // namespace verify
