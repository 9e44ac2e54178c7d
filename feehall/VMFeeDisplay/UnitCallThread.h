#pragma once
#include "DbConnection.h"

#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

namespace vm {
class RepeatedFailureLog;
class TickClock;
class Voice;
}

namespace feedisplay {

// The spoken calls of today's called tickets, in the order the server returns
// them; throws DbError.
QStringList BuildFeeCallTexts(vm::DbConnection &conn, bool isCallSortNo);

// The board's calling thread: speaks every called ticket CallTimes times per
// cycle, synchronously, on its own connection and voice. It shares nothing with
// the board once started.
class TCallThread : public QThread {
    Q_OBJECT
public:
    struct Settings {
        vm::DbSettings db;          // server and port of the data module
        int CallTimes = 2;
        bool isCallSortNo = false;
        int pauseMs = 2000;         // after every spoken text and every cycle
        const vm::TickClock *clock = nullptr;   // of the failure log; null: the system's
    };

    explicit TCallThread(Settings settings, QObject *parent = nullptr);
    // FormDestroy: asks the thread to end and waits; a pause is cut short.
    ~TCallThread() override;
    Q_DISABLE_COPY_MOVE(TCallThread)

protected:
    void run() override;   // Execute

private:
    void runCycle(vm::DbConnection &conn, vm::Voice &voice, vm::RepeatedFailureLog &faults);
    // Sleeps `ms`; returns early when the thread is asked to end.
    void pause(int ms);

    Settings m_settings;
    QStringList FeeCallTexts;
    QMutex m_pauseLock;
    QWaitCondition m_wake;
};

} // namespace feedisplay
