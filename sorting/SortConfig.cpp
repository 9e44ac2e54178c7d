/*
 * Reads, checks and writes the sorting program's settings in the "default" section, and supplies
 * the machine code and version text. readSortConfig fills a SortConfig from the file,
 * checkConfigDialog fills one from the settings dialog, and writeSortConfig stores it together
 * with the push address. missingReaderLibrary builds and logs the startup message for a reader
 * library that failed to load.
 */
#include "SortConfig.h"

#include "ConfigValues.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "SitePaths.h"
#include "SortTypes.h"
#include "UnitSdtApi.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace sorting {
namespace {
const QString kSection = QStringLiteral("default");
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");
} // namespace

QString SortConfig::subjectKey(int testSub) const
{
    // Returns the Sub flag text for subjects 1 to 4; any other subject gets an empty string.
    switch (testSub) {
    case 1: return Sub1;
    case 2: return Sub2;
    case 3: return Sub3;
    case 4: return Sub4;
    default: return {};
    }
}

QString missingReaderLibrary(const SortConfig &cfg, bool (*load)())
{
    // load is called only when the second reader is configured (IDReaderType 1); otherwise, or
    // when it loads, the empty string means nothing is missing.
    if (cfg.IDReaderType != 1 || load())
        return {};
    const QString message = QStringLiteral("无法启动此程序，因为计算机中丢失 ") + QString::fromLatin1(vm::kSdtLibrary)
                            + QStringLiteral("。尝试重新安装该程序以解决此问题。");
    logFailure(QStringLiteral("UnitSdtApi"), QStringLiteral("程序异常："), message);
    return message;
}

QString sortConfigPath(const QString &exeDir) { return vm::programConfigPath(exeDir, QStringLiteral("VMSort")); }

vm::ConfigRead readSortConfig(const QString &path, SortConfig &cfg)
{
    // cfg is reset first, so a file problem returns with every field at its default, not at
    // earlier values.
    cfg = SortConfig{};
    const vm::IniFile ini(path);
    if (const auto problem = vm::configFileProblem(ini))
        return *problem;
    const vm::ConfigValues values(ini, kSection, QStringLiteral("VMSort"));
    auto text = [&](const char *key, const QString &def) { return values.text(QLatin1String(key), def); };
    auto flag = [&](const char *key, int def) { return values.flag(QLatin1String(key), def); };
    cfg.Server = text("Server", QString());
    cfg.Sub1 = values.flagText(QStringLiteral("Sub1"), 1);
    cfg.Sub2 = values.flagText(QStringLiteral("Sub2"), 1);
    cfg.Sub3 = values.flagText(QStringLiteral("Sub3"), 1);
    cfg.Sub4 = values.flagText(QStringLiteral("Sub4"), 1);
    cfg.CarModel = values.number(vm::carModelKey(QStringLiteral("CarModel"), 0));
    cfg.CarModelEX = values.number(vm::carModelKey(QStringLiteral("CarModelEX"), 0));
    cfg.ShowTimes = values.number({QStringLiteral("ShowTimes"), 10, kMinShowTimes, kMaxShowTimes, false});
    cfg.OnlineCheckJFBJ = flag("OnlineCheckJFBJ", 1);
    cfg.IDReaderType = flag("IDReaderType", 0);
    cfg.AllowJFBJ1 = flag("AllowJFBJ1", 0);
    cfg.AllowRL = flag("AllowRL", 0);
    vm::readBookingCheck(values, cfg);
    // A readable file without a Server address still fills cfg but reports NoServer.
    return cfg.Server.isEmpty() ? vm::ConfigRead::NoServer : vm::ConfigRead::Ready;
}

