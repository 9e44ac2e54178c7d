#include "WholeFile.h"

#include "FileCalls.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
// The file a write to `at` lands on: the file the last of a chain of links
// names (it need not exist), else `at` itself. A relative link is taken from
// the folder the link lies in, as the system takes it; the path is never
// tidied as text, since "x/.." inside it may cross a link. Fails with the
// system's reason (a loop of links, say), or where a link names anything but
// a regular file: what lies outside the folder is replaced only when it is
// such a file.
bool linkTarget(QByteArray &at, QString &why)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(at.constData(), &st) != 0)
            return true;
        if (!S_ISLNK(st.st_mode)) {
            if (hops == 0 || S_ISREG(st.st_mode))
                return true;
            why = QFile::decodeName(at) + QStringLiteral(" is ") + fileKind(st.st_mode);
            return false;
        }
        char named[PATH_MAX];
        const ssize_t n = ::readlink(at.constData(), named, sizeof named);
        if (n < 0 || n == ssize_t(sizeof named)) {
            why = reason(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const QByteArray next(named, n);
        at = next.startsWith('/') ? next : at.left(at.lastIndexOf('/') + 1) + next;
    }
    why = reason(ELOOP);
    return false;
}
} // namespace

bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error, AtLink atLink)
{
    const QByteArray given = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    QByteArray to = given;
    QString why;
    if (atLink == AtLink::WriteThrough && !linkTarget(to, why)) {
        if (error)
            *error = QStringLiteral("cannot write through the link ") + path + QStringLiteral(": ") + why;
        return false;
    }
    // The file written, named as the log and the user know it.
    const QString shown = to == given ? path
                              : QFile::decodeName(to) + QStringLiteral(" (through ") + path + QStringLiteral(")");
    // A hidden passing name with its own ending, in the written file's own
    // folder: nothing that takes files of the target's kind from the folder
    // takes it, and the rename never crosses a file system.
    const qsizetype slash = to.lastIndexOf('/');
    QByteArray passing = to.left(slash + 1) + '.' + to.mid(slash + 1) + ".XXXXXX";
    const auto fail = [&](const QString &what, int err, int fd) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(passing.constData());
        if (error)
            *error = what + QStringLiteral(" ") + shown + QStringLiteral(": ") + reason(err);
        return false;
    };
    const int fd = ::mkostemp(passing.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (error)
            *error = QStringLiteral("cannot create ") + shown + QStringLiteral(": ") + reason(err);
        return false;
    }
    // The new file gets the old one's owner and mode: a managed file the link
    // names may be private to its owner. (A link left in place by Replace is
    // not looked through.) A new file is for other programs to
    // read (the passing file is private).
    struct stat old;
    if (::lstat(to.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may give a file away: the mode alone is kept.
        }
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        ::fchmod(fd, 0644);
    }
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        return fail(QStringLiteral("cannot write"), errno, fd);
    if (fileCalls().close(fd) != 0)
        return fail(QStringLiteral("cannot write"), errno, -1);
    if (fileCalls().renameat(AT_FDCWD, passing.constData(), AT_FDCWD, to.constData()) != 0)
        return fail(QStringLiteral("cannot rename into"), errno, -1);
    return true;
}

} // namespace vm
