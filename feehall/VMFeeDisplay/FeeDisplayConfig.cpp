/*
 * Reads, writes and edits the fee board's settings file. readFeeDisplayConfig fills a
 * FeeDisplayConfig from the default section through range-checked keys, derives the line count and
 * font ranges from the height just read, and reports whether a server is set. acceptConfigDialog
 * checks the dialog's fields in order and stops at the first blank or out-of-range one. Otherwise
 * it stores them, points the data module at the new host and writes the file. boardDbSettings
 * copies just the server and port for the board's own connections.
 */
#include "FeeDisplayConfig.h"

#include "BoardSize.h"
#include "ConfigValues.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "SitePaths.h"


namespace feedisplay {

namespace {
const QString kSection = QStringLiteral("default");

// Each call is spoken this often and its text scrolls as many passes: more would
// hold the hall's calling for minutes.
vm::NumberKey callTimesKey() { return {QStringLiteral("CallTimes"), 2, 1, kMaxCallTimes, false}; }
// Pages fetched per query (0: no limit); the product with L stays a row count.
vm::NumberKey pagesKey() { return {QStringLiteral("ShowPageNum"), 2, 0, kMaxPages, false}; }
} // namespace

QString feeDisplayConfigPath(const QString &exeDir)
{
    return vm::programConfigPath(exeDir, QString::fromLatin1(kProgram));
}

vm::ConfigRead readFeeDisplayConfig(const QString &path, QSize screen, FeeDisplayConfig &cfg)
{
    const vm::IniFile ini(path);
    if (const auto problem = vm::configFileProblem(ini))
        return *problem;
    const vm::ConfigValues values(ini, kSection, QString::fromLatin1(kProgram));
    cfg.Server = values.text(QStringLiteral("Server"));
    cfg.CallTimes = values.number(callTimesKey());
    vm::readBoardSize(values, screen, cfg.W, cfg.H);
    // L and S come after readBoardSize because their allowed ranges depend on the H it sets.
    cfg.L = values.number(vm::boardLinesKey(cfg.H, kExtraRows));
    cfg.S = values.number(vm::boardFontKey(cfg.H));
    cfg.ShowPageNum = values.number(pagesKey());
    cfg.isCallSortNo = values.flag(QStringLiteral("isCallSortNo"), 0) != 0;
    // The values read stay in cfg whether or not a server is set.
    return cfg.Server.isEmpty() ? vm::ConfigRead::NoServer : vm::ConfigRead::Ready;
}

bool writeFeeDisplayConfig(const QString &path, const FeeDisplayConfig &cfg)
{
    vm::IniFile ini(path);
    ini.setString(kSection, QStringLiteral("Server"), cfg.Server);
    ini.setInteger(kSection, QStringLiteral("CallTimes"), cfg.CallTimes);
    ini.setInteger(kSection, QStringLiteral("W"), cfg.W);
    ini.setInteger(kSection, QStringLiteral("H"), cfg.H);
    ini.setInteger(kSection, QStringLiteral("L"), cfg.L);
    ini.setInteger(kSection, QStringLiteral("S"), cfg.S);
    ini.setInteger(kSection, QStringLiteral("ShowPageNum"), cfg.ShowPageNum);
    ini.setInteger(kSection, QStringLiteral("isCallSortNo"), cfg.isCallSortNo ? 1 : 0);
    return vm::saveSettings(ini, QString::fromLatin1(kProgram));
}

QString acceptConfigDialog(const ConfigDialogInput &in, QSize screen, const QString &path, FeeDisplayConfig &cfg,
                           vm::DbConnection &dm)
{
    // CallTimes is zeroed first, so a failed check leaves cfg with no usable call count.
    cfg.CallTimes = 0;
    const QString host = in.host.trimmed();
    if (host.isEmpty())
        return QStringLiteral("请填写服务器地址！");
    // Only the call count is range-checked here (1 to kMaxCallTimes); the size fields only have to
    // be non-blank.
    const std::optional<int> callTimes = vm::numberSetting(in.callTimes, 1, kMaxCallTimes);
    if (!callTimes)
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
    cfg.CallTimes = *callTimes;
    cfg.W = vm::boardSizeField(in.width, vm::boardWidthKey(screen), 800);
    cfg.H = vm::boardSizeField(in.height, vm::boardHeightKey(screen), 600);
    // L and S are judged against the H set just above, so H must come first.
    cfg.L = vm::boardSizeField(in.lines, vm::boardLinesKey(cfg.H, kExtraRows), 10);
    cfg.S = vm::boardSizeField(in.fontSize, vm::boardFontKey(cfg.H), 20);
    // A pages field that numberSetting rejects becomes 0, which means no page limit.
    cfg.ShowPageNum = vm::numberSetting(in.pages, 0, kMaxPages).value_or(0);
    cfg.isCallSortNo = in.callSortNo;
    // The data module's server has already changed even if the write fails.
    if (!writeFeeDisplayConfig(path, cfg))
        return vm::kSettingsNotSaved;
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
