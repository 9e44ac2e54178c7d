/*
 * Makes a throw-away site folder with Bin, conf and Log, and writes its shared conf file pointing
 * at the local test server's port, stored in GBK.
 */
#include "TestSite.h"

#include "Gbk.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>

namespace vmtest {

TestSite::TestSite()
{
    QDir(root()).mkpath(QStringLiteral("Bin"));
    QDir(root()).mkpath(QStringLiteral("conf"));
    QDir(root()).mkpath(QStringLiteral("Log"));
    writeConf(QStringLiteral("VMQueue.conf"),
              QStringLiteral("[default]\r\nServer=127.0.0.1\r\nPort=%1\r\n").arg(testDbPort()));
}

void TestSite::writeConf(const QString &name, const QString &text) const
{
    QFile f(confDir() + QLatin1Char('/') + name);
    // If the file cannot be opened, nothing is written and nothing is reported.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(vm::toGbk(text));
}

} // namespace vmtest
