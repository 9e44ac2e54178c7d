/*
 * Builds the odd entries a test puts where a program expects a small regular file, and a watchdog
 * thread that frees readers stuck on named pipes. makeSpecialEntry reports failure as errno text
 * instead of throwing. PipeWatchdog's thread waits on m_done until stop() sets m_ended under
 * m_lock; each timeout opens and closes every pipe.
 */
#include "SpecialEntry.h"

#include <QFile>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vmtest {

namespace {
// Must run right after the failing call, before anything else can change errno.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }
} // namespace

const char *specialEntryName(SpecialEntry kind)
{
    switch (kind) {
    case SpecialEntry::Pipe: return "Pipe";
    case SpecialEntry::Socket: return "Socket";
    case SpecialEntry::Folder: return "Folder";
    case SpecialEntry::DeviceLink: return "DeviceLink";
    case SpecialEntry::HugeFile: return "HugeFile";
    }
    // Reached only for a value outside the enum.
    return "?";
}

QString makeSpecialEntry(SpecialEntry kind, const QString &path)
{
    const QByteArray at = QFile::encodeName(path);
    switch (kind) {
    case SpecialEntry::Pipe:
        return ::mkfifo(at.constData(), 0644) == 0 ? QString() : systemError();
    case SpecialEntry::Socket: {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path must keep a terminating zero, so a path that fills it is refused; the zeroed
        // struct supplies that zero.
        if (size_t(at.size()) >= sizeof addr.sun_path)
            return QStringLiteral("path too long for a socket");
        std::memcpy(addr.sun_path, at.constData(), size_t(at.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding creates the socket file; closing the descriptor leaves the file in place with no
        // one listening.
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        const QString why = bound ? QString() : systemError();
        if (fd >= 0)
            ::close(fd);
        return why;
    }
    case SpecialEntry::Folder:
        return ::mkdir(at.constData(), 0755) == 0 ? QString() : systemError();
    case SpecialEntry::DeviceLink:
        return ::symlink("/dev/zero", at.constData()) == 0 ? QString() : systemError();
    case SpecialEntry::HugeFile: {
        const int fd = ::open(at.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // ftruncate extends the file without writing data: 6 << 30 bytes is 6 GiB.
        const bool sized = fd >= 0 && ::ftruncate(fd, 6LL << 30) == 0;
        const QString why = sized ? QString() : systemError();
        if (fd >= 0)
            ::close(fd);
        return why;
    }
    }
    return QStringLiteral("unknown kind");
}

PipeWatchdog::PipeWatchdog(QStringList pipes, int ms, int abortAfterMs)
{
    m_thread = std::thread([this, pipes = std::move(pipes), ms, abortAfterMs] {
        // The deadline counts from the moment the thread starts, not from the first timeout.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(abortAfterMs);
        std::unique_lock<std::mutex> locked(m_lock);
        // The first wait is `ms`; after each timeout the loop wakes every 50 ms.
        auto wait = std::chrono::milliseconds(ms);
        // Past the deadline every pipe is freed again and again: a reader may
        // go on to the next one, or open the same one again.
        while (!m_done.wait_for(locked, wait, [this] { return m_ended; })) {
            // Set at the first timeout, so late() shows whether stop() came within `ms`.
            m_late = true;
            wait = std::chrono::milliseconds(50);
            // An abortAfterMs of 0 never aborts.
            if (abortAfterMs > 0 && std::chrono::steady_clock::now() >= giveUp) {
                std::fprintf(stderr, "still blocked after %d ms: giving up\n", abortAfterMs);
                std::abort();
            }
            for (const QString &pipe : pipes) {
                struct stat st {};
                const QByteArray at = QFile::encodeName(pipe);
                // Paths that are missing or are not named pipes are skipped.
                if (::stat(at.constData(), &st) != 0 || !S_ISFIFO(st.st_mode))
                    continue;
                // Opening both ends never blocks; closing them gives a waiting
                // reader its end of file.
                const int fd = ::open(at.constData(), O_RDWR | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    m_released = true;
                }
            }
        }
    });
}

PipeWatchdog::~PipeWatchdog() { stop(); }

void PipeWatchdog::stop()
{
    {
        const std::lock_guard<std::mutex> locked(m_lock);
        m_ended = true;
    }
    m_done.notify_all();
    // After an explicit stop(), the destructor's call finds the thread already joined.
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace vmtest
