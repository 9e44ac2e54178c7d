/*
 * Exercises the kiosk's sort configuration: `readSortConfig` resets a `SortConfig` and fills it
 * from the INI file, returning Missing, NoServer or Ready. `checkConfigDialog` checks the dialog
 * input in a fixed order and copies it into the config, and `writeSortConfig` writes the config
 * back. The `ConfFile` base supplies the file path and `write`. The file also covers the start-up
 * check for the second reader's library and the machine code.
 */
#include "SortConfig.h"

#include "ConfFile.h"
#include "DebugLogFolder.h"
#include "IniFile.h"


#include <gtest/gtest.h>

using namespace sorting;

namespace {

class SortConfigTest : public testing::Test, protected vmtest::ConfFile {
protected:
    QString key(const char *k) const { return vm::IniFile(path()).ReadString(QStringLiteral("default"), QLatin1String(k), QStringLiteral("<none>")); }
};

TEST_F(SortConfigTest, MissingFileAndEmptyServerAreTold)
{
    SortConfig cfg;
    // A value set beforehand shows that a read resets the config even when the file is missing.
    cfg.AllowRL = 1;
    EXPECT_EQ(readSortConfig(path(), cfg), vm::ConfigRead::Missing);
    EXPECT_EQ(cfg.AllowRL, 0) << "values reset before reading";
    // A file without a `Server` key counts as having no server, the same as an empty value.
    write(QStringLiteral("[default]\r\nSub1=0\r\n"));
    EXPECT_EQ(readSortConfig(path(), cfg), vm::ConfigRead::NoServer);
    write(QStringLiteral("[default]\r\nServer=\r\n"));
    EXPECT_EQ(readSortConfig(path(), cfg), vm::ConfigRead::NoServer);
}

TEST_F(SortConfigTest, KeysReadWithTheirDefaults)
{
    // The section and key names are written in another case ("DEFAULT", "server") and are still
    // read. Keys left out take their defaults: `Sub1` "1", `CarModel` 0, `OnlineCheckJFBJ` 1 and
    // `CheckYY_UseDef` "0". `CheckYY_KCDM3` is trimmed.
    write(QStringLiteral("[DEFAULT]\r\nserver=10.0.0.5\r\nSub2=0\r\nCarModelEX=2\r\nShowTimes=7\r\nCheckYY=1\r\n"
                         "CheckYY_KCDM3= K3 \r\nAllowRL=1\r\n"));
    SortConfig cfg;
    ASSERT_EQ(readSortConfig(path(), cfg), vm::ConfigRead::Ready);
    EXPECT_EQ(cfg.Server, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(cfg.Sub1, QStringLiteral("1"));
    EXPECT_EQ(cfg.Sub2, QStringLiteral("0"));
    EXPECT_EQ(cfg.CarModel, 0);
    EXPECT_EQ(cfg.CarModelEX, 2);
    EXPECT_EQ(cfg.ShowTimes, 7);
    EXPECT_EQ(cfg.OnlineCheckJFBJ, 1);
    EXPECT_EQ(cfg.CheckYY, QStringLiteral("1"));
    EXPECT_EQ(cfg.siteCode(3), QStringLiteral("K3"));
    EXPECT_EQ(cfg.CheckYY_UseDef, QStringLiteral("0"));
    EXPECT_EQ(cfg.AllowRL, 1);
}

// Switches as site technicians edit them: 0 or 1 in any spelling of a decimal
// number is taken, any other number is off and anything else the default, each
// replacement logged once.
TEST_F(SortConfigTest, HandEditedSwitchesAreReadByTheSharedRule)
{
    const vmtest::DebugLogFolder log;
    // These values read as follows: "01" gives 1; "yes" gives the default 1; "2" and "-1" give 0;
    // "0x1" gives 0; " 1 " is trimmed to 1; and the empty `CheckYY_UseDef` gives 0.
    write(QStringLiteral("[default]\r\nServer=db1\r\nSub1=01\r\nSub2=yes\r\nSub3=2\r\nSub4=-1\r\n"
                         "CheckYY=0x1\r\nCheckYY_NOT4= 1 \r\nCheckYY_UseDef=\r\n"));
    SortConfig cfg;
    ASSERT_EQ(readSortConfig(path(), cfg), vm::ConfigRead::Ready);
    EXPECT_EQ(cfg.Sub1 + cfg.Sub2 + cfg.Sub3 + cfg.Sub4, QStringLiteral("1100"));
    EXPECT_EQ(cfg.CheckYY + cfg.CheckYY_NOT4 + cfg.CheckYY_UseDef, QStringLiteral("010"));
    const QString lines = log.text();
    // Four lines, one for each replaced value. The empty value adds no line.
    EXPECT_EQ(lines.count(QLatin1Char('\n')), 4) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(" - VMSort - LoadConfig - 配置项 Sub4=-1 无法使用，已按 Sub4=0 运行")));
    EXPECT_TRUE(lines.contains(QStringLiteral("配置项 CheckYY=0x1 无法使用，已按 CheckYY=0 运行")));
}

