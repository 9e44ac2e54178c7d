/*
 * Reads, writes and checks the station's settings. readVerifyConfig resets the config to its
 * defaults, reads each key, recomputes ZJType from the gate texts and logs gate settings it cannot
 * use; writeVerifyConfig writes every field back, ZJType included. checkConfigDialog builds a new
 * config from the dialog's fields in a fixed order (host, subjects, car models and reader, gate,
 * booking check) and stops at the first failure with a message and the edit to focus. Only a fully
 * passed check reaches out, and settingsInForce then keeps the loaded booking-check values for the
 * running station.
 */
#include "VerifyConfig.h"

#include "ConfigValues.h"
#include "GateDevices.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "SitePaths.h"

namespace verify {

namespace {
const QString kSection = QStringLiteral("default");
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

// The turnstile driver takes its machine number as a decimal number of at
// most nine digits, as the settings dialog lets it be typed.
constexpr int kMaxMachineNumber = 999999999;

bool isMachineNumber(const QString &text)
{
    return vm::numberSetting(text, 0, kMaxMachineNumber).has_value();
}

bool allSet(std::initializer_list<const QString *> texts)
{
    for (const QString *t : texts) {
        if (t->isEmpty())
            return false;
    }
    return true;
}

const QString &subjectFlag(const VerifyConfig &cfg, int subject)
{
    // A static empty string gives any other subject a reference that outlives the call, so
    // admits() is false for any subject other than 1 to 4.
    static const QString none;
    switch (subject) {
    case 1: return cfg.Sub1;
    case 2: return cfg.Sub2;
    case 3: return cfg.Sub3;
    case 4: return cfg.Sub4;
    default: return none;
    }
}
} // namespace

GateKind VerifyConfig::kindFromTexts() const
{
    // The serial texts are tried first, so when both sets are filled a serial kind wins; e.g.
    // ComPort, AddrCode and Direction set with CheckCode empty give Turnstile, and with CheckCode
    // set give SerialFrame.
    if (allSet({&ComPort, &AddrCode, &Direction}))
        return CheckCode.isEmpty() ? GateKind::Turnstile : GateKind::SerialFrame;
    if (allSet({&iPort, &iJQH, &iNo, &iDelay}))
        return GateKind::Controller;
    return GateKind::None;
}

QString VerifyConfig::relayProblem() const
{
    return gateKind() == GateKind::SerialFrame ? vm::relayProblem(ComPort, relay()) : QString();
}

QString VerifyConfig::gateProblem() const
{
    // A turnstile's only check is its machine number; a controller is checked by
    // controllerProblem, and every other kind falls to relayProblem, which is empty unless the
    // kind is SerialFrame.
    if (gateKind() == GateKind::Turnstile && !isMachineNumber(AddrCode))
        return QStringLiteral("闸机机号“%1”不是0～%2的数，闸机无法开闸，请在参数配置中修改！")
            .arg(AddrCode)
            .arg(kMaxMachineNumber);
    return gateKind() == GateKind::Controller ? vm::controllerProblem(controller()) : relayProblem();
}

bool VerifyConfig::admits(int subject) const { return subjectFlag(*this, subject) == kOne; }

QString VerifyConfig::examSiteCode(int subject) const
{
    return subject == 4 && CheckYY_NOT4 == kOne ? QString() : siteCode(subject);
}

QString verifyConfigPath(const QString &exeDir)
{
    return vm::programConfigPath(exeDir, QString::fromLatin1(kProgram));
}

vm::ConfigRead readVerifyConfig(const QString &path, VerifyConfig &cfg)
{
    // Reset first, so keys missing from the file take the defaults rather than values left from an
    // earlier read.
    cfg = VerifyConfig{};
    const vm::IniFile ini(path);
    if (const auto problem = vm::configFileProblem(ini))
        return *problem;
    const vm::ConfigValues values(ini, kSection, QString::fromLatin1(kProgram));
    auto text = [&](const char *key, const QString &def) { return values.text(QString::fromLatin1(key), def); };
    cfg.Server = text("Server", {});
    cfg.Sub1 = values.flagText(QStringLiteral("Sub1"), 1);
    cfg.Sub2 = values.flagText(QStringLiteral("Sub2"), 1);
    cfg.Sub3 = values.flagText(QStringLiteral("Sub3"), 1);
    cfg.Sub4 = values.flagText(QStringLiteral("Sub4"), 1);
    cfg.CarModel = values.number(vm::carModelKey(QStringLiteral("CarModel"), 0));
    cfg.CarModelEX = values.number(vm::carModelKey(QStringLiteral("CarModelEX"), 2));
    cfg.ComPort = text("ComPort", {});
    cfg.AddrCode = text("AddrCode", {});
    cfg.Direction = vm::gateDirection(values);
    cfg.CheckCode = text("CheckCode", {});
    cfg.iPort = text("iPort", {});
    cfg.iJQH = text("iJQH", {});
    cfg.iNo = text("iNo", {});
    cfg.iDelay = text("iDelay", QStringLiteral("10"));
    cfg.OnlineCheckJFBJ = values.flag(QStringLiteral("OnlineCheckJFBJ"), 1);
    cfg.IDReaderType = values.flag(QStringLiteral("IDReaderType"), 0);
    vm::readBookingCheck(values, cfg);
    // The stored ZJType is not trusted: the texts decide.
    cfg.ZJType = int(cfg.kindFromTexts());
    // These only log an unusable gate; the kind stays as computed and the read still succeeds.
    if (cfg.gateKind() == GateKind::SerialFrame)
        vm::logUnusableRelay(values, cfg.ComPort, cfg.relay());
    if (cfg.gateKind() == GateKind::Controller)
        vm::logUnusableController(values, cfg.controller());
    if (cfg.gateKind() == GateKind::Turnstile && !isMachineNumber(cfg.AddrCode))
        values.unusable(QStringLiteral("AddrCode"), cfg.AddrCode, QStringLiteral("闸机不会开闸"));
    // Only an empty server makes the read NoServer; gate problems never change the result.
    return cfg.Server.isEmpty() ? vm::ConfigRead::NoServer : vm::ConfigRead::Ready;
}

bool writeVerifyConfig(const QString &path, const VerifyConfig &cfg)
{
    vm::IniFile ini(path);
    auto text = [&](const char *key, const QString &value) { ini.setString(kSection, QString::fromLatin1(key), value); };
    auto number = [&](const char *key, int value) { ini.setInteger(kSection, QString::fromLatin1(key), value); };
    text("Server", cfg.Server);
    text("Sub1", cfg.Sub1);
    text("Sub2", cfg.Sub2);
    text("Sub3", cfg.Sub3);
    text("Sub4", cfg.Sub4);
    number("CarModel", cfg.CarModel);
    number("CarModelEX", cfg.CarModelEX);
    number("ZJType", cfg.ZJType);
    text("ComPort", cfg.ComPort);
    text("AddrCode", cfg.AddrCode);
    text("Direction", cfg.Direction);
    text("CheckCode", cfg.CheckCode);
    text("iPort", cfg.iPort);
    text("iJQH", cfg.iJQH);
    text("iNo", cfg.iNo);
    text("iDelay", cfg.iDelay);
    number("OnlineCheckJFBJ", cfg.OnlineCheckJFBJ);
    number("IDReaderType", cfg.IDReaderType);
    vm::setBookingCheck(ini, kSection, cfg);
    return vm::saveSettings(ini, QString::fromLatin1(kProgram));
}

namespace {
ConfigDialogCheck fail(const char *message, ConfigField focus = ConfigField::None)
{
    return {QString::fromUtf8(message), focus};
}

// Step 5: the gate fields of the chosen kind.
ConfigDialogCheck checkGate(const ConfigDialogInput &in, VerifyConfig &out)
{
    // No gate box: kind None, and the gate texts stay empty as checkConfigDialog cleared them.
    if (!in.gateBox) {
        out.ZJType = int(GateKind::None);
        return {};
    }
    // The kind is set before its fields are checked; a failure leaves cfg half filled, but
    // checkConfigDialog then drops it.
    out.ZJType = in.gateKind;
    switch (GateKind(in.gateKind)) {
    case GateKind::Controller:
        // checkControllerFields gets pointers to the four controller texts in out; its message,
        // empty or not, becomes the result.
        return {vm::checkControllerFields({in.port, in.jqh, in.no, in.delay},
                                          {&out.iPort, &out.iJQH, &out.iNo, &out.iDelay}),
                ConfigField::None};
    case GateKind::Turnstile:
        // Checked in order: port, then machine number, then direction; the first failing one is
        // reported and nothing after it is stored.
        if (in.com.isEmpty())
            return fail("请选择电脑串口号！");
        out.ComPort = in.com;
        // A text the driver cannot use is no machine number at all.
        if (!isMachineNumber(in.jiHao))
            return fail("请填写闸机机号！");
        out.AddrCode = in.jiHao;
        if (in.turn < 0)
            return fail("请选择闸机开闸方向！");
        out.Direction = QString::number(in.turn);
        return {};
    case GateKind::SerialFrame:
        // For the relay frame the port must be filled and give a relay port number, and address
        // and check code must each be filled and pass hexByteSetting; each text is stored only
        // after its own checks pass.
        if (in.comPort.isEmpty())
            return fail("请填写电脑串口号！");
        if (!vm::relayPortNumber(in.comPort))
            return {vm::kRelayPortUnusable, ConfigField::None};
        out.ComPort = in.comPort;
        if (in.addrCode.isEmpty())
            return fail("请填写闸机地址码！");
        // A text the relay frame cannot carry would let passes through that no gate got.
        if (!vm::hexByteSetting(in.addrCode))
            return {vm::kRelayAddressUnusable, ConfigField::None};
        out.AddrCode = in.addrCode;
        if (in.direction < 0)
            return fail("请选择闸机开闸方向！");
        out.Direction = QString::number(in.direction);
        if (in.checkCode.isEmpty())
            return fail("请填写闸机校验码！");
        if (!vm::hexByteSetting(in.checkCode))
            return {vm::kRelayCheckUnusable, ConfigField::None};
        out.CheckCode = in.checkCode;
        return {};
    case GateKind::None:
        break;
    }
    // A tag outside the three kinds falls through here and is stored as None.
    out.ZJType = int(GateKind::None);
    return {};
}

// Step 6: the booking-check fields, trimmed.
ConfigDialogCheck checkBooking(const ConfigDialogInput &in, VerifyConfig &out)
{
    const vm::BookingCheckProblem p =
        vm::takeBookingCheck(in.booking, {in.sub[0], in.sub[1], in.sub[2], in.sub[3]}, out);
    if (p.message.isEmpty())
        return {};
    // Maps the problem's field, by its integer value, to the edit to focus: 0 to None, 1 to JKXLH,
    // up to 6 for KCDM4.
    static const ConfigField fields[] = {ConfigField::None,  ConfigField::JKXLH, ConfigField::QQLX, ConfigField::KCDM1,
                                         ConfigField::KCDM2, ConfigField::KCDM3, ConfigField::KCDM4};
    return {p.message, fields[int(p.field)]};
}
} // namespace

ConfigDialogCheck checkConfigDialog(const ConfigDialogInput &in, const VerifyConfig &current, VerifyConfig &out)
{
    if (in.host.isEmpty())
        return fail("请填写服务器地址！");
    // Works on a copy of current, so out is untouched by any failed check.
    VerifyConfig cfg = current;
    cfg.Server = in.host;
    // Gate texts are cleared so only the chosen kind's fields are written; texts of a kind no
    // longer chosen are dropped.
    for (QString *t : {&cfg.ComPort, &cfg.AddrCode, &cfg.Direction, &cfg.CheckCode, &cfg.iPort, &cfg.iJQH, &cfg.iNo,
                       &cfg.iDelay})
        t->clear();

    // At least one subject must be ticked; each is then stored as "1" or "0".
    if (!in.sub[0] && !in.sub[1] && !in.sub[2] && !in.sub[3])
        return fail("请选择考试科目！");
    QString *subs[] = {&cfg.Sub1, &cfg.Sub2, &cfg.Sub3, &cfg.Sub4};
    for (int k = 0; k < 4; ++k)
        *subs[k] = in.sub[k] ? kOne : kZero;

    cfg.CarModel = in.carModel;
    cfg.CarModelEX = in.carModelEX;
    cfg.OnlineCheckJFBJ = in.checkJFBJ ? 1 : 0;
    cfg.IDReaderType = in.readerType == 1 ? 1 : 0;

    if (ConfigDialogCheck c = checkGate(in, cfg); !c.message.isEmpty())
        return c;
    if (ConfigDialogCheck c = checkBooking(in, cfg); !c.message.isEmpty())
        return c;
    out = cfg;
    return {};
}

VerifyConfig settingsInForce(const VerifyConfig &written, const VerifyConfig &loaded)
{
    VerifyConfig cfg = written;
    // Assigning through the base-class reference copies only the booking-check part of loaded over
    // written; every other field stays as written.
    static_cast<vm::BookingCheckSettings &>(cfg) = loaded;
    return cfg;
}

} // namespace verify
