#include "WholeFile.h"

#include "FileCalls.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vm {
namespace {
QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = fileCalls().write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}
} // namespace

bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    const QFileInfo target(path);
    // A hidden passing name with its own ending: nothing that takes files of
    // the target's kind from the folder takes it.
    QByteArray passing =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    const auto fail = [&](const QString &what, int err, int fd) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(passing.constData());
        if (error)
            *error = what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason(err);
        return false;
    };
    const int fd = ::mkostemp(passing.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (error)
            *error = QStringLiteral("cannot create ") + path + QStringLiteral(": ") + reason(err);
        return false;
    }
    // Other programs read what we leave here (the passing file is private).
    ::fchmod(fd, 0644);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        return fail(QStringLiteral("cannot write"), errno, fd);
    if (fileCalls().close(fd) != 0)
        return fail(QStringLiteral("cannot write"), errno, -1);
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    if (fileCalls().renameat(AT_FDCWD, passing.constData(), AT_FDCWD, to.constData()) != 0)
        return fail(QStringLiteral("cannot rename into"), errno, -1);
    return true;
}

QString fileKindText(unsigned mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("not a regular file");
}

int openRegularFile(const QString &path, qint64 maxBytes, HandedFile *result, QString *why)
{
    const auto refuse = [&](HandedFile r, const QString &text) {
        *result = r;
        if (why)
            *why = text;
        return -1;
    };
    const auto failed = [&](int err) {
        return refuse(err == ENOENT || err == ENOTDIR ? HandedFile::Missing : HandedFile::Failed, reason(err));
    };
    const auto notPlain = [&](const struct stat &st) -> QString {
        if (!S_ISREG(st.st_mode))
            return fileKindText(st.st_mode);
        if (st.st_size > maxBytes)
            return QStringLiteral("more than %1 bytes").arg(maxBytes);
        return {};
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
        return failed(name.isEmpty() ? ENOENT : errno);
    if (const QString kind = notPlain(st); !kind.isEmpty())
        return refuse(HandedFile::Refused, kind);
    // The entry may be swapped between the look and the open: the open must
    // not block either, and the opened file is what counts.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return failed(err);
    }
    if (const QString kind = notPlain(st); !kind.isEmpty()) {
        ::close(fd);
        return refuse(HandedFile::Refused, kind);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *result = HandedFile::Read;
    return fd;
}

HandedFile readRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *why)
{
    HandedFile result = HandedFile::Failed;
    const int fd = openRegularFile(path, maxBytes, &result, why);
    if (fd < 0)
        return result;
    QByteArray out;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            if (why)
                *why = reason(err);
            return HandedFile::Failed;
        }
        if (n == 0)
            break;
        if (out.size() + n > maxBytes) {
            ::close(fd);
            if (why)
                *why = QStringLiteral("more than %1 bytes").arg(maxBytes);
            return HandedFile::Refused;
        }
        out.append(buffer, n);
    }
    ::close(fd);
    *bytes = out;
    return HandedFile::Read;
}

} // namespace vm
