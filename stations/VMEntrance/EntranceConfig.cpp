/*
 * Reads, checks and writes the entrance station's settings, section "default", keeping each value
 * as text. readEntranceConfig fills EntranceConfig at start, and dialogFieldsFor turns that into
 * the settings dialog's fields. checkConfigDialog validates the fields and copies the gate values
 * back into the config, and writeEntranceConfig saves everything after the connection succeeds.
 * The gate counts only when all four of its values are set, and booking only when CheckYY is
 * exactly "1".
 */
#include "EntranceConfig.h"

#include "ConfigValues.h"
#include "GateDevices.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "SitePaths.h"


namespace entrance {

namespace {
const QString kSection = QStringLiteral("default");
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

// Index 0 gives "CheckYY_KCDM1", and so on up to index 3 giving "CheckYY_KCDM4".
QString kcdmKey(int i) { return QStringLiteral("CheckYY_KCDM%1").arg(i + 1); }
} // namespace

bool EntranceConfig::gateConfigured() const
{
    return !iPort.isEmpty() && !iJQH.isEmpty() && !iNo.isEmpty() && !iDelay.isEmpty();
}

QString EntranceConfig::controllerProblem() const
{
    return gateConfigured() ? vm::controllerProblem(controller()) : QString();
}

QString entranceConfigPath(const QString &exeDir)
{
    return vm::programConfigPath(exeDir, QString::fromLatin1(kProgram));
}

vm::ConfigRead readEntranceConfig(const QString &path, EntranceConfig &cfg)
{
    // Booking values are reset before the file is opened, so a missing or unreadable file leaves
    // booking off instead of keeping earlier values.
    cfg.CheckYY = kZero;
    cfg.CheckYY_UseDef = kZero;
    cfg.CheckYY_JKXLH.clear();
    cfg.CheckYY_QQLX.clear();
    for (QString &k : cfg.CheckYY_KCDM)
        k.clear();
    const vm::IniFile ini(path);
    const std::optional<vm::ConfigRead> problem = vm::configFileProblem(ini);
    // A missing file returns before anything is read; an unreadable one still yields Server, while
    // the gate values keep what cfg held.
    if (problem == vm::ConfigRead::Missing)
        return vm::ConfigRead::Missing;
    const vm::ConfigValues values(ini, kSection, QString::fromLatin1(kProgram));
    cfg.Server = values.text(QStringLiteral("Server"));
    if (problem)
        return vm::ConfigRead::Unreadable;
    cfg.iPort = values.text(QStringLiteral("iPort"));
    cfg.iJQH = values.text(QStringLiteral("iJQH"));
    cfg.iNo = values.text(QStringLiteral("iNo"));
    cfg.iDelay = values.text(QStringLiteral("iDelay"), QStringLiteral("10"));
    // Only a complete gate setting is worth a log line about a controller that cannot be used.
    if (cfg.gateConfigured())
        vm::logUnusableController(values, cfg.controller());
    cfg.CheckYY = values.flagText(QStringLiteral("CheckYY"), 0);
    cfg.CheckYY_JKXLH = values.text(QStringLiteral("CheckYY_JKXLH"));
    cfg.CheckYY_QQLX = values.text(QStringLiteral("CheckYY_QQLX"));
    for (int i = 0; i < 4; ++i)
        cfg.CheckYY_KCDM[i] = values.text(kcdmKey(i));
    cfg.CheckYY_UseDef = values.flagText(QStringLiteral("CheckYY_UseDef"), 0);
    // A readable file without a server is reported separately from a ready one.
    return cfg.Server.isEmpty() ? vm::ConfigRead::NoServer : vm::ConfigRead::Ready;
}

ConfigDialogInput dialogFieldsFor(const EntranceConfig &cfg)
{
    ConfigDialogInput in;
    // Without a complete gate, the gate fields keep their defaults, including delay "10", and the
    // gate stays unticked.
    if (cfg.gateConfigured()) {
        in.gate = true;
        in.port = cfg.iPort;
        in.address = cfg.iJQH;
        in.relay = cfg.iNo;
        in.delay = cfg.iDelay;
    }
    if (cfg.CheckYY == kOne) {
        in.booking = true;
        in.jkxlh = cfg.CheckYY_JKXLH;
        in.qqlx = cfg.CheckYY_QQLX;
        in.kcdm = cfg.CheckYY_KCDM;
    }
    return in;
}

ConfigCheck checkConfigDialog(const ConfigDialogInput &in, EntranceConfig &cfg)
{
    // The host is checked before the gate values are cleared, so an empty host leaves cfg
    // untouched.
    if (in.host.isEmpty())
        return {QStringLiteral("请填写服务器地址！"), ConfigField::None};
    // Clearing first means an unticked gate, or a failed gate check, leaves this run without a
    // gate.
    cfg.iPort.clear();
    cfg.iJQH.clear();
    cfg.iNo.clear();
    cfg.iDelay.clear();
    if (in.gate) {
        const QString message = vm::checkControllerFields({in.port, in.address, in.relay, in.delay},
                                                          {&cfg.iPort, &cfg.iJQH, &cfg.iNo, &cfg.iDelay});
        if (!message.isEmpty())
            return {message, ConfigField::None};
    }
    if (in.booking) {
        if (in.jkxlh.trimmed().isEmpty())
            return {QStringLiteral("请输入接口序列号！"), ConfigField::Jkxlh};
        if (in.qqlx.trimmed().isEmpty())
            return {QStringLiteral("请输入请求类型！"), ConfigField::Qqlx};
        bool anyCode = false;
        // One non-blank code is enough; for example, only the third subject's code set passes.
        for (const QString &k : in.kcdm)
            anyCode = anyCode || !k.trimmed().isEmpty();
        if (!anyCode)
            return {QStringLiteral("请输入考场代码！"), ConfigField::None};
    }
    return {};
}

bool writeEntranceConfig(const QString &path, const ConfigDialogInput &in, const EntranceConfig &cfg)
{
    vm::IniFile ini(path);
    // Booking texts are trimmed and written blank when booking is off, while the gate texts are
    // written as typed.
    const auto booking = [&](const QString &v) { return in.booking ? v.trimmed() : QString(); };
    ini.setString(kSection, QStringLiteral("Server"), in.host);
    ini.setString(kSection, QStringLiteral("iPort"), in.gate ? in.port : QString());
    ini.setString(kSection, QStringLiteral("iJQH"), in.gate ? in.address : QString());
    ini.setString(kSection, QStringLiteral("iNo"), in.gate ? in.relay : QString());
    ini.setString(kSection, QStringLiteral("iDelay"), in.gate ? in.delay : QString());
    ini.setString(kSection, QStringLiteral("CheckYY"), in.booking ? kOne : kZero);
    ini.setString(kSection, QStringLiteral("CheckYY_JKXLH"), booking(in.jkxlh));
    ini.setString(kSection, QStringLiteral("CheckYY_QQLX"), booking(in.qqlx));
    for (int i = 0; i < 4; ++i)
        ini.setString(kSection, kcdmKey(i), booking(in.kcdm[i]));
    // There is no dialog field for CheckYY_UseDef, so the value read at start is written back
    // unchanged.
    ini.setString(kSection, QStringLiteral("CheckYY_UseDef"), cfg.CheckYY_UseDef);
    return vm::saveSettings(ini, QString::fromLatin1(kProgram));
}

} // namespace entrance
