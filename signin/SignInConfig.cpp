/*
 * Reads, writes and checks the sign-in station's settings. Five keys in section "default" map one
 * to one onto SignInConfig's texts. The gate counts as set up only when all four gate texts are
 * non-empty, and only then is the relay checked or logged. Both reading and the dialog check empty
 * the gate texts before filling them.
 */
#include "SignInConfig.h"

#include "ConfigValues.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "SitePaths.h"


namespace signin {

namespace {
// Reading and writing share these key names, so a value saved under one name is read back under
// the same name.
const QString kSection = QStringLiteral("default");
const QString kServer = QStringLiteral("Server");
const QString kComPort = QStringLiteral("ComPort");
const QString kAddrCode = QStringLiteral("AddrCode");
const QString kDirection = QStringLiteral("Direction");
const QString kCheckCode = QStringLiteral("CheckCode");
} // namespace

bool SignInConfig::gateConfigured() const
{
    // A partly filled gate reads as no gate at all.
    return !ComPort.isEmpty() && !AddrCode.isEmpty() && !Direction.isEmpty() && !CheckCode.isEmpty();
}

QString SignInConfig::relayProblem() const
{
    // An unconfigured gate yields no problem text.
    return gateConfigured() ? vm::relayProblem(ComPort, relay()) : QString();
}

void SignInConfig::clearGate()
{
    ComPort.clear();
    AddrCode.clear();
    Direction.clear();
    CheckCode.clear();
}

QString signInConfigPath(const QString &exeDir)
{
    return vm::programConfigPath(exeDir, QString::fromLatin1(kProgram));
}

vm::ConfigRead readSignInConfig(const QString &path, SignInConfig &cfg)
{
    // Server is not cleared, so a Missing file keeps the previous server while the gate texts are
    // emptied.
    cfg.clearGate();
    const vm::IniFile ini(path);
    if (vm::configFileProblem(ini) == vm::ConfigRead::Missing)
        return vm::ConfigRead::Missing;
    const vm::ConfigValues values(ini, kSection, QString::fromLatin1(kProgram));
    cfg.Server = values.text(kServer);
    cfg.ComPort = values.text(kComPort);
    cfg.AddrCode = values.text(kAddrCode);
    cfg.Direction = vm::gateDirection(values);
    cfg.CheckCode = values.text(kCheckCode);
    if (cfg.gateConfigured())
        vm::logUnusableRelay(values, cfg.ComPort, cfg.relay());
    // With an empty server the result is NoServer even when the gate keys were read.
    return cfg.Server.isEmpty() ? vm::ConfigRead::NoServer : vm::ConfigRead::Ready;
}

bool writeSignInConfig(const QString &path, const SignInConfig &cfg)
{
    vm::IniFile ini(path);
    ini.setString(kSection, kServer, cfg.Server);
    ini.setString(kSection, kComPort, cfg.ComPort);
    ini.setString(kSection, kAddrCode, cfg.AddrCode);
    ini.setString(kSection, kDirection, cfg.Direction);
    ini.setString(kSection, kCheckCode, cfg.CheckCode);
    // The result is whatever vm::saveSettings reports.
    return vm::saveSettings(ini, QString::fromLatin1(kProgram));
}

QString checkConfigDialog(const ConfigDialogInput &in, SignInConfig &cfg)
{
    const QString host = in.host.trimmed();
    // A host of only spaces counts as empty, and cfg is left untouched.
    if (host.isEmpty())
        return QStringLiteral("请填写服务器地址！");
    cfg.Server = host;
    // Cleared before any gate check. An unticked gate, or a later failed check, leaves the gate
    // unconfigured: for example, a valid port with an empty address keeps ComPort but nothing
    // else.
    cfg.clearGate();
    if (!in.gate)
        return {};
    if (in.comPort.isEmpty())
        return QStringLiteral("请填写电脑串口号！");
    if (!vm::relayPortNumber(in.comPort))
        return vm::kRelayPortUnusable;
    cfg.ComPort = in.comPort;
    if (in.addrCode.isEmpty())
        return QStringLiteral("请填写闸机地址码！");
    // A text the relay frame cannot carry would announce sign-ins no gate got.
    if (!vm::hexByteSetting(in.addrCode))
        return vm::kRelayAddressUnusable;
    cfg.AddrCode = in.addrCode;
    if (in.directionIndex < 0)
        return QStringLiteral("请选择闸机开闸方向！");
    // The chosen index is stored as text, so 1 becomes "1".
    cfg.Direction = QString::number(in.directionIndex);
    if (in.checkCode.isEmpty())
        return QStringLiteral("请填写闸机校验码！");
    if (!vm::hexByteSetting(in.checkCode))
        return vm::kRelayCheckUnusable;
    cfg.CheckCode = in.checkCode;
    return {};
}

} // namespace signin
