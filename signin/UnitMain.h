#pragma once
#include "SignInConfig.h"
#include "SignInFlow.h"

#include "FingerCache.h"
#include "FingerEngine.h"
#include "MessagePrompter.h"
#include "RelayPort.h"
#include "Speech.h"
#include "UnitBaseForm.h"

#include <memory>

class QLabel;
class QTimer;

namespace signin {

// What the station talks to; main() makes the real ones, tests the simulators.
struct Devices {
    std::unique_ptr<vm::Voice> voice;
    std::unique_ptr<vm::FingerEngine> engine;
    const vm::TickClock *clock = nullptr;
    vm::MessagePrompter *prompter = nullptr;
};

// The sign-in station "考生签到": card and finger in, sign-in number, candidate
// shown for five seconds, result spoken, relay pulsed.
class TFormMain : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormMain(const SignInConfig &cfg, vm::DbConnection &dm, Devices devices, QWidget *parent = nullptr);
    ~TFormMain() override;

    void TimerCardTimer();
    void TimerClearInfoTimer();
    void FingerCapture(bool result, const QString &templateText);
    void FingerEnroll(bool result, const QString &templateText);
    void ClearStudentInfo();

    SignInFlow &flow() { return m_flow; }
    vm::FingerCache &cache() { return *m_cache; }
    vm::FingerEngine &engine() { return *m_engine; }
    bool busy() const { return m_busy; }

    QLabel *PanelTop;
    QLabel *LabelTopLeft;
    QLabel *LabelName;
    QLabel *LabelIDCardNum;
    QLabel *LabelSub;
    QLabel *LabelCarType;
    QLabel *LabelSequence;
    QLabel *ImagePhoto;
    QLabel *LabelStr;
    QLabel *LabelReadCardStr;
    QLabel *LabelFingerStr;
    QLabel *Label2;
    QTimer *TimerCard;
    QTimer *TimerClearInfo;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildLayout();
    void FormShow();
    void InitFingerprint();
    // The template poll connected: a mode the show handler could not read is read now.
    void databaseReachable();
    void setUpRelay();
    void render(const Outcome &out);
    void showStudent(const StudentView &view);

    SignInConfig m_cfg;
    std::unique_ptr<vm::Voice> m_voice;
    std::unique_ptr<vm::FingerEngine> m_engine;
    vm::MessagePrompter &m_prompter;
    SignInFlow m_flow;
    // Freed before the engine it lives in.
    std::unique_ptr<vm::FingerCache> m_cache;
    std::unique_ptr<vm::RelayPort> m_relay;
    vm::TIDCardData m_card{};
    bool m_busy = false;
    bool m_shown = false;
};

} // namespace signin
