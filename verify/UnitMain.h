#pragma once
#include "DayLog.h"
#include "GateOpener.h"
#include "TcpVerifyService.h"
#include "VerifyConfig.h"
#include "VerifyFlow.h"
#include "VerifyTypes.h"
#include "WebChecks.h"

#include "FingerCache.h"
#include "FingerEngine.h"
#include "MessagePrompter.h"
#include "RepeatedFailureLog.h"
#include "Speech.h"
#include "TickClock.h"
#include "UnitBaseForm.h"
#include "UnitCardReader.h"

#include <memory>

class QLabel;
class QTimer;

namespace verify {

// What main() hands the station.
struct StationParts {
    vm::Voice &voice;
    vm::FingerEngine &engine;
    const vm::TickClock &clock;
    vm::MessagePrompter &prompter;
    WebChecks &web;
    QString siteRoot;                         // the day log lives in its Log folder
    quint16 tcpPort = TcpVerifyService::kPort;
    GateOpener::Sleeper sleep = {};           // empty: the GUI thread sleeps
    TcpLimits tcpLimits = {};
};

// The verification gate "入场管理": card, finger, keypad and TCP requests go to
// the decision; the form shows what it decides.
class TFormMain : public vm::TFormBaseForm, private VerifyScreen {
    Q_OBJECT
public:
    TFormMain(const VerifyConfig &cfg, vm::DbConnection &dm, StationParts parts, QWidget *parent = nullptr);
    ~TFormMain() override;

    // Handlers, public so that a test can drive them without waiting for timers.
    void TimerCardTimer();
    void TimerClearInfoTimer();

    const SiteSettings &site() const { return m_site; }
    const GateOpener &gate() const { return m_gate; }
    const TcpVerifyService *server() const { return m_server.get(); }
    const DayLog &dayLog() const { return m_log; }
    const QString &KeyBuffer() const { return m_keyBuffer; }
    bool busy() const { return m_busy; }

    QLabel *LabelName, *LabelIDCardNum, *LabelSub, *LabelCarType, *LabelSequence;
    QLabel *ImagePhoto;
    QLabel *LabelStr, *LabelReadCardStr, *LabelFingerStr, *Label2, *LabelTopLeft;
    QTimer *TimerCard, *TimerClearInfo;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void FormCloseQuery();
    void FingerCapture(const QString &templateText);
    void ClearStudentInfo();
    void debugLog(const QString &text);

    // VerifyScreen
    void showStatus(const QString &text) override;
    void clearStudent() override { ClearStudentInfo(); }
    void showStudent(const StudentDisplay &student) override;
    void cancelCapture() override;
    void tryVerifyEnded() override { m_keyBuffer.clear(); }

    const VerifyConfig &m_cfg;
    vm::DbConnection &m_dm;
    StationParts m_parts;
    SiteSettings m_site;
    GateOpener m_gate;
    DayLog m_log;
    VerifyFlow m_flow;
    // Failures of the timers, logged when they start, once a minute while
    // they last and when they end: a tick fails alike until its cause is gone.
    vm::RepeatedFailureLog m_cardFailures;
    vm::RepeatedFailureLog m_fingerFailures;
    vm::FingerCache m_cache;
    std::unique_ptr<TcpVerifyService> m_server;

    bool m_shown = false;
    bool m_busy = false;
    bool m_closed = false;
    QString m_keyBuffer;
    vm::TIDCardData m_card{};
    QString m_sdtNumber, m_sdtName;
};

} // namespace verify
