#pragma once
#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

namespace vm {

// What an entry that is not a regular file is, as a log line or message says
// it: "a named pipe", "a socket", "a folder", ...
QString fileKind(mode_t mode);

// A regular file opened for reading, or why not. A path a program is handed (a
// workbook an operator chose, an entry of a shared folder) may name anything:
// opening a named pipe waits for a writer that may never come, a device may
// never end or act on being opened, a folder or a file of gigabytes is no
// document. So the entry is looked at first and nothing but a regular file of
// at most `maxBytes` is opened; it is opened without blocking; and the open
// descriptor is looked at again, since the entry may have been swapped in
// between. Read through the descriptor afterwards, never the path again.
class RegularFile {
public:
    enum class Status {
        Open,
        Failed,    // the look or the open failed: error() holds errno
        Refused,   // not a regular file, or larger than allowed
    };

    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile &&other) noexcept;
    RegularFile &operator=(RegularFile &&other) noexcept;
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    // `name` in the folder `dirFd` (AT_FDCWD: a path). Without `followLinks` a
    // symbolic link is refused as one.
    static RegularFile open(int dirFd, const QByteArray &name, bool followLinks, qint64 maxBytes);
    // A path, following links to what they name.
    static RegularFile open(const QString &path, qint64 maxBytes);

    Status status() const { return m_status; }
    bool isOpen() const { return m_fd >= 0; }
    int error() const { return m_error; }
    // What the entry is, or the system's text of the error; empty when open.
    const QString &why() const { return m_why; }

    int fd() const { return m_fd; }
    // The status of what was found: the descriptor's own once open (or refused
    // after opening), else the entry's.
    const struct stat &info() const { return m_info; }

    // The whole file from its start, at most the bound it was opened with (a
    // file that grows past it fails); the descriptor's offset is left alone.
    bool readAll(QByteArray *bytes, QString *why) const;

private:
    void fail(int err);
    void refuse(const QString &why);

    int m_fd = -1;
    Status m_status = Status::Failed;
    int m_error = 0;
    QString m_why;
    qint64 m_maxBytes = 0;
    struct stat m_info {};
};

// What reading a file a program was handed (a settings file) gave.
enum class HandedFile {
    Read,
    Missing,   // no such entry
    Refused,   // a pipe, socket, folder, device or a file past the bound
    Failed,    // there, but it could not be read
};

// The whole text of `path` when it ends (after any links) in a regular file of
// at most `maxBytes`, read as RegularFile reads; one that grows past the bound
// while it is read is Refused.
HandedFile readRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *why = nullptr);

} // namespace vm
