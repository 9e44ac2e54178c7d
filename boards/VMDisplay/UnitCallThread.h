#pragma once
#include "UnitCallFunction.h"

#include "DbConnection.h"

#include <QThread>

namespace vm {
class RepeatedFailureLog;
class Voice;
}

namespace display {

// The board's calling thread: claims new calls, speaks each text CallTimes
// times (synchronously, on this thread) and tells the board what is being called.
class TCallThread : public QThread {
    Q_OBJECT
public:
    struct Settings {
        vm::DbSettings db;       // server, port, account, database, connect time-out
        QString SubjectList;
        QString pcId;            // empty: claim by row lock instead of by PC
    };

    // Created not started; the board sets everything before start().
    TCallThread(Settings settings, CallState &state, QObject *parent = nullptr);
    // Asks the thread to end and waits: a running announcement and its pauses finish first.
    ~TCallThread() override;
    Q_DISABLE_COPY_MOVE(TCallThread)

protected:
    void run() override;   // Execute

private:
    void runCycle(vm::DbConnection &conn, vm::Voice &voice, vm::RepeatedFailureLog &faults);
    void logFault(const QString &line);

    Settings m_settings;
    CallState &m_state;
};

} // namespace display
