/*
 * Lists, reads, removes and moves regular files below a folder without following symbolic links
 * inside it. listPlainFiles() walks the tree descriptor by descriptor and records each file with a
 * FileIdentity (device, inode, size and modification time). Later calls take the folder and
 * relative path from that listing and reopen the path one folder at a time through openParent().
 * They act only when the entry still matches that identity, and otherwise report Gone, Changed or
 * Failed. Entries that are neither regular files nor folders go to passedOver with their kind.
 */
#include "PlainFolder.h"

#include "FileCalls.h"
#include "WholeFile.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vm {
namespace {
// O_NOFOLLOW makes a symbolic link standing in a folder's place fail with ELOOP instead of being
// entered.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
// A folder more than 32 levels below the top folder is passed over instead of searched.
constexpr int kMaxDepth = 32;

// Owns one descriptor and closes it when destroyed; release() hands it on, as openParent() does to
// its caller and sub() does to folder().
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The modification time is folded into nanoseconds (2 s and 5 ns give 2000000005), so a rewrite
// within the same second can still show as a change.
FileIdentity identityOf(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString kindOf(mode_t mode) { return fileKindText(mode); }

// Tests the part from the last dot, ignoring case; ".*" takes every file. "a.TXT" matches ".txt",
// and "a.tar.gz" matches ".gz" but not ".tar.gz"; "a." matches nothing.
bool takes(const QString &name, const QString &ext)
{
    if (ext == QLatin1String(".*"))
        return true;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && dot + 1 < name.size() && name.mid(dot).compare(ext, Qt::CaseInsensitive) == 0;
}

// ext and out refer to the caller's values, so a Walk must not outlive them.
struct Walk {
    const QString &ext;
    FolderListing &out;
    QSet<QPair<quint64, quint64>> seen;   // folders searched (a bind mount may show one twice)

    // Takes ownership of fd: on success fdopendir() hands it to the DIR, which closedir() closes;
    // on failure it is closed at once.
    void folder(int fd, const QString &path, const QString &relative, int depth)
    {
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        QList<QByteArray> names;
        while (const dirent *e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names << QByteArray(e->d_name);
        }
        // Sorting by decoded name makes the listing come out in the same order every time,
        // whatever the directory's storage order.
        std::sort(names.begin(), names.end(), [](const QByteArray &a, const QByteArray &b) {
            return QFile::decodeName(a) < QFile::decodeName(b);
        });
        for (const QByteArray &raw : names) {
            const QString name = QFile::decodeName(raw);
            const QString full = path + QLatin1Char('/') + name;
            const QString rel = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
            struct stat st {};
            // AT_SYMLINK_NOFOLLOW stats a link itself, so a symbolic link lands in passedOver with
            // its kind.
            if (::fstatat(::dirfd(dir), raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;   // gone since it was listed
            if (S_ISREG(st.st_mode)) {
                if (takes(name, ext))
                    out.files << PlainFile{rel, full, identityOf(st)};
            } else if (S_ISDIR(st.st_mode)) {
                sub(::dirfd(dir), raw, full, rel, depth);
            } else {
                out.passedOver << PassedOver{full, kindOf(st.st_mode)};
            }
        }
        ::closedir(dir);
    }

    // Opens the subfolder relative to its parent's descriptor, so a link swapped in after the
    // listing fails with ELOOP and is reported as a link.
    void sub(int parent, const QByteArray &raw, const QString &full, const QString &rel, int depth)
    {
        Fd fd(::openat(parent, raw.constData(), kDirFlags));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
            out.passedOver << PassedOver{full, errno == ELOOP ? kindOf(S_IFLNK) : reason(errno)};
            return;
        }
        // The device and inode come from the opened descriptor, so a bind mount that shows an
        // already searched folder again is passed over.
        if (depth >= kMaxDepth || seen.contains({quint64(st.st_dev), quint64(st.st_ino)})) {
            out.passedOver << PassedOver{full, QStringLiteral("a folder already searched or too deep")};
            return;
        }
        seen.insert({quint64(st.st_dev), quint64(st.st_ino)});
        folder(fd.release(), full, rel, depth + 1);
    }
};

// The folder that holds `relative`, reached without following a link below
// `folder`; `leaf` gets the last name.
int openParent(const QString &folder, const QString &relative, QByteArray *leaf)
{
    Fd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Empty parts are dropped. For "a//b/c.txt" it opens a, then b, and leaf becomes "c.txt".
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!fd.valid() || parts.isEmpty())
        return -1;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        // Dot parts between folders are refused with EINVAL, so the path cannot climb above the
        // folder.
        if (parts[i] == QLatin1String("..") || parts[i] == QLatin1String(".")) {
            errno = EINVAL;
            return -1;
        }
        const int next = ::openat(fd.get(), QFile::encodeName(parts[i]).constData(), kDirFlags);
        if (next < 0)
            return -1;
        fd.reset(next);
    }
    *leaf = QFile::encodeName(parts.last());
    return fd.release();
}

FileResult failure(int err, QString *why)
{
    // A vanished entry, or a path part that is no longer a folder, counts as Gone and leaves why
    // unset.
    if (err == ENOENT || err == ENOTDIR)
        return FileResult::Gone;
    if (why)
        *why = err == ELOOP ? kindOf(S_IFLNK) : reason(err);
    return FileResult::Failed;
}

// The entry `leaf` in `parent` when it is still the regular file `identity`.
FileResult stillTheSame(int parent, const QByteArray &leaf, const FileIdentity &identity, QString *why)
{
    struct stat st {};
    if (::fstatat(parent, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(errno, why);
    // The device, inode, size and time must match the recorded identity. Anything else, including
    // a file replaced by another of the same name, is Changed.
    if (!S_ISREG(st.st_mode) || !(identityOf(st) == identity))
        return FileResult::Changed;
    return FileResult::Done;
}
} // namespace

FolderListing listPlainFiles(const QString &folder, const QString &ext)
{
    FolderListing out;
    // A folder that cannot be opened gives an empty listing with nothing in passedOver.
    const int fd = ::open(QFile::encodeName(folder.trimmed()).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return out;
    QString path = folder.trimmed();
    // Trailing slashes are removed so that paths join with a single slash, but a lone "/" stays.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    Walk walk{ext, out, {}};
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        walk.seen.insert({quint64(st.st_dev), quint64(st.st_ino)});
    walk.folder(fd, path, QString(), 0);
    return out;
}

FileResult readPlainFile(const QString &folder, const QString &relative, qint64 maxBytes, QByteArray *bytes,
                         FileIdentity *identity, QString *why)
{
    QByteArray leaf;
    const Fd parent(openParent(folder, relative, &leaf));
    if (!parent.valid())
        return failure(errno, why);
    // O_NOFOLLOW refuses a link at the leaf, and O_NONBLOCK keeps a FIFO placed there from
    // blocking the open before its kind is checked.
    const Fd fd(::openat(parent.get(), leaf.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return failure(errno, why);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failure(errno, why);
    if (!S_ISREG(st.st_mode)) {
        if (why)
            *why = kindOf(st.st_mode);
        return FileResult::Failed;
    }
    QByteArray out;
    char buffer[65536];
    // The file is read in 64 KiB chunks, and the read fails as soon as the total would exceed
    // maxBytes. With maxBytes 100000, the second chunk brings the total to 131072, so the result
    // is Failed. bytes and identity are set only on Done.
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(errno, why);
        if (n == 0)
            break;
        if (out.size() + n > maxBytes) {
            if (why)
                *why = QStringLiteral("more than %1 bytes").arg(maxBytes);
            return FileResult::Failed;
        }
        out.append(buffer, n);
    }
    *identity = identityOf(st);
    *bytes = out;
    return FileResult::Done;
}

FileResult removePlainFile(const QString &folder, const QString &relative, const FileIdentity &identity, QString *why)
{
    QByteArray leaf;
    const Fd parent(openParent(folder, relative, &leaf));
    if (!parent.valid())
        return failure(errno, why);
    // The identity is checked just before unlinking, so a file rewritten or replaced since it was
    // listed is left alone.
    const FileResult same = stillTheSame(parent.get(), leaf, identity, why);
    if (same != FileResult::Done)
        return same;
    if (fileCalls().unlinkat(parent.get(), leaf.constData(), 0) != 0)
        return failure(errno, why);
    return FileResult::Done;
}

FileResult movePlainFile(const QString &folder, const QString &relative, const FileIdentity &identity,
                         const QString &into, QString *why)
{
    QByteArray leaf;
    const Fd parent(openParent(folder, relative, &leaf));
    if (!parent.valid())
        return failure(errno, why);
    const Fd top(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid())
        return failure(errno, why);
    const QByteArray sub = QFile::encodeName(into);
    // The into folder is created below the top folder if it is missing; an existing one is used as
    // it is.
    if (::mkdirat(top.get(), sub.constData(), 0755) != 0 && errno != EEXIST)
        return failure(errno, why);
    // A link named into fails here with ELOOP, and the error text names into.
    const Fd target(::openat(top.get(), sub.constData(), kDirFlags));
    if (!target.valid()) {
        const int err = errno;
        if (why)
            *why = into + QStringLiteral(": ") + (err == ELOOP ? kindOf(S_IFLNK) : reason(err));
        return FileResult::Failed;
    }
    // The identity is checked last, once the target is ready, and the file keeps its leaf name
    // inside into.
    const FileResult same = stillTheSame(parent.get(), leaf, identity, why);
    if (same != FileResult::Done)
        return same;
    if (fileCalls().renameat(parent.get(), leaf.constData(), target.get(), leaf.constData()) != 0)
        return failure(errno, why);
    return FileResult::Done;
}

} // namespace vm
