#pragma once
#include <QByteArray>
#include <QString>

namespace vm {

// Writes `bytes` to `path` whole or not at all: under a passing name in the
// same folder, every write, the flush to disk and the close checked, then
// renamed into place. A reader (another program, a thread that takes files
// from the folder) sees the old file or the new one, never a part. On failure
// `error` says why (the system's reason included), the passing file is gone
// and `path` is as it was.
bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// What reading a file a program was handed (a settings file, a chosen file) gave.
enum class HandedFile {
    Read,
    Missing,   // no such entry
    Refused,   // a pipe, socket, folder, device or a file past the bound
    Failed,    // there, but it could not be read
};

// Opens `path` for reading only when it ends (after any links) in a regular
// file of at most `maxBytes`. Nothing that could block or act on opening (a
// pipe without a writer, a serial line, a tape) is opened: the entry is looked
// at first, opened without blocking and checked again on the opened file.
// Returns the descriptor (close-on-exec, blocking switched back on), or -1
// with `result` and `why` (what the entry is, or the system's reason) set.
int openRegularFile(const QString &path, qint64 maxBytes, HandedFile *result, QString *why = nullptr);
// The whole text of such a file; one that grows past `maxBytes` while it is
// read is Refused.
HandedFile readRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *why = nullptr);
// What an entry of this mode is, for a log line: "a named pipe", "a folder", ...
QString fileKindText(unsigned mode);

} // namespace vm