struct DialogCase {
    const char *name;
    // Changes the filled input to break one or more checks.
    std::function<void(SortConfigInput &)> change;
    const char *message;
    // The expected message, or empty when the input passes.
    ConfigField focus;
    friend void PrintTo(const DialogCase &c, std::ostream *os) { *os << c.name; }
};

// An input that passes every check, as the empty message of the FiveSeconds case shows: a host,
// and booking on with a serial, a request type and all four site codes.
SortConfigInput filled()
{
    SortConfigInput in;
    in.host = QStringLiteral("127.0.0.1");
    in.booking.on = true;
    in.booking.jkxlh = QStringLiteral("J");
    in.booking.qqlx = QStringLiteral("Q");
    in.booking.kcdm.fill(QStringLiteral("K"));
    return in;
}

class ConfigDialogTest : public testing::TestWithParam<DialogCase> {};

// The dialog's checks stop at the first failure, in this order.
TEST_P(ConfigDialogTest, FirstFailingCheckSpeaks)
{
    SortConfigInput in = filled();
    GetParam().change(in);
    SortConfig cfg;
    const ConfigCheck c = checkConfigDialog(in, cfg);
    EXPECT_EQ(c.message, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(c.focus, GetParam().focus);
}

// Most cases break two checks at once, and the expected message names the one that must come
// first. The push address is checked before the serial, and an unticked subject or a booking check
// that is off needs no codes.
INSTANTIATE_TEST_SUITE_P(
    Order, ConfigDialogTest,
    testing::Values(
        DialogCase{"NoHostBeforeAll", [](SortConfigInput &i) { i.host.clear(); i.sub1 = i.sub2 = i.sub3 = i.sub4 = false; i.seconds = 1; },
                   "请填写服务器地址！", ConfigField::None},
        DialogCase{"NoSubjectBeforeSeconds", [](SortConfigInput &i) { i.sub1 = i.sub2 = i.sub3 = i.sub4 = false; i.seconds = 4; },
                   "请选择排号科目！", ConfigField::None},
        DialogCase{"FourSeconds", [](SortConfigInput &i) { i.seconds = 4; }, "排号信息显示时间不得少于5秒！", ConfigField::None},
        DialogCase{"FiveSeconds", [](SortConfigInput &i) { i.seconds = 5; }, "", ConfigField::None},
        DialogCase{"PushWithoutAddress", [](SortConfigInput &i) { i.pushOn = true; i.booking.jkxlh.clear(); },
                   "请输入推送地址！", ConfigField::PushAddress},
        DialogCase{"Serial", [](SortConfigInput &i) { i.booking.jkxlh = QStringLiteral("  "); i.booking.qqlx.clear(); },
                   "请输入接口序列号！", ConfigField::Jkxlh},
        DialogCase{"RequestType", [](SortConfigInput &i) { i.booking.qqlx.clear(); i.booking.kcdm[0].clear(); }, "请输入请求类型！", ConfigField::Qqlx},
        DialogCase{"Code1", [](SortConfigInput &i) { i.booking.kcdm[0].clear(); i.booking.kcdm[3].clear(); }, "请输入考场科目一代码！", ConfigField::Kcdm1},
        DialogCase{"Code4", [](SortConfigInput &i) { i.booking.kcdm[3] = QStringLiteral(" "); }, "请输入考场科目四代码！", ConfigField::Kcdm4},
        DialogCase{"UntickedSubjectNeedsNoCode",
                   [](SortConfigInput &i) { i.sub1 = i.sub4 = false; i.booking.kcdm[0].clear(); i.booking.kcdm[3].clear(); }, "", ConfigField::None},
        DialogCase{"NoBookingNoCodes",
                   [](SortConfigInput &i) { i.booking.on = false; i.booking.jkxlh.clear(); i.booking.kcdm[1].clear(); }, "", ConfigField::None}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SortConfigTest, AcceptedDialogWritesEveryKey)
{
    SortConfigInput in = filled();
    in.sub1 = in.sub4 = false;
    in.booking.kcdm[0] = QStringLiteral(" A1 ");
    in.booking.kcdm[1] = QStringLiteral(" B2 ");
    in.booking.kcdm[3].clear();
    in.carModel = 2;
    in.carModelEX = 1;
    // The seconds are truncated, so 12.7 is written as 12.
    in.seconds = 12.7;
    in.onlineFee = false;
    // The second reader sets `IDReaderType` to 1, and pushing on sets `AllowRL` to 1.
    in.secondReader = true;
    in.pushOn = true;
    in.pushAddress = kDefaultPushAddress;
    SortConfig cfg;
    // `CheckYY_UseDef` has no dialog field, so the loaded value passes through to the file.
    cfg.CheckYY_UseDef = QStringLiteral("1");
    ASSERT_EQ(checkConfigDialog(in, cfg).message, QString());
    ASSERT_TRUE(writeSortConfig(path(), cfg, in.pushAddress));
    EXPECT_EQ(key("Server"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(key("Sub1"), QStringLiteral("0"));
    EXPECT_EQ(key("Sub2"), QStringLiteral("1"));
    EXPECT_EQ(key("Sub4"), QStringLiteral("0"));
    EXPECT_EQ(key("CarModel"), QStringLiteral("2"));
    EXPECT_EQ(key("CarModelEX"), QStringLiteral("1"));
    EXPECT_EQ(key("ShowTimes"), QStringLiteral("12"));
    EXPECT_EQ(key("OnlineCheckJFBJ"), QStringLiteral("0"));
    EXPECT_EQ(key("IDReaderType"), QStringLiteral("1"));
    EXPECT_EQ(key("AllowRL"), QStringLiteral("1"));
    EXPECT_EQ(key("InformationUploadurl"), kDefaultPushAddress);
    EXPECT_EQ(key("CheckYY"), QStringLiteral("1"));
    EXPECT_EQ(key("CheckYY_KCDM1"), QStringLiteral("A1"));
    EXPECT_EQ(key("CheckYY_KCDM2"), QStringLiteral("B2"));
    // Subject 4 is unticked, so its empty code is written as it is.
    EXPECT_EQ(key("CheckYY_KCDM4"), QString());
    EXPECT_EQ(key("CheckYY_UseDef"), QStringLiteral("1")) << "kept as loaded";
    EXPECT_EQ(key("CheckYY_NOT4"), QStringLiteral("0"));

    // Unticking the booking check empties its keys; unticking a switch turns it off.
    in.booking.on = false;
    in.pushOn = false;
    in.pushAddress.clear();
    ASSERT_EQ(checkConfigDialog(in, cfg).message, QString());
    ASSERT_TRUE(writeSortConfig(path(), cfg, in.pushAddress));
    EXPECT_EQ(key("CheckYY"), QStringLiteral("0"));
    EXPECT_EQ(key("CheckYY_JKXLH"), QString());
    EXPECT_EQ(key("CheckYY_KCDM2"), QString());
    EXPECT_EQ(key("AllowRL"), QStringLiteral("0"));
    SortConfig back;
    ASSERT_EQ(readSortConfig(path(), back), vm::ConfigRead::Ready);
    EXPECT_EQ(back.IDReaderType, 1);
}

// Without the second reader's library a kiosk set to it is told so, logs it
// and does not start; the first reader kind never asks for that library.
TEST(ReaderLibraryTest, MissingSecondReaderLibraryStopsTheStart)
{
    vmtest::DebugLogFolder log;
    SortConfig cfg;
    cfg.IDReaderType = 1;
    // The second argument probes whether the library is present. The message comes back only when
    // reader type 1 is set and the probe fails.
    const QString message = missingReaderLibrary(cfg, [] { return false; });
    EXPECT_EQ(message, QStringLiteral("无法启动此程序，因为计算机中丢失 libsdtapi_jl.so。尝试重新安装该程序以解决此问题。"));
    EXPECT_TRUE(log.text().contains(QStringLiteral(" - VMSort - UnitSdtApi - 程序异常：") + message)) << log.text().toStdString();

    EXPECT_EQ(missingReaderLibrary(cfg, [] { return true; }), QString());
    cfg.IDReaderType = 0;
    EXPECT_EQ(missingReaderLibrary(cfg, [] { return false; }), QString());
}

TEST(MachineCodeTest, TwentyFourUpperHexDigits)
{
    const QString code = GetMachineCode();
    EXPECT_EQ(code.size(), 24);
    EXPECT_EQ(code, code.toUpper());
    bool ok = false;
    // Only the first 8 digits fit a 32-bit parse. The check shows the code is hexadecimal, and the
    // second call shows it is stable.
    code.left(8).toUInt(&ok, 16);
    EXPECT_TRUE(ok);
    EXPECT_EQ(code, GetMachineCode());
}

} // namespace
