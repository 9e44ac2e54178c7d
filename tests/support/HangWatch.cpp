/*
 * Watches for a hang on a thread of its own. If stop() does not come within ms, it reports the
 * hang and calls the optional unstick callback. It then waits graceMs more and aborts the process
 * if stop() still has not come.
 */
#include "HangWatch.h"

#include <cstdio>
#include <cstdlib>

namespace vmtest {

HangWatch::HangWatch(int ms, std::function<void()> unstick, int graceMs)
{
    m_thread = std::thread([this, ms, unstick = std::move(unstick), graceMs] {
        std::unique_lock<std::mutex> locked(m_lock);
        if (m_done.wait_for(locked, std::chrono::milliseconds(ms), [this] { return m_ended; }))
            return;
        m_late = true;
        std::fprintf(stderr, "still running after %d ms\n", ms);
        if (unstick) {
            // The lock is released while unstick runs, so a stop() that it triggers can set
            // m_ended without deadlocking.
            locked.unlock();
            try {
                unstick();
            } catch (...) {
                std::fprintf(stderr, "could not unstick it\n");
            }
            locked.lock();
        }
        if (!m_done.wait_for(locked, std::chrono::milliseconds(graceMs), [this] { return m_ended; })) {
            std::fprintf(stderr, "still running %d ms later: giving up\n", graceMs);
            std::abort();
        }
    });
}

HangWatch::~HangWatch() { stop(); }

void HangWatch::stop()
{
    {
        const std::lock_guard<std::mutex> locked(m_lock);
        // The flag is set under the lock, so the watcher's wait predicate cannot miss it between
        // its check and its sleep.
        m_ended = true;
    }
    m_done.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace vmtest
