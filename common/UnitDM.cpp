/*
 * Builds the process's database connection, taking server and port from the site's shared config
 * through ConfigValues with "default" and the program's name, and a fixed password.
 */
#include "UnitDM.h"

#include "ConfigValues.h"
#include "IniFile.h"
#include "SitePaths.h"

#include <QCoreApplication>

namespace vm {

// Null until a program's start-up assigns it.
TDM *DM = nullptr;

TDM::TDM(const QString &exeDir)
    : DbConnection(QString::fromLatin1(kConnectionName))
{
    DataModuleCreate(exeDir);
}

TDM::TDM()
    : TDM(QCoreApplication::applicationDirPath())
{
}

void TDM::DataModuleCreate(const QString &exeDir)
{
    const IniFile ini(sharedConfigPath(exeDir));
    const ConfigValues values(ini, QStringLiteral("default"), QCoreApplication::applicationName());
    settings().server = values.text(QStringLiteral("Server"));
    // A port beyond 65535 would wrap round to some other server's port.
    settings().port = values.port(QStringLiteral("Port"), kDefaultDbPort);
    settings().password = QString::fromLatin1(kDbPassword);
}

} // namespace vm
