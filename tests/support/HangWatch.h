#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vmtest {

// Guards work that a fault would keep running for ever (a loop that never
// ends), so that the fault ends in a failure and not in a test that hangs.
// When `ms` pass before stop(), `unstick` runs on the watch's own thread (it
// should make the work fail, say by killing its database session); when the
// work is still not done `graceMs` later, the test program ends, as a thread
// that never returns can be neither joined nor left behind.
class HangWatch {
public:
    explicit HangWatch(int ms, std::function<void()> unstick = {}, int graceMs = 30000);
    ~HangWatch();
    HangWatch(const HangWatch &) = delete;
    HangWatch &operator=(const HangWatch &) = delete;
    void stop();
    // Whether `ms` ran out before stop().
    bool late() const { return m_late; }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_ended = false;
    std::atomic<bool> m_late{false};
    std::thread m_thread;
};

} // namespace vmtest
