/*
 * Maps how a program's settings file read to a start-up decision, and wraps saving settings and
 * the connection test around the data module.
 */
#include "ProgramSettings.h"

#include "IniFile.h"
#include "UnitDebugLog.h"

namespace vm {

std::optional<ConfigRead> configFileProblem(const QString &path) { return configFileProblem(IniFile(path)); }

std::optional<ConfigRead> configFileProblem(const IniFile &ini)
{
    switch (ini.readState()) {
    case HandedFile::Read:
        return std::nullopt;
    case HandedFile::Failed:
        return ConfigRead::Unreadable;
    case HandedFile::Missing:
    // A refused entry, such as a folder or pipe at the settings path, is treated like no file at
    // all.
    case HandedFile::Refused:
        break;
    }
    // What is no settings file counts as none (the reader logged it).
    return ConfigRead::Missing;
}

bool saveSettings(const IniFile &ini, const QString &program)
{
    QString error;
    if (ini.save(&error))
        return true;
    WriteDebugLog(nullptr, program, QStringLiteral("UnitConfig"), QStringLiteral("程序异常：") + error);
    return false;
}

bool startFromConfig(ConfigRead read, const QString &server, DbConnection &dm,
                     const std::function<bool()> &askSettings, bool noServerEnds)
{
    switch (read) {
    case ConfigRead::Ready:
        dm.settings().server = server;
        return true;
    case ConfigRead::NoServer:
        // Unlike the Missing and Unreadable cases below, the connection is not closed before the
        // dialog.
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
    // Closing first lets the new server name take effect on a fresh open; the catch closes again,
    // so a failed test leaves the module closed.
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
