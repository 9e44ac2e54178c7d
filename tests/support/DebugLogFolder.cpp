/*
 * Redirects debug logging to a temporary folder and reads back every file in it. Each file is
 * decoded from GBK and appended; files that cannot be opened are skipped.
 */
#include "DebugLogFolder.h"

#include "Gbk.h"
#include "UnitDebugLog.h"

#include <QDir>
#include <QFile>

namespace vmtest {

DebugLogFolder::DebugLogFolder() { vm::setDebugLogFolder(m_dir.path()); }

QString DebugLogFolder::text() const
{
    QString all;
    for (const QFileInfo &f : QDir(m_dir.path()).entryInfoList(QDir::Files)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            all += vm::fromGbk(file.readAll());
    }
    return all;
}

} // namespace vmtest
