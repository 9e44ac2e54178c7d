#include "UnitDM.h"

#include "IniFile.h"
#include "SitePaths.h"

#include <QCoreApplication>

namespace vm {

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
    settings().server = ini.ReadString(QStringLiteral("default"), QStringLiteral("Server"));
    settings().port = ini.ReadInteger(QStringLiteral("default"), QStringLiteral("Port"), kDefaultDbPort);
    settings().password = QString::fromLatin1(kDbPassword);
}

} // namespace vm
