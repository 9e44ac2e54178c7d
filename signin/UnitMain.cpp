/*
 * Runs the sign-in kiosk window. A one-second timer polls the card reader, and the fingerprint
 * cache hands captured templates to FingerCapture. Both paths pass what they read to SignInFlow
 * and draw the Outcome it returns: labels, photo, speech and cancelling a capture. m_busy is
 * shared by both paths through BusyGuard, so one reading is handled at a time. Only the first show
 * starts the devices, in this order: clear the screen, ask the flow for the opening texts, start
 * the fingerprint engine, open the relay, then start the timers. A candidate shown on screen is
 * cleared five seconds later.
 */
#include "UnitMain.h"

#include "BoardStyle.h"
#include "BusyGuard.h"
#include "ElidedLabel.h"
#include "KioskLook.h"
#include "UnitDebugLog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace signin {

namespace {
// Sets the label's font to 宋体, bold, at the given point size and its text colour to white, then
// returns the same label so calls can be chained.
QLabel *styled(QLabel *label, int pointSize)
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(pointSize);
    f.setBold(true);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}
QLabel *textLabel(QWidget *parent, const QString &text, int pointSize)
{
    return styled(new QLabel(text, parent), pointSize);
}
// Names, numbers and the greeting stand on one line that ends in "…" where
// the window's width runs out, so that none of them widens the window.
QLabel *lineLabel(QWidget *parent, int pointSize) { return styled(new vm::ElidedLabel(parent), pointSize); }
} // namespace

// The clock and prompter in devices are dereferenced here, so both must be non-null. Voice and
// engine ownership moves into the form.
TFormMain::TFormMain(const SignInConfig &cfg, vm::DbConnection &dm, Devices devices, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_cfg(cfg)
    , m_voice(std::move(devices.voice))
    , m_engine(std::move(devices.engine))
    , m_prompter(*devices.prompter)
    , m_flow(dm, *devices.clock)
{
    // The layout has to exist before the cache, because the cache's hooks write to LabelStr and
    // LabelTopLeft.
    buildLayout();
    m_cache = std::make_unique<vm::FingerCache>(
        *m_engine, dm,
        vm::FingerCacheHooks{[this] {
                                 // The failure text is cleared only if it is still the one on
                                 // show, so a newer status is kept; the mode is then read if it is
                                 // still unknown.
                                 if (LabelStr->text() == vm::kFingerPollFailed)
                                     LabelStr->clear();
                                 databaseReachable();
                             },
                             [this](const QString &siteLabel) { LabelTopLeft->setText(siteLabel); },
                             [this](const QString &) { LabelStr->setText(vm::kFingerPollFailed); }});

    TimerCard = new QTimer(this);
    // The card poll is set up here but started only by FormShow.
    TimerCard->setInterval(1000);
    connect(TimerCard, &QTimer::timeout, this, &TFormMain::TimerCardTimer);
    TimerClearInfo = new QTimer(this);
    // TimerClearInfoTimer stops this timer itself, so each start clears the screen once after five
    // seconds.
    TimerClearInfo->setInterval(5000);
    connect(TimerClearInfo, &QTimer::timeout, this, &TFormMain::TimerClearInfoTimer);
}

TFormMain::~TFormMain()
{
    // The cache lives in the engine: it goes first.
    m_cache.reset();
}

void TFormMain::buildLayout()
{
    setWindowTitle(QStringLiteral("考生签到"));
    vm::kioskFrame(this, vm::kTitlePanelColor);
    // This is only the first size; the eliding labels keep long texts from widening the window.
    resize(800, 600);

    PanelTop = new QLabel(this);
    PanelTop->setMinimumHeight(60);
    LabelTopLeft = lineLabel(PanelTop, 20);
    auto *top = new QHBoxLayout(PanelTop);
    top->addWidget(LabelTopLeft);
    top->addStretch();

    LabelName = lineLabel(this, 18);
    LabelIDCardNum = lineLabel(this, 18);
    LabelSub = lineLabel(this, 18);
    LabelCarType = lineLabel(this, 18);
    LabelSequence = lineLabel(this, 18);
    auto *fields = new QGridLayout;
    const QList<QPair<QString, QLabel *>> rows{{QStringLiteral("考生姓名："), LabelName},
                                               {QStringLiteral("证件号码："), LabelIDCardNum},
                                               {QStringLiteral("考试科目："), LabelSub},
                                               {QStringLiteral("考试车型："), LabelCarType},
                                               {QStringLiteral("考试序号："), LabelSequence}};
    // Row i gets its caption in column 0 and its value label in column 1.
    for (int i = 0; i < rows.size(); ++i) {
        fields->addWidget(textLabel(this, rows[i].first, 18), i, 0);
        fields->addWidget(rows[i].second, i, 1);
    }
    ImagePhoto = new QLabel(this);
    // With scaled contents on, any photo is stretched to this fixed 167 by 212 box.
    ImagePhoto->setFixedSize(167, 212);
    ImagePhoto->setScaledContents(true);
    auto *middle = new QHBoxLayout;
    middle->addStretch();
    middle->addWidget(ImagePhoto);
    middle->addSpacing(40);
    middle->addLayout(fields);
    middle->addStretch();

    LabelStr = textLabel(this, QString(), 28);
    LabelStr->setAlignment(Qt::AlignCenter);
    // Unlike the single-line labels, the status wraps.
    LabelStr->setWordWrap(true);
    // Shows kPromptAny until FormShow puts up the flow's prompt.
    Label2 = textLabel(this, kPromptAny, 24);
    Label2->setAlignment(Qt::AlignCenter);
    LabelReadCardStr = textLabel(this, QString(), 10);
    LabelFingerStr = textLabel(this, QString(), 10);
    auto *status = new QHBoxLayout;
    status->addWidget(LabelReadCardStr);
    status->addStretch();
    status->addWidget(LabelFingerStr);
    status->addStretch();
    status->addWidget(textLabel(this, QStringLiteral("V2.0.1"), 9));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PanelTop);
    layout->addStretch();
    layout->addLayout(middle);
    layout->addStretch();
    layout->addWidget(LabelStr);
    layout->addWidget(Label2);
    layout->addLayout(status);
}

