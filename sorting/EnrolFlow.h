#pragma once
#include "FingerEngine.h"

#include <QString>

#include <functional>

namespace sorting {

// The fingerprint enrolment of the numbering form: arms the engine for
// `count` samples of one finger and follows its events until a template is
// enrolled. While it is armed the engine's events belong to it; release()
// hands them back (empty handlers).
class EnrolFlow {
public:
    // `engineStarted` is the process's record that EngineStart has run once.
    EnrolFlow(vm::FingerEngine &engine, bool &engineStarted);
    ~EnrolFlow();
    EnrolFlow(const EnrolFlow &) = delete;
    EnrolFlow &operator=(const EnrolFlow &) = delete;

    // FormShow step 7.
    void arm(int count);
    // FormCloseQuery: a running enrolment is aborted.
    void abortIfActive();
    void release();

    bool enrolled() const { return m_enrolled; }
    const QString &templateText() const { return m_template; }
    // LabelIndex, LabelFingerStr and whether TimerFinger runs.
    const QString &indexText() const { return m_index; }
    const QString &message() const { return m_message; }
    bool timerOn() const { return m_timerOn; }
    // TimerFingerTimer: the samples still needed.
    void timerTick();

    std::function<void()> changed;                      // re-render the labels
    std::function<void()> finished;                     // enrolled: the card read numbers at once
    std::function<void(const QString &)> speak;         // asynchronous prompt
    std::function<void()> imageReceived;                // a valid image to draw while not enrolled

private:
    void StartEnrolment();
    void hook();
    void onEnroll(bool result, const QString &templateText);
    void notify();

    vm::FingerEngine &m_engine;
    bool &m_engineStarted;
    int m_count = 3;
    bool m_enrolled = false;
    bool m_hooked = false;
    QString m_template;
    QString m_index;
    QString m_message;
    bool m_timerOn = false;
};

} // namespace sorting
