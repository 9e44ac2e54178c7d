#include "FeeDisplayConfig.h"

#include "BoardSize.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "SitePaths.h"


namespace feedisplay {

namespace {
const QString kSection = QStringLiteral("default");
} // namespace

QString feeDisplayConfigPath(const QString &exeDir)
{
    return vm::programConfigPath(exeDir, QString::fromLatin1(kProgram));
}

vm::ConfigRead readFeeDisplayConfig(const QString &path, QSize screen, FeeDisplayConfig &cfg)
{
    if (const auto problem = vm::configFileProblem(path))
        return *problem;
    const vm::IniFile ini(path);
    cfg.Server = ini.ReadString(kSection, QStringLiteral("Server"));
    cfg.CallTimes = ini.ReadInteger(kSection, QStringLiteral("CallTimes"), 2);
    cfg.W = ini.ReadInteger(kSection, QStringLiteral("W"), screen.width());
    cfg.H = ini.ReadInteger(kSection, QStringLiteral("H"), screen.height());
    cfg.L = ini.ReadInteger(kSection, QStringLiteral("L"), 10);
    cfg.S = ini.ReadInteger(kSection, QStringLiteral("S"), 0);
    cfg.ShowPageNum = ini.ReadInteger(kSection, QStringLiteral("ShowPageNum"), 2);
    cfg.isCallSortNo = ini.ReadInteger(kSection, QStringLiteral("isCallSortNo"), 0) != 0;
    vm::defaultBoardSize(cfg.W, cfg.H, screen);
    if (cfg.L == 0)
        cfg.L = 10;
    return cfg.Server.isEmpty() ? vm::ConfigRead::NoServer : vm::ConfigRead::Ready;
}

bool writeFeeDisplayConfig(const QString &path, const FeeDisplayConfig &cfg)
{
    vm::IniFile ini(path);
    bool ok = ini.WriteString(kSection, QStringLiteral("Server"), cfg.Server);
    ok = ini.WriteInteger(kSection, QStringLiteral("CallTimes"), cfg.CallTimes) && ok;
    ok = ini.WriteInteger(kSection, QStringLiteral("W"), cfg.W) && ok;
    ok = ini.WriteInteger(kSection, QStringLiteral("H"), cfg.H) && ok;
    ok = ini.WriteInteger(kSection, QStringLiteral("L"), cfg.L) && ok;
    ok = ini.WriteInteger(kSection, QStringLiteral("S"), cfg.S) && ok;
    ok = ini.WriteInteger(kSection, QStringLiteral("ShowPageNum"), cfg.ShowPageNum) && ok;
    ok = ini.WriteInteger(kSection, QStringLiteral("isCallSortNo"), cfg.isCallSortNo ? 1 : 0) && ok;
    return ok;
}

QString acceptConfigDialog(const ConfigDialogInput &in, const QString &path, FeeDisplayConfig &cfg,
                           vm::DbConnection &dm)
{
    cfg.CallTimes = 0;
    const QString host = in.host.trimmed();
    if (host.isEmpty())
        return QStringLiteral("请填写服务器地址！");
    bool number = false;
    const int callTimes = in.callTimes.trimmed().toInt(&number);
    if (!number || callTimes <= 0)
        return QStringLiteral("请填写呼叫次数！");
    if (in.width.trimmed().isEmpty())
        return QStringLiteral("请填写屏幕宽度！");
    if (in.height.trimmed().isEmpty())
        return QStringLiteral("请填写屏幕高度！");
    if (in.lines.trimmed().isEmpty())
        return QStringLiteral("请填写显示行数！");
    if (in.fontSize.trimmed().isEmpty())
        return QStringLiteral("请填写字体大小！");
    cfg.Server = host;
    dm.settings().server = host;
    cfg.CallTimes = callTimes;
    cfg.W = vm::boardSizeField(in.width, 800);
    cfg.H = vm::boardSizeField(in.height, 600);
    cfg.L = vm::boardSizeField(in.lines, 10);
    cfg.S = vm::boardSizeField(in.fontSize, 20);
    cfg.ShowPageNum = qMax(0, in.pages.trimmed().toInt());
    cfg.isCallSortNo = in.callSortNo;
    writeFeeDisplayConfig(path, cfg);
    return {};
}

vm::DbSettings boardDbSettings(const vm::DbConnection &dm)
{
    vm::DbSettings s;
    s.server = dm.settings().server;
    s.port = dm.settings().port;
    return s;
}

} // namespace feedisplay
