#include "FeeSortConfig.h"

#include "IniFile.h"
#include "SitePaths.h"

#include <QFileInfo>

namespace feesort {

namespace {
const QString kSection = QStringLiteral("default");
const QString kServer = QStringLiteral("Server");
} // namespace

QString feeSortConfigPath(const QString &exeDir, const QString &program)
{
    return vm::programConfigPath(exeDir, program);
}

ConfigRead readFeeSortConfig(const QString &path, QString &server)
{
    server.clear();
    if (!QFileInfo::exists(path))
        return ConfigRead::Missing;
    if (!QFileInfo(path).isReadable())
        return ConfigRead::Unreadable;
    server = vm::IniFile(path).ReadString(kSection, kServer);
    return server.isEmpty() ? ConfigRead::NoServer : ConfigRead::Ready;
}

ConfigAccept acceptConfigDialog(const QString &host, vm::DbConnection &dm, const QString &path)
{
    const QString server = host.trimmed();
    if (server.isEmpty())
        return {QStringLiteral("请填写服务器地址！"), true};
    dm.close();
    dm.settings().server = server;
    try {
        dm.open();
    } catch (const vm::DbError &) {
        return {QStringLiteral("服务器连接失败，请确认服务器地址是否正确！"), false};
    }
    vm::IniFile(path).WriteString(kSection, kServer, server);
    return {};
}

} // namespace feesort
