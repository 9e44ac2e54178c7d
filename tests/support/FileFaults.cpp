#include "FileFaults.h"

#include <QFile>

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

ScopedMount ScopedMount::tmpfs(const QString &folder, const QString &size)
{
    ScopedMount m;
    const QByteArray at = QFile::encodeName(folder);
    const QByteArray options = "size=" + size.toLatin1();
    if (::geteuid() != 0 || ::mount("tmpfs", at.constData(), "tmpfs", 0, options.constData()) != 0)
        m.m_error = QString::fromLocal8Bit(std::strerror(::geteuid() != 0 ? EPERM : errno));
    else
        m.m_folder = folder;
    return m;
}

ScopedMount ScopedMount::readOnly(const QString &folder)
{
    ScopedMount m;
    const QByteArray at = QFile::encodeName(folder);
    if (::geteuid() != 0 || ::mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0) {
        m.m_error = QString::fromLocal8Bit(std::strerror(::geteuid() != 0 ? EPERM : errno));
        return m;
    }
    if (::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        m.m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::umount2(at.constData(), MNT_DETACH);
    } else {
        m.m_folder = folder;
    }
    return m;
}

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
