#include "UnitCallThread.h"

#include "FeeDisplayConfig.h"

#include "RepeatedFailureLog.h"
#include "Speech.h"
#include "TickClock.h"
#include "UnitDebugLog.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QSqlQuery>

namespace feedisplay {

namespace {
const QString kCalled = QStringLiteral(
    "select `Name`, WindowNum,SortSequence,(case when SubjectSelected=0 then \"\" when SubjectSelected=1 then \"K1-\""
    " when SubjectSelected=2 then \"K2-\" when SubjectSelected=3 then \"K3-\" end) as subject"
    " from fee_stuinfo where FeeDate=CURRENT_DATE and `Status`=1");
} // namespace

QStringList BuildFeeCallTexts(vm::DbConnection &conn, bool isCallSortNo)
{
    // The characters 寝 and 浩 are what the site's voice reads as the intended
    // sounds; the screen shows 请 and 号.
    QStringList texts;
    QSqlQuery q = conn.exec(kCalled);
    while (q.next()) {
        const QString name = q.value(0).toString();
        const QString window = q.value(1).toString();
        const QString number = q.value(3).toString() + q.value(2).toString();
        const QString tail = QStringLiteral(",到 ") + window + QStringLiteral(" 浩窗口办理业务");
        if (isCallSortNo)
            texts << QStringLiteral(" 寝") + number + QStringLiteral("号,") + name + tail;
        else
            texts << QStringLiteral(" 寝,") + name + tail;
    }
    return texts;
}

TCallThread::TCallThread(Settings settings, QObject *parent)
    : QThread(parent)
    , m_settings(std::move(settings))
{
}

TCallThread::~TCallThread()
{
    {
        QMutexLocker lock(&m_pauseLock);
        requestInterruption();
        m_wake.wakeAll();
    }
    wait();
}

void TCallThread::pause(int ms)
{
    QMutexLocker lock(&m_pauseLock);
    const QDeadlineTimer deadline(ms);
    while (!isInterruptionRequested() && !deadline.hasExpired())
        m_wake.wait(&m_pauseLock, deadline);
}

void TCallThread::run()
{
    static QAtomicInt seq;
    // Created, used and removed on this thread.
    vm::DbConnection conn(QStringLiteral("VMFeeDisplay_CallThread_%1").arg(seq.fetchAndAddRelaxed(1)), m_settings.db);
    const std::unique_ptr<vm::Voice> voice = vm::createVoice();
    static const vm::SystemTickClock systemClock;
    // While the server is down every cycle fails the same way, every two seconds.
    vm::RepeatedFailureLog faults(m_settings.clock ? *m_settings.clock : systemClock, [this](const QString &line) {
        vm::WriteDebugLog(this, QString::fromLatin1(kProgram), QStringLiteral("TCallThread"), line);
    });
    while (!isInterruptionRequested()) {
        runCycle(conn, *voice, faults);
        pause(m_settings.pauseMs);
    }
}

void TCallThread::runCycle(vm::DbConnection &conn, vm::Voice &voice, vm::RepeatedFailureLog &faults)
{
    FeeCallTexts.clear();
    try {
        conn.open();
        FeeCallTexts = BuildFeeCallTexts(conn, m_settings.isCallSortNo);
    } catch (const std::exception &e) {
        // One network fault must not silence the hall for the rest of the day:
        // logged, and the next cycle tries again after the pause.
        conn.close();
        faults.failure(QStringLiteral("程序异常：") + QString::fromUtf8(e.what()));
        return;
    }
    faults.success();
    conn.close();   // no connection is held while speaking
    if (m_settings.CallTimes <= 0)
        return;
    for (const QString &text : std::as_const(FeeCallTexts)) {
        for (int n = 0; n < m_settings.CallTimes; ++n) {
            if (isInterruptionRequested())
                return;
            voice.speak(text, false);
            pause(m_settings.pauseMs);
        }
    }
}

} // namespace feedisplay
