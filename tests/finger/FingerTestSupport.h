#pragma once
#include "FingerEngine.h"

#include <QString>

#include <functional>

namespace fingertest {

// Runs the event loop until `done` or 20 s have passed; true when done. Engine
// events are queued to the GUI thread, so a test has to let the loop run.
bool waitFor(const std::function<bool()> &done);

// Records an engine's OnEnroll and OnCapture events.
struct EventLog {
    explicit EventLog(vm::FingerEngine &engine);
    int enrolls = 0;
    bool enrollResult = false;
    QString enrollTemplate;
    int captures = 0;
    QString captureTemplate;
    int images = 0;
};

} // namespace fingertest
