#pragma once
#include <QString>

namespace vmtest {

// Lays a finger on the fingerprint simulator's sensor folder: the template
// text is written under a hidden name and renamed to `name`, so that the
// simulator never reads half a file. False when the file could not be laid.
bool dropFinger(const QString &folder, const QString &name, const QString &templateText);

} // namespace vmtest
