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

} // namespace vm
