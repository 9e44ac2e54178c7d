#pragma once
#include "DbConnection.h"

#include <QString>

#include <functional>
#include <optional>

namespace vm {

class IniFile;

// How a program's own settings file read at start-up.
enum class ConfigRead {
    Missing,      // no file
    Unreadable,   // a file that cannot be read
    NoServer,     // read, but it names no server
    Ready,
};

// Missing or Unreadable when a program's settings file cannot be read at all
// (anything but a regular file of sane size counts as missing); nothing when
// the caller can go on and read its keys.
std::optional<ConfigRead> configFileProblem(const QString &path);
// The same for a file already read: a program reads its settings once.
std::optional<ConfigRead> configFileProblem(const IniFile &ini);

// Start-up over the state of a program's settings file. Ready hands `server` to
// the data module (not connected yet) and starts. Otherwise the settings dialog
// decides (`askSettings` runs it and returns its OK flag); the connection is
// closed first unless the file was read and only the server was missing. With
// `noServerEnds`, a file without a server ends the program with no dialog.
bool startFromConfig(ConfigRead read, const QString &server, DbConnection &dm,
                     const std::function<bool()> &askSettings, bool noServerEnds = false);

// Writes a settings dialog's profile whole; on failure the file stays as it
// was, the cause goes to the program's debug log and the dialog tells the
// operator kSettingsNotSaved.
bool saveSettings(const IniFile &ini, const QString &program);
inline const QString kSettingsNotSaved = QStringLiteral("参数保存失败，设置未保存！请检查配置文件所在磁盘的空间和写入权限。");

inline const QString kServerConnectFailed = QStringLiteral("服务器连接失败，请确认服务器地址是否正确！");

// The answer of a settings flow whose "确定" also connects: the message that
// keeps the dialog open (empty: it went through), shown with the warning icon
// or, for the connection failure, with none.
struct ConfigAccept {
    QString message;
    bool warningIcon = true;
};

// The settings dialogs' connection test: closes the data module's connection,
// gives it `server` and opens it; false when it cannot (it is then closed).
bool connectServer(DbConnection &dm, const QString &server);

} // namespace vm
