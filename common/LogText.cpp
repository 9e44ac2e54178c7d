#include "LogText.h"

#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {
namespace {
// Whether the file's last byte ends a line (an empty file counts as ended).
bool endsWithLineBreak(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0)
        return true;
    char last = '\n';
    return ::pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n';
}
} // namespace

QString escapeControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, u'0').toUpper();
        else if (u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u") + QString::number(u, 16);
        else
            out += c;
    }
    return out;
}


bool appendLogLines(const QString &path, const QByteArray &lines, QString *error)
{
    const auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const auto systemError = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    const QByteArray name = QFile::encodeName(path);
    bool readable = true;
    // Without blocking: a pipe in the file's place must not stop the writer.
    constexpr int kFlags = O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(name.constData(), O_RDWR | kFlags, 0666);
    if (fd < 0 && errno == EACCES) {
        // A file we may only write to: its last line cannot be looked at.
        readable = false;
        fd = ::open(name.constData(), O_WRONLY | kFlags, 0666);
    }
    if (fd < 0)
        return failed(systemError());
    // A pipe takes lines until its buffer is full and then stops the writer for
    // good; a device swallows them. Only a regular file keeps what is written.
    struct stat st {};
    QString refused;
    if (::fstat(fd, &st) != 0)
        refused = systemError();
    else if (!S_ISREG(st.st_mode))
        refused = fileKind(st.st_mode);
    if (!refused.isEmpty()) {
        ::close(fd);
        return failed(refused);
    }
    QByteArray bytes;
    if (readable && !endsWithLineBreak(fd))
        bytes = QByteArrayLiteral("\r\n");
    bytes += lines;
    ssize_t n;
    do {
        n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    } while (n < 0 && errno == EINTR);
    // A short write is a full disk or a file size limit: the rest is not sent
    // after it, where another process's line may already stand.
    if (n < 0) {
        const QString why = systemError();
        ::close(fd);
        return failed(why);
    }
    if (n < bytes.size()) {
        ::close(fd);
        return failed(QStringLiteral("%1 of %2 bytes written").arg(n).arg(bytes.size()));
    }
    if (::close(fd) != 0)
        return failed(systemError());
    return true;
}

} // namespace vm
