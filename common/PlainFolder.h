#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace vm {

// A folder that a program takes files from (a shared folder may hold
// anything). Only regular files are taken; links are never followed, neither
// to a folder nor to a file, so nothing outside the folder is read, sent or
// deleted; nothing is opened in a way that could block (a pipe, a device).
// Subfolders are searched; each real folder once, so no loop can spin.

// What decides whether a file is still the one that was read.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity &) const = default;
};

struct PlainFile {
    QString relative;   // below the folder, "/" between names
    QString path;       // the folder's path joined with `relative`
    FileIdentity identity;
};

struct PassedOver {
    QString path;
    QString why;        // what it is: "a named pipe", "a symbolic link", ...
};

struct FolderListing {
    QList<PlainFile> files;         // in name order, a subfolder's files at its place
    QList<PassedOver> passedOver;   // every entry that is neither a regular file nor a real folder
};

// The regular files under `folder` whose name ends in `ext` without regard to
// case (".*": all of them); a missing folder gives none.
FolderListing listPlainFiles(const QString &folder, const QString &ext);

enum class FileResult {
    Done,
    Gone,      // no longer there
    Changed,   // no longer the regular file that was listed or read
    Failed,    // `why` says why
};

// Reads the regular file `relative` under `folder`; more than `maxBytes` fails.
FileResult readPlainFile(const QString &folder, const QString &relative, qint64 maxBytes, QByteArray *bytes,
                         FileIdentity *identity, QString *why);
// Deletes `relative` under `folder` when it is still the regular file `identity`.
FileResult removePlainFile(const QString &folder, const QString &relative, const FileIdentity &identity, QString *why);
// Moves it, when it is still that file, into the subfolder `into` of `folder`
// (created when missing; a link there is refused), replacing one of its name.
FileResult movePlainFile(const QString &folder, const QString &relative, const FileIdentity &identity,
                         const QString &into, QString *why);

} // namespace vm