void TFormMain::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // FormShow runs on the first show only, so showing the window again does not restart the
    // timers or reopen the relay.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFormMain::FormShow()
{
    ClearStudentInfo();
    // An empty status leaves LabelStr as ClearStudentInfo just left it, that is, empty.
    const ShowResult r = m_flow.FormShow(m_cache.get());
    if (!r.status.isEmpty())
        LabelStr->setText(r.status);
    LabelTopLeft->setText(r.siteLabel);
    Label2->setText(r.prompt);
    InitFingerprint();
    setUpRelay();
    TimerCard->start();
    // The poll may already be running; calling start again would restart its interval.
    if (!m_cache->TimerFinger().isActive())
        m_cache->TimerFinger().start();
}

void TFormMain::databaseReachable()
{
    // Once the mode is known nothing is read again. A nullopt answer leaves the prompt as it is.
    if (m_flow.verifyTypeKnown())
        return;
    if (const std::optional<QString> prompt = m_flow.ReadVerifyType())
        Label2->setText(*prompt);
}

void TFormMain::InitFingerprint()
{
    const bool started =
        m_cache->InitFingerprint([this](bool result, const QString &text) { FingerCapture(result, text); });
    // When the engine fails to start, the failure text is shown and OnEnroll is not hooked;
    // captures would otherwise reach FingerCapture.
    if (!started) {
        LabelFingerStr->setText(vm::kFingerInitFailed);
        return;
    }
    m_engine->OnEnroll = [this](bool result, const QString &text) { FingerEnroll(result, text); };
}

void TFormMain::setUpRelay()
{
    // Without a gate no RelayPort is made and the flow keeps no relay.
    if (!m_cfg.gateConfigured())
        return;
    const auto log = [this](const QString &line) {
        // Relay log lines go to the debug log under the program name with the tag "SetupMSComm".
        vm::WriteDebugLog(this, QString::fromLatin1(kProgram), QStringLiteral("SetupMSComm"), line);
    };
    m_relay = std::make_unique<vm::RelayPort>(m_cfg.ComPort, m_cfg.relay(), log);
    // From here on every sign-in needs a frame: while the port is shut each
    // one opens it again first, and one that cannot is "验证失败！".
    m_flow.setRelay(m_relay.get());
    // Settings no frame can carry were said at start; the port stays shut.
    if (!m_cfg.relayProblem().isEmpty())
        return;
    // open returns an empty text on success. On failure the reason is logged and the start message
    // is shown, but the relay stays handed to the flow.
    if (const QString why = m_relay->open(); !why.isEmpty()) {
        log(QStringLiteral("程序异常：") + why);
        m_prompter.warn(this, m_relay->startMessage());
    }
}

