/*
 * Finds a site's root from the running program's folder and resolves paths under it. Names that
 * already exist match whatever case they are stored in, and both configuration paths go through
 * that resolution.
 */
#include "SitePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vm {

QString siteRoot(const QString &exeDir)
{
    QDir d(QFileInfo(exeDir).absoluteFilePath());
    d.cdUp();
    return d.absolutePath();
}

QString siteRoot() { return siteRoot(QCoreApplication::applicationDirPath()); }

QString resolveSitePath(const QString &root, const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString current = root;
    bool exists = QFileInfo(current).isDir();
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QString chosen = part;
        if (exists) {
            const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            // An exact name wins; otherwise the first case-insensitive match in the listing does,
            // hidden entries included. For example, with a folder "Conf", "conf/VMQueue.conf"
            // becomes "<root>/Conf/VMQueue.conf".
            if (!entries.contains(part)) {
                for (const QString &e : entries) {
                    if (e.compare(part, Qt::CaseInsensitive) == 0) {
                        chosen = e;
                        break;
                    }
                }
            }
        }
        current += QLatin1Char('/') + chosen;
        // Once a component is missing, later ones are not looked up and keep their given spelling.
        exists = exists && QFileInfo::exists(current);
    }
    return current;
}

QString sharedConfigPath(const QString &exeDir)
{
    return resolveSitePath(siteRoot(exeDir), QStringLiteral("conf/VMQueue.conf"));
}

QString programConfigPath(const QString &exeDir, const QString &name)
{
    return resolveSitePath(siteRoot(exeDir), QStringLiteral("Conf/") + name + QStringLiteral(".conf"));
}

} // namespace vm
