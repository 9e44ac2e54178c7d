/*
 * Writes the template as UTF-8 to a hidden ".name.tmp" file beside the target, then renames it
 * into place. Returns false when the open or the rename fails.
 */
#include "FingerDrop.h"

#include <QDir>
#include <QFile>

namespace vmtest {

bool dropFinger(const QString &folder, const QString &name, const QString &templateText)
{
    const QDir dir(folder);
    const QString hidden = dir.filePath(QLatin1Char('.') + name + QStringLiteral(".tmp"));
    QFile f(hidden);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(templateText.toUtf8());
    f.close();
    return QFile::rename(hidden, dir.filePath(name));
}

} // namespace vmtest