void TFormMain::keyPressEvent(QKeyEvent *event)
{
    // Esc asks whether to exit; every other key goes to the base form.
    if (event->key() == Qt::Key_Escape) {
        vm::askExit(m_prompter, this);
        return;
    }
    vm::TFormBaseForm::keyPressEvent(event);
}

void TFormMain::TimerCardTimer()
{
    // A false guard means a card or finger reading is already being handled; this tick then only
    // clears the reader status.
    const vm::BusyGuard busy(m_busy, TimerCard);
    if (!busy) {
        LabelReadCardStr->clear();
        return;
    }
    // Runs on every exit from here on, render included, and wipes the card data once a number has
    // been read, so the next tick starts from an empty card.
    const auto clearCard = qScopeGuard([this] {
        if (m_card.IDCardNo[0] != '\0')
            ClearIDCardInfo(m_card);
    });
    LabelStr->clear();
    QString message, readerId;
    // A non-empty message reports a reader problem; readerId is not used here.
    DetectCardReader(m_card, message, readerId);
    LabelReadCardStr->setText(message);
    const QString number = vm::cardNumber(m_card);
    if (message.isEmpty() && !number.isEmpty())
        render(m_flow.onCard(number, vm::cardName(m_card)));
}

// The result flag is ignored. The template is identified against the cache, and the same busy
// guard as the card poll applies.
void TFormMain::FingerCapture(bool, const QString &templateText)
{
    const vm::BusyGuard busy(m_busy, TimerCard);
    if (!busy)
        return;
    LabelStr->clear();
    render(m_flow.onFinger(m_cache->identify(templateText)));
}

// On success the poll and the engine are stopped. On failure the enrolment is restarted with 3
// samples if the engine is still active, or the engine is started again otherwise.
void TFormMain::FingerEnroll(bool result, const QString &)
{
    // The station never stores a template; an enrolment only ever comes from
    // the engine itself.
    if (result) {
        LabelFingerStr->setText(QStringLiteral("指纹采集成功！"));
        m_cache->TimerFinger().stop();
        m_engine->EngineStop();
        return;
    }
    LabelFingerStr->setText(QStringLiteral("指纹采集失败，请重新采集！"));
    m_engine->EnrolAbort();
    if (m_engine->Active()) {
        m_engine->setEnrollCount(3);
        m_engine->EnrolStart();
    } else {
        InitFingerprint();
    }
}

void TFormMain::TimerClearInfoTimer()
{
    // Stopped first, so the timer fires once per start.
    TimerClearInfo->stop();
    ClearStudentInfo();
}

void TFormMain::ClearStudentInfo()
{
    // LabelStr is cleared with the candidate's fields; the prompt and the two device status lines
    // stay.
    for (QLabel *label : {LabelSequence, LabelName, LabelIDCardNum, LabelSub, LabelCarType, LabelStr})
        label->clear();
    ImagePhoto->clear();
}

// Fields are applied in a fixed order. The clear comes first, so a status or candidate in the same
// outcome is not wiped.
void TFormMain::render(const Outcome &out)
{
    if (out.clearStudent)
        ClearStudentInfo();
    if (out.prompt)
        Label2->setText(*out.prompt);
    if (out.status) {
        LabelStr->setText(*out.status);
        // repaint draws the status at once rather than at the next event-loop pass, so it is on
        // screen before the speech below.
        LabelStr->repaint();
    }
    if (out.student)
        showStudent(*out.student);
    if (out.cancelCapture)
        m_engine->CaptureCancel();
    // speak's second argument is the negation of s.sync.
    for (const Spoken &s : out.spoken)
        m_voice->speak(s.text, !s.sync);
}

void TFormMain::showStudent(const StudentView &view)
{
    LabelSequence->setText(view.sequence);
    LabelName->setText(view.name);
    LabelIDCardNum->setText(view.idCardNum);
    LabelSub->setText(view.sub);
    LabelCarType->setText(view.carType);
    // A null photo leaves whatever image the label already shows.
    if (!view.photo.isNull())
        ImagePhoto->setPixmap(QPixmap::fromImage(view.photo));
    // A second candidate within the five seconds goes with the first one's schedule.
    if (!TimerClearInfo->isActive())
        TimerClearInfo->start();
}

} // namespace signin
