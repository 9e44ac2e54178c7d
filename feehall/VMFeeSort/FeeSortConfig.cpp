/*
 * Reads and writes the kiosk's single setting, the server in section "default". The dialog's
 * accept path connects the data module before it writes, so the file only ever receives a server
 * that answered.
 */
#include "FeeSortConfig.h"

#include "IniFile.h"
#include "ProgramSettings.h"
#include "SitePaths.h"


namespace feesort {

namespace {
const QString kSection = QStringLiteral("default");
const QString kServer = QStringLiteral("Server");
} // namespace

QString feeSortConfigPath(const QString &exeDir, const QString &program)
{
    return vm::programConfigPath(exeDir, program);
}

vm::ConfigRead readFeeSortConfig(const QString &path, QString &server)
{
    // Cleared first, so any read that does not reach the key leaves the server empty.
    server.clear();
    const vm::IniFile ini(path);
    if (const auto problem = vm::configFileProblem(ini))
        return *problem;
    server = ini.ReadString(kSection, kServer);
    return server.isEmpty() ? vm::ConfigRead::NoServer : vm::ConfigRead::Ready;
}

vm::ConfigAccept acceptConfigDialog(const QString &host, vm::DbConnection &dm, const QString &path)
{
    // Surrounding blanks are dropped before both the connection test and the write, so " dbhost "
    // is stored as "dbhost".
    const QString server = host.trimmed();
    if (server.isEmpty())
        return {QStringLiteral("请填写服务器地址！"), true};
    if (!vm::connectServer(dm, server))
        return {vm::kServerConnectFailed, false};
    vm::IniFile ini(path);
    ini.setString(kSection, kServer, server);
    if (!vm::saveSettings(ini, QString::fromLatin1(kProgram)))
        return {vm::kSettingsNotSaved, true};
    return {};
}

} // namespace feesort
