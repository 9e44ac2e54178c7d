/*
 * Test helpers for the finger engine: a bounded event-loop wait, and a log that counts and keeps
 * what the engine's callbacks deliver.
 */
#include "FingerTestSupport.h"

#include <QTest>

namespace fingertest {

bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 20000); }

EventLog::EventLog(vm::FingerEngine &engine)
{
    // The lambdas capture this, so the log must outlive every event the engine still delivers.
    engine.OnEnroll = [this](bool ok, const QString &text) {
        ++enrolls;
        enrollResult = ok;
        enrollTemplate = text;
    };
    engine.OnCapture = [this](bool, const QString &text) {
        ++captures;
        captureTemplate = text;
    };
    // Invalid images add nothing.
    engine.OnImageReceived = [this](bool valid) { images += valid ? 1 : 0; };
}

} // namespace fingertest
