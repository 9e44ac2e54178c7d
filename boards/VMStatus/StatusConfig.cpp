/*
 * Reads, writes and checks the status board's settings, which live in the "default" section of the
 * program's file. Reading returns a file problem before touching `cfg`. The dialog's accept path
 * checks the fields, updates `cfg` and the connection's server, then writes the file.
 */
#include "StatusConfig.h"

#include "BoardSize.h"
#include "ConfigValues.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "SitePaths.h"


namespace status {

namespace {
const QString kSection = QStringLiteral("default");
} // namespace

QString statusConfigPath(const QString &exeDir)
{
    return vm::programConfigPath(exeDir, QString::fromLatin1(kProgram));
}

vm::ConfigRead readStatusConfig(const QString &path, QSize screen, StatusConfig &cfg)
{
    const vm::IniFile ini(path);
    if (const auto problem = vm::configFileProblem(ini))
        return *problem;
    const vm::ConfigValues values(ini, kSection, QString::fromLatin1(kProgram));
    cfg.Server = values.text(QStringLiteral("Server"));
    vm::readBoardSize(values, screen, cfg.W, cfg.H);
    // The font key's upper bound grows with H, so H must be read first.
    cfg.S = values.number(vm::boardFontKey(cfg.H));
    // The other values are filled in even when the server is missing.
    return cfg.Server.isEmpty() ? vm::ConfigRead::NoServer : vm::ConfigRead::Ready;
}

bool writeStatusConfig(const QString &path, const StatusConfig &cfg)
{
    vm::IniFile ini(path);
    ini.setString(kSection, QStringLiteral("Server"), cfg.Server);
    ini.setInteger(kSection, QStringLiteral("W"), cfg.W);
    ini.setInteger(kSection, QStringLiteral("H"), cfg.H);
    ini.setInteger(kSection, QStringLiteral("S"), cfg.S);
    return vm::saveSettings(ini, QString::fromLatin1(kProgram));
}

QString acceptConfigDialog(const ConfigDialogInput &in, QSize screen, const QString &path, StatusConfig &cfg,
                           vm::DbConnection &dm)
{
    const QString host = in.host.trimmed();
    if (host.isEmpty())
        return QStringLiteral("请填写服务器地址！");
    // The checks run in order, and only the first failing message is returned.
    if (in.customWindow && in.width.trimmed().isEmpty())
        return QStringLiteral("请填写屏幕宽度");
    if (in.customWindow && in.height.trimmed().isEmpty())
        return QStringLiteral("请填写屏幕高度");
    cfg.Server = host;
    // The connection's server changes before the write, so it changes even when saving fails.
    dm.settings().server = host;
    if (in.customWindow) {
        // An empty or out-of-range field falls back to the given default, clamped to the key's
        // range; for example, an empty width on a 640-wide screen gives 640.
        cfg.W = vm::boardSizeField(in.width, vm::boardWidthKey(screen), 800);
        cfg.H = vm::boardSizeField(in.height, vm::boardHeightKey(screen), 600);
        cfg.S = vm::boardSizeField(in.fontSize, vm::boardFontKey(cfg.H), 20);
    } else {
        cfg.W = screen.width();
        cfg.H = screen.height();
        // The screen's full size, with S 0 so the font is derived.
        cfg.S = 0;
    }
    if (!writeStatusConfig(path, cfg))
        return vm::kSettingsNotSaved;
    return {};
}

} // namespace status
