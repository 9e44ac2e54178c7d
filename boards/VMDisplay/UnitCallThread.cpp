#include "UnitCallThread.h"

#include "CallPoller.h"
#include "DisplayConfig.h"

#include "RepeatedFailureLog.h"
#include "Speech.h"
#include "UnitDebugLog.h"

#include <QAtomicInt>

namespace display {

namespace {
constexpr int kDefaultPause = 2000;
}

TCallThread::TCallThread(Settings settings, CallState &state, QObject *parent)
    : QThread(parent)
    , m_settings(std::move(settings))
    , m_state(state)
{
}

TCallThread::~TCallThread()
{
    requestInterruption();
    wait();
}

void TCallThread::run()
{
    static QAtomicInt seq;
    m_state.setCallIdle(true);
    {
        // Created, used and removed on this thread.
        vm::DbConnection conn(QStringLiteral("VMDisplay_CallThread_%1").arg(seq.fetchAndAddRelaxed(1)), m_settings.db);
        const std::unique_ptr<vm::Voice> voice = vm::createVoice();
        // While the server is down every cycle fails the same way.
        vm::RepeatedFailureLog faults(boardTickClock(), [this](const QString &line) { logFault(line); });
        while (!isInterruptionRequested())
            runCycle(conn, *voice, faults);
    }
    m_state.setCallIdle(true);
}

void TCallThread::runCycle(vm::DbConnection &conn, vm::Voice &voice, vm::RepeatedFailureLog &faults)
{
    m_state.setIdle();
    CallBatch batch;
    try {
        CallPoller poller(conn, m_settings.SubjectList, m_settings.pcId, m_state);
        conn.open();
        batch = poller.PollCallParam();
        conn.close();   // no connection is held while speaking
        if (batch.CallTimes > 0 && !batch.CallTexts.isEmpty()) {
            m_state.setCallIdle(false);
            for (int i = 0; i < batch.CallTexts.size() && !isInterruptionRequested(); ++i) {
                m_state.announce(batch.CallSubjects.at(i), batch.CallCarTypes.at(i));
                for (int n = 0; n < batch.CallTimes && !isInterruptionRequested(); ++n) {
                    voice.speak(batch.CallTexts.at(i), false);
                    QThread::msleep(batch.CallPause);
                }
            }
        }
        faults.success();
    } catch (const vm::DbError &e) {
        faults.failure(QStringLiteral("程序异常：") + e.message());
        conn.close();
        batch.CallPause = kDefaultPause;
    } catch (const std::exception &e) {
        faults.failure(QStringLiteral("程序异常：") + QString::fromUtf8(e.what()));
        conn.close();
        batch.CallPause = kDefaultPause;
    }
    m_state.setIdle();
    QThread::msleep(batch.CallPause);
}

// A network fault must not silence the board for the rest of the day: the fault
// is logged and the next cycle starts after the pause.
void TCallThread::logFault(const QString &line)
{
    vm::WriteDebugLog(this, QString::fromLatin1(kProgram), QStringLiteral("TCallThread"), line);
}

} // namespace display
