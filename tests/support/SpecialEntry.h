#pragma once
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

namespace vmtest {

// What a shared folder can hold where a program expects a small regular file.
enum class SpecialEntry {
    Pipe,         // a named pipe nobody writes to
    Socket,
    Folder,
    DeviceLink,   // a link to /dev/zero, which never ends
    HugeFile,     // a sparse file of several gigabytes
};

// Every kind, for a table of cases.
inline constexpr SpecialEntry kSpecialEntries[] = {SpecialEntry::Pipe, SpecialEntry::Socket, SpecialEntry::Folder,
                                                   SpecialEntry::DeviceLink, SpecialEntry::HugeFile};

const char *specialEntryName(SpecialEntry kind);
inline void PrintTo(SpecialEntry kind, std::ostream *os) { *os << specialEntryName(kind); }

// Puts one at `path`; empty, or why it could not.
QString makeSpecialEntry(SpecialEntry kind, const QString &path);

// Frees whatever blocks on the named pipes `pipes` (a reader waiting for a
// writer, or for data) from `ms` after it is made until it ends, so that a
// fault ends in a failure and not in a test that hangs. What no pipe can free
// (a read of a device without end) would still hang: with `abortAfterMs`, the
// watchdog ends the test program when it has not been stopped by then.
class PipeWatchdog {
public:
    PipeWatchdog(QStringList pipes, int ms, int abortAfterMs = 0);
    ~PipeWatchdog();
    PipeWatchdog(const PipeWatchdog &) = delete;
    PipeWatchdog &operator=(const PipeWatchdog &) = delete;
    // Ends it before it goes out of scope, so that late() says whether what
    // it watched came back within `ms`.
    void stop();
    // Whether it had to free a pipe.
    bool released() const { return m_released; }
    // Whether `ms` ran out before it was stopped.
    bool late() const { return m_late; }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_ended = false;
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_late{false};
    std::thread m_thread;
};

} // namespace vmtest