ConfigCheck checkConfigDialog(const SortConfigInput &in, SortConfig &cfg)
{
    // Checks stop at the first problem; cfg keeps whatever was written before it, while Server is
    // written only after every check passed.
    if (in.host.isEmpty())
        return {QStringLiteral("请填写服务器地址！"), ConfigField::None};
    // Every subject starts ticked, then each unticked box sets its flag to "0"; at least one box
    // must be ticked.
    cfg.Sub1 = cfg.Sub2 = cfg.Sub3 = cfg.Sub4 = kOne;
    cfg.ShowTimes = 10;
    if (!in.sub1 && !in.sub2 && !in.sub3 && !in.sub4)
        return {QStringLiteral("请选择排号科目！"), ConfigField::None};
    if (!in.sub1)
        cfg.Sub1 = kZero;
    if (!in.sub2)
        cfg.Sub2 = kZero;
    if (!in.sub3)
        cfg.Sub3 = kZero;
    if (!in.sub4)
        cfg.Sub4 = kZero;
    cfg.CarModel = in.carModel;
    cfg.CarModelEX = in.carModelEX;
    // Values below kMinShowTimes are refused, and ShowTimes then stays at 10.
    if (in.seconds < kMinShowTimes)
        return {QStringLiteral("排号信息显示时间不得少于5秒！"), ConfigField::None};
    cfg.ShowTimes = int(in.seconds);
    cfg.OnlineCheckJFBJ = in.onlineFee ? 1 : 0;
    // Each box decides its value: an operator who unticks a switch turns it off.
    cfg.IDReaderType = in.secondReader ? 1 : 0;
    cfg.AllowJFBJ1 = in.allowJfbj1 ? 1 : 0;
    cfg.AllowRL = in.pushOn ? 1 : 0;
    if (in.pushOn && in.pushAddress.isEmpty())
        return {QStringLiteral("请输入推送地址！"), ConfigField::PushAddress};
    const vm::BookingCheckProblem booking =
        vm::takeBookingCheck(in.booking, {in.sub1, in.sub2, in.sub3, in.sub4}, cfg);
    if (!booking.message.isEmpty()) {
        // Indexed by the booking problem's field, so the entries must follow that enum's order.
        static const ConfigField fields[] = {ConfigField::None,  ConfigField::Jkxlh, ConfigField::Qqlx,
                                             ConfigField::Kcdm1, ConfigField::Kcdm2, ConfigField::Kcdm3,
                                             ConfigField::Kcdm4};
        return {booking.message, fields[int(booking.field)]};
    }
    cfg.Server = in.host;
    return {};
}

bool writeSortConfig(const QString &path, const SortConfig &cfg, const QString &pushAddress)
{
    vm::IniFile ini(path);
    auto text = [&](const char *key, const QString &v) { ini.setString(kSection, QLatin1String(key), v); };
    auto number = [&](const char *key, int v) { ini.setInteger(kSection, QLatin1String(key), v); };
    text("Server", cfg.Server);
    text("Sub1", cfg.Sub1);
    text("Sub2", cfg.Sub2);
    text("Sub3", cfg.Sub3);
    text("Sub4", cfg.Sub4);
    number("CarModel", cfg.CarModel);
    number("CarModelEX", cfg.CarModelEX);
    number("ShowTimes", cfg.ShowTimes);
    number("OnlineCheckJFBJ", cfg.OnlineCheckJFBJ);
    number("IDReaderType", cfg.IDReaderType);
    number("AllowJFBJ1", cfg.AllowJFBJ1);
    number("AllowRL", cfg.AllowRL);
    text("InformationUploadurl", pushAddress);
    vm::setBookingCheck(ini, kSection, cfg);
    // The result is that of saving the settings, so a failed save reports false after all the
    // values were set.
    return vm::saveSettings(ini, kProgram);
}

QString GetMachineCode()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
#if defined(__i386__) || defined(__x86_64__)
    // CPUID leaf 1; on other processors the registers stay 0 and the code is 24 zeros.
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
#endif
    // Each register becomes 8 upper-case hex digits, e.g. 0x306a9 gives "000306A9", and the code
    // joins eax, edx and ecx in that order into 24 characters.
    auto hex = [](unsigned int v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); };
    return hex(eax) + hex(edx) + hex(ecx);
}

QString GetFileVersionText()
{
#ifdef VMSORT_FILE_VERSION
    return QStringLiteral(VMSORT_FILE_VERSION);
#else
    return QStringLiteral("0.0.0.0");
#endif
}

} // namespace sorting
