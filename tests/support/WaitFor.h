#pragma once
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace vmtest {

// Polls `done` from the test's thread, without running its event loop, until
// it holds or `ms` have passed; the bound only guards a hang. For work that
// runs on threads of its own.
inline bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace vmtest
