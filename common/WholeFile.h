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

} // namespace vm
