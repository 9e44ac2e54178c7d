/*
 * Injects file-system faults. FileFaults overrides write, close, rename and unlink, is installed
 * for its whole life through its ScopedFileCalls member, and reads atomics that tests may set from
 * any thread. ScopedMount puts a tmpfs or a read-only bind over a folder inside a private mount
 * namespace, keeps the errno text when that fails, and detaches the mount when it ends.
 */
#include "FileFaults.h"

#include <QFile>

#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace vmtest {

FileFaults::FileFaults()
    : m_inPlace(*this)
{
}

FileFaults::~FileFaults() = default;

ssize_t FileFaults::write(int fd, const void *data, std::size_t size)
{
    // With room at -1, writes pass straight through. Otherwise each write is cut to the remaining
    // room, which then shrinks: with room 10, a 16-byte write puts down 10 bytes and the next
    // write fails with ENOSPC.
    long long left = room.load();
    if (left >= 0) {
        if (left == 0) {
            errno = ENOSPC;
            return -1;
        }
        size = std::size_t(std::min<long long>(left, (long long)size));
        room -= (long long)size;
    }
    return vm::FileCalls::write(fd, data, size);
}

int FileFaults::close(int fd)
{
    // The real close runs first, so the descriptor is released even when a close error is
    // injected.
    const int r = vm::FileCalls::close(fd);
    if (const int err = closeError.load()) {
        errno = err;
        return -1;
    }
    return r;
}

int FileFaults::renameat(int fromDir, const char *from, int toDir, const char *to)
{
    if (const int err = renameError.load()) {
        errno = err;
        return -1;
    }
    return vm::FileCalls::renameat(fromDir, from, toDir, to);
}

int FileFaults::unlinkat(int dir, const char *name, int flags)
{
    if (const int err = unlinkError.load()) {
        errno = err;
        return -1;
    }
    return vm::FileCalls::unlinkat(dir, name, flags);
}

namespace {
// The mounts of a test stay its own: made in a mount namespace of the calling
// thread (which the threads it starts afterwards share), they never show in the
// machine's table and go with the process, also when the test is killed half
// way and its unmount never runs. Empty when that holds, else why not.
QString privateMounts()
{
    // thread_local, because unshare applies to the calling thread, so each thread sets up its own
    // namespace once.
    static thread_local bool done = false;
    if (done)
        return {};
    if (::geteuid() != 0)
        return QString::fromLocal8Bit(std::strerror(EPERM));
    // MS_SLAVE keeps the test's mounts from propagating back to the machine's mount table.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    done = true;
    return {};
}
} // namespace

ScopedMount ScopedMount::tmpfs(const QString &folder, const QString &size)
{
    ScopedMount m;
    const QByteArray at = QFile::encodeName(folder);
    const QByteArray options = "size=" + size.toLatin1();
    m.m_error = privateMounts();
    if (!m.m_error.isEmpty())
        return m;
    if (::mount("tmpfs", at.constData(), "tmpfs", 0, options.constData()) != 0)
        m.m_error = QString::fromLocal8Bit(std::strerror(errno));
    else
        m.m_folder = folder;
    return m;
}

ScopedMount ScopedMount::readOnly(const QString &folder)
{
    ScopedMount m;
    const QByteArray at = QFile::encodeName(folder);
    m.m_error = privateMounts();
    if (!m.m_error.isEmpty())
        return m;
    if (::mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0) {
        m.m_error = QString::fromLocal8Bit(std::strerror(errno));
        return m;
    }
    // A bind mount ignores MS_RDONLY when it is created, so read-only needs a second remount; if
    // that fails, the bind is detached again.
    if (::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        m.m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::umount2(at.constData(), MNT_DETACH);
    } else {
        m.m_folder = folder;
    }
    return m;
}

// The moved-from object is left with an empty folder, so only one destructor unmounts.
ScopedMount::ScopedMount(ScopedMount &&other) noexcept
    : m_folder(std::exchange(other.m_folder, {}))
    , m_error(std::move(other.m_error))
{
}

ScopedMount::~ScopedMount()
{
    if (!m_folder.isEmpty())
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

} // namespace vmtest
