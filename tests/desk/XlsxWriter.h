#pragma once
#include <QList>
#include <QString>
#include <QVariant>

namespace desktest {

// Writes a minimal .xlsx workbook whose first sheet holds `rows` from A1: texts
// as shared strings, numbers as numbers, an invalid QVariant as no cell. The
// second sheet ("Other") holds one text, so a reader must pick the first.
bool writeXlsx(const QString &path, const QList<QList<QVariant>> &rows);

} // namespace desktest
