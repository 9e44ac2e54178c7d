#include "ProgramSettings.h"

#include <QFile>

namespace vm {

std::optional<ConfigRead> configFileProblem(const QString &path)
{
    QFile probe(path);
    if (!probe.exists())
        return ConfigRead::Missing;
    if (!probe.open(QIODevice::ReadOnly))
        return ConfigRead::Unreadable;
    return std::nullopt;
}

bool startFromConfig(ConfigRead read, const QString &server, DbConnection &dm,
                     const std::function<bool()> &askSettings, bool noServerEnds)
{
    switch (read) {
    case ConfigRead::Ready:
        dm.settings().server = server;
        return true;
    case ConfigRead::NoServer:
        return noServerEnds ? false : askSettings();
    case ConfigRead::Missing:
    case ConfigRead::Unreadable:
        break;
    }
    dm.close();
    return askSettings();
}

bool connectServer(DbConnection &dm, const QString &server)
{
    dm.close();
    dm.settings().server = server;
    try {
        dm.open();
        return true;
    } catch (const DbError &) {
        dm.close();
        return false;
    }
}

} // namespace vm
