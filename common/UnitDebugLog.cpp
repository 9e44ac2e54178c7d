#include "UnitDebugLog.h"

#include "Gbk.h"
#include "LogText.h"
#include "SitePaths.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>

namespace vm {
namespace {
QMutex g_lock;
QString g_folder;
} // namespace

QString debugLogFolder()
{
    QMutexLocker lock(&g_lock);
    if (g_folder.isEmpty())
        g_folder = resolveSitePath(siteRoot(), QStringLiteral("Log"));
    return g_folder;
}

void setDebugLogFolder(const QString &folder)
{
    QMutexLocker lock(&g_lock);
    g_folder = folder;
}

int WriteDebugLog(const void *, const QString &program, const QString &unit, const QString &text)
{
    const QString folder = debugLogFolder();
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTime();
    // One call, one line: a reply quoted in the text may hold line breaks.
    const QString line = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" - ")
                         + escapeControls(program) + QStringLiteral(" - ") + escapeControls(unit)
                         + QStringLiteral(" - ") + escapeControls(text);
    QMutexLocker lock(&g_lock);
    // Appended, never rewritten: a restart keeps the day's earlier lines.
    const QString file =
        folder + QStringLiteral("/DebugLog") + now.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
    return appendLogLines(file, toGbk(line) + "\r\n") ? 0 : -1;
}

} // namespace vm
