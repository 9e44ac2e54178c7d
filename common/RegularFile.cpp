/*
 * Opens and reads files a program is handed, but only when they are regular files within a byte
 * bound. open() looks at the entry with fstatat, opens it without blocking, then checks the
 * descriptor again with fstat. It records an Open, Failed or Refused status and a reason.
 * readAll() reads only through that descriptor, and readRegularFile() folds the outcomes into
 * HandedFile for callers that have a path.
 */
#include "RegularFile.h"

#include <QFile>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vm {

QString fileKind(mode_t mode)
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

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// std::exchange leaves the source holding -1, so its destructor does not close the descriptor that
// was moved.
RegularFile::RegularFile(RegularFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_status(other.m_status)
    , m_error(other.m_error)
    , m_why(std::move(other.m_why))
    , m_maxBytes(other.m_maxBytes)
    , m_info(other.m_info)
{
}

RegularFile &RegularFile::operator=(RegularFile &&other) noexcept
{
    // Self-move is skipped, since the close would otherwise shut the descriptor it is about to
    // keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_status = other.m_status;
        m_error = other.m_error;
        m_why = std::move(other.m_why);
        m_maxBytes = other.m_maxBytes;
        m_info = other.m_info;
    }
    return *this;
}

void RegularFile::fail(int err)
{
    m_status = Status::Failed;
    m_error = err;
    // ELOOP is what O_NOFOLLOW gives on a symbolic link, so it is reported as a link rather than
    // with the system's text.
    m_why = err == ELOOP ? fileKind(S_IFLNK) : QString::fromLocal8Bit(std::strerror(err));
}

void RegularFile::refuse(const QString &why)
{
    m_status = Status::Refused;
    m_why = why;
}

RegularFile RegularFile::open(int dirFd, const QByteArray &name, bool followLinks, qint64 maxBytes)
{
    RegularFile out;
    out.m_maxBytes = maxBytes;
    const auto tooLarge = [&] { return QStringLiteral("more than %1 bytes").arg(maxBytes); };
    struct stat st {};
    // Without followLinks a link is looked at itself, so fileKind names it as a link and it is
    // refused.
    if (::fstatat(dirFd, name.constData(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        out.fail(errno);
        return out;
    }
    out.m_info = st;
    if (!S_ISREG(st.st_mode)) {
        out.refuse(fileKind(st.st_mode));
        return out;
    }
    if (st.st_size > maxBytes) {
        out.refuse(tooLarge());
        return out;
    }
    // O_NONBLOCK keeps the open from waiting if a pipe was put in place after the look; O_NOFOLLOW
    // turns a link put there into ELOOP.
    const int fd = ::openat(dirFd, name.constData(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        out.fail(errno);
        return out;
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        out.fail(err);
        return out;
    }
    out.m_info = st;
    if (!S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        // A regular file over the bound reports its size limit; anything else reports its kind.
        out.refuse(S_ISREG(st.st_mode) ? tooLarge() : fileKind(st.st_mode));
        return out;
    }
    out.m_fd = fd;
    out.m_status = Status::Open;
    return out;
}

RegularFile RegularFile::open(const QString &path, qint64 maxBytes)
{
    return open(AT_FDCWD, QFile::encodeName(path), true, maxBytes);
}

bool RegularFile::readAll(QByteArray *bytes, QString *why) const
{
    if (m_fd < 0) {
        if (why)
            *why = m_why;
        return false;
    }
    QByteArray out;
    char buffer[65536];
    for (;;) {
        // pread reads at an explicit offset equal to the bytes gathered, so the descriptor's
        // offset never moves; EINTR retries the same read.
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, off_t(out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (why)
                *why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        // With maxBytes 100, a first read of 64 bytes passes, and a second read of 64 makes 128,
        // which fails.
        if (out.size() + n > m_maxBytes) {
            if (why)
                *why = QStringLiteral("more than %1 bytes").arg(m_maxBytes);
            return false;
        }
        out.append(buffer, n);
    }
    *bytes = out;
    return true;
}

HandedFile readRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *why)
{
    const RegularFile f = RegularFile::open(path, maxBytes);
    const auto say = [&](const QString &text) {
        if (why)
            *why = text;
    };
    if (f.status() == RegularFile::Status::Refused) {
        say(f.why());
        return HandedFile::Refused;
    }
    if (!f.isOpen()) {
        say(f.why());
        // ENOENT or ENOTDIR means nothing is there; any other errno counts as a failure to read an
        // entry that exists.
        return f.error() == ENOENT || f.error() == ENOTDIR ? HandedFile::Missing : HandedFile::Failed;
    }
    QByteArray out;
    QString readWhy;
    if (!f.readAll(&out, &readWhy)) {
        say(readWhy);
        struct stat st {};
        // A failed read is Refused only when the file now measures over the bound; otherwise it is
        // Failed.
        const bool grew = ::fstat(f.fd(), &st) == 0 && st.st_size > maxBytes;
        return grew ? HandedFile::Refused : HandedFile::Failed;
    }
    *bytes = out;
    return HandedFile::Read;
}

} // namespace vm
