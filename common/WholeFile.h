#pragma once
#include <QByteArray>
#include <QString>

namespace vm {

// What a write does where `path` is a symbolic link.
enum class AtLink {
    // Writes the file the link (or a chain of links) names, beside it, so that
    // the link stays: a site keeps one managed settings file and links it into
    // each PC's folder. A link to a missing file makes that file.
    WriteThrough,
    // Puts the new file in the link's place: for files dropped into a folder
    // that another thread takes them from, which must never reach outside it.
    Replace,
};

// Writes `bytes` to `path` whole or not at all: under a passing name in the
// same folder, every write, the flush to disk and the close checked, then
// renamed into place. A reader (another program, a thread that takes files
// from the folder) sees the old file or the new one, never a part. On failure
// `error` says why (the system's reason included), the passing file is gone
// and the file is as it was.
bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                    AtLink atLink = AtLink::WriteThrough);

} // namespace vm
