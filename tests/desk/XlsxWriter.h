#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace desktest {

// Writes a minimal .xlsx workbook whose first sheet holds `rows` from A1: texts
// as shared strings, numbers as numbers, an invalid QVariant as no cell. The
// second sheet ("Other") holds one text, so a reader must pick the first.
bool writeXlsx(const QString &path, const QList<QList<QVariant>> &rows);

// Writes a workbook of exactly these parts (name, content), for sheets no
// spreadsheet program would write.
bool writeXlsxParts(const QString &path, const QList<std::pair<QString, QByteArray>> &parts);

// Writes a workbook whose first sheet part inflates to `mib` MiB of blanks from
// about a kB per MiB, its entry declaring `declaredBytes` (the true size when
// negative). Quick to write however large it inflates.
bool writeInflatingXlsx(const QString &path, int mib, qint64 declaredBytes = -1);

} // namespace desktest
