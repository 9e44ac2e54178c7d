/*
 * Drives fingerprint enrolment on a shared engine. arm either starts the engine first through
 * StartEnrolment or restarts enrolment on an engine already running. hook routes the engine's
 * callbacks here, and onEnroll keeps the template or retries the enrolment. Every change of state
 * calls changed.
 */
#include "EnrolFlow.h"

namespace sorting {

EnrolFlow::EnrolFlow(vm::FingerEngine &engine, bool &engineStarted)
    : m_engine(engine)
    , m_engineStarted(engineStarted)
{
}

// Releasing here stops the engine from calling back into a destroyed object.
EnrolFlow::~EnrolFlow() { release(); }

void EnrolFlow::hook()
{
    m_engine.OnEnroll = [this](bool result, const QString &text) { onEnroll(result, text); };
    m_engine.OnFeatureInfo = [](int) {};
    m_engine.OnImageReceived = [this](bool valid) {
        // Images are forwarded only until a template is enrolled.
        if (!m_enrolled && valid && imageReceived)
            imageReceived();
    };
    m_hooked = true;
}

void EnrolFlow::release()
{
    if (!m_hooked)
        return;
    m_engine.OnEnroll = {};
    m_engine.OnFeatureInfo = {};
    m_engine.OnImageReceived = {};
    m_hooked = false;
}

void EnrolFlow::notify()
{
    if (changed)
        changed();
}

void EnrolFlow::arm(int count)
{
    m_count = count;
    // A count of zero or less is stored but arms nothing.
    if (m_count <= 0)
        return;
    // The flag is shared by the process, so only the first arm starts the engine.
    if (!m_engineStarted) {
        StartEnrolment();
        return;
    }
    m_engine.setFPEngineVersion(vm::kFingerEngineVersion);
    hook();
    m_index = QString::number(m_count);
    // A running engine has its pending capture cancelled before enrolment begins.
    m_engine.CaptureCancel();
    m_engine.setEnrollCount(m_count);
    m_engine.EnrolStart();
    m_timerOn = true;
    notify();
}

void EnrolFlow::StartEnrolment()
{
    // A non-zero return is failure. The flag stays false and nothing is hooked, so the next arm
    // tries the start again.
    if (m_engine.EngineStart() != 0) {
        m_message = vm::kFingerInitFailed;
        notify();
        return;
    }
    m_engine.setFPEngineVersion(vm::kFingerEngineVersion);
    hook();
    m_engine.EnrolAbort();
    m_index = QString::number(m_count);
    m_engine.setEnrollCount(m_count);
    m_engine.EnrolStart();
    m_engineStarted = true;
    m_timerOn = true;
    notify();
}

void EnrolFlow::onEnroll(bool result, const QString &)
{
    if (result) {
        m_template = m_engine.EnrolResultText(vm::kFingerEngineVersion);
        m_enrolled = true;
        // "0" shows that no samples are still needed.
        m_index = QStringLiteral("0");
        m_message = QStringLiteral("指纹采集成功！");
        m_timerOn = false;
        notify();
        // finished runs after notify, so the labels are already current.
        if (finished)
            finished();
        return;
    }
    m_enrolled = false;
    m_message = QStringLiteral("指纹采集失败，请重新采集！");
    notify();
    if (speak)
        speak(QStringLiteral("请重新采集指纹！"));
    m_engine.EnrolAbort();
    // The retry keeps the same count on an active engine; otherwise the engine is started in full
    // again.
    if (m_engine.Active()) {
        m_engine.setEnrollCount(m_count);
        m_engine.EnrolStart();
    } else {
        StartEnrolment();
    }
}

void EnrolFlow::timerTick()
{
    m_index = QString::number(m_engine.EnrollIndex());
    notify();
}

void EnrolFlow::abortIfActive()
{
    if (m_engine.Active())
        m_engine.EnrolAbort();
}

} // namespace sorting
