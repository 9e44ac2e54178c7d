// The entrance station's own file and the checks of its settings dialog.
#include "EntranceConfig.h"

#include "ConfFile.h"
#include "DebugLogFolder.h"
#include "IniFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace entrance;

// One dialog input and the first complaint it must raise: the message, empty when all checks pass,
// and the field to focus.
struct DialogCase {
    const char *name;
    ConfigDialogInput in;
    const char *message;
    ConfigField focus;
};

// Every check passes with this input; the spaces around jkxlh and K3 show the trimming, and one
// filled site code of four is enough.
ConfigDialogInput fullInput()
{
    ConfigDialogInput in;
    in.host = QStringLiteral("10.0.0.5");
    in.gate = true;
    in.port = QStringLiteral("3");
    in.address = QStringLiteral("1");
    in.relay = QStringLiteral("2");
    in.delay = QStringLiteral("10");
    in.booking = true;
    in.jkxlh = QStringLiteral(" JK01 ");
    in.qqlx = QStringLiteral("Q02");
    in.kcdm = {QString(), QString(), QStringLiteral(" K3 "), QString()};
    return in;
}

// A copy of fullInput with one change applied, so each case differs from a passing input only in
// what it names.
template <typename F>
ConfigDialogInput changed(F change)
{
    ConfigDialogInput in = fullInput();
    change(in);
    return in;
}

void PrintTo(const DialogCase &c, std::ostream *os) { *os << c.name; }

class EntranceDialogCheckTest : public testing::TestWithParam<DialogCase> {};

TEST_P(EntranceDialogCheckTest, FirstFailingCheckInOrder)
{
    EntranceConfig cfg;
    // checkConfigDialog also takes the config, and later tests show it storing the controller
    // fields into it.
    const ConfigCheck check = checkConfigDialog(GetParam().in, cfg);
    EXPECT_EQ(check.message, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(check.focus, GetParam().focus);
}

// From the table: the host comes before the controller fields, those before the booking fields;
// port must be 1～99 and the others 0～99, so 0, 123, -1 and 1O with a letter O are refused; an
// unticked gate or booking skips its fields; only the serial and request type choose a focus; a
// site code of spaces counts as none.
INSTANTIATE_TEST_SUITE_P(Table, EntranceDialogCheckTest, testing::Values(
    DialogCase{"AllFilled", fullInput(), "", ConfigField::None},
    DialogCase{"NoHostComesFirst", changed([](auto &in) { in.host.clear(); in.port.clear(); }), "请填写服务器地址！",
               ConfigField::None},
    DialogCase{"Port", changed([](auto &in) { in.port.clear(); in.jkxlh.clear(); }), "请填写电脑串口号！",
               ConfigField::None},
    DialogCase{"Address", changed([](auto &in) { in.address.clear(); }), "请填写地址编号！", ConfigField::None},
    DialogCase{"Relay", changed([](auto &in) { in.relay.clear(); }), "请填写继电器编号！", ConfigField::None},
    DialogCase{"Delay", changed([](auto &in) { in.delay.clear(); }), "请填写继电器延时！", ConfigField::None},
    // A text held by the file that the controller cannot take is refused, never cut.
    DialogCase{"PortZero", changed([](auto &in) { in.port = QStringLiteral("0"); }), "电脑串口号须为1～99！",
               ConfigField::None},
    DialogCase{"AddressOfThreeDigits", changed([](auto &in) { in.address = QStringLiteral("123"); }),
               "地址编号须为0～99！", ConfigField::None},
    DialogCase{"RelayNegative", changed([](auto &in) { in.relay = QStringLiteral("-1"); }), "继电器编号须为0～99！",
               ConfigField::None},
    DialogCase{"DelayNotANumber", changed([](auto &in) { in.delay = QStringLiteral("1O"); }), "继电器延时须为0～99！",
               ConfigField::None},
    DialogCase{"GateUnticked", changed([](auto &in) { in.gate = false; in.port.clear(); }), "", ConfigField::None},
    DialogCase{"BlankSerial", changed([](auto &in) { in.jkxlh = QStringLiteral("  "); }), "请输入接口序列号！",
               ConfigField::Jkxlh},
    DialogCase{"RequestType", changed([](auto &in) { in.qqlx.clear(); }), "请输入请求类型！", ConfigField::Qqlx},
    DialogCase{"NoSiteCode", changed([](auto &in) { in.kcdm[2] = QStringLiteral(" "); }), "请输入考场代码！",
               ConfigField::None},
    DialogCase{"BookingUnticked", changed([](auto &in) { in.booking = false; in.jkxlh.clear(); }), "",
               ConfigField::None}),
    [](const auto &info) { return std::string(info.param.name); });

// Controller settings no controller takes, held by a hand-edited file: read as
// they stand, each logged once, and named in the start-up message.
TEST(EntranceConfigTest, UnusableControllerSettingsAreLoggedAndNamed)
{
    vmtest::DebugLogFolder log;
    const vmtest::ConfFile conf;
    // iPort=0, iJQH=1A and iDelay=100 are unusable while iNo=2 is fine, and the values are kept as
    // written.
    const QString path = conf.write(
        QStringLiteral("[default]\r\nServer=db1\r\niPort=0\r\niJQH=1A\r\niNo=2\r\niDelay=100\r\n"));
    EntranceConfig cfg;
    ASSERT_EQ(readEntranceConfig(path, cfg), vm::ConfigRead::Ready);
    EXPECT_EQ(cfg.iJQH, QStringLiteral("1A"));
    // The start-up message names the unusable settings in the order port, address, delay, each
    // with its stored text.
    EXPECT_EQ(cfg.controllerProblem(),
              QStringLiteral("门禁控制器的电脑串口号“0”、地址编号“1A”、继电器延时“100”无法使用，闸机无法开闸，请在参数配置中修改！"));
    const QString lines = log.text();
    // One log line per unusable setting: three lines for three.
    EXPECT_EQ(lines.count(QStringLiteral("\n")), 3) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("VMEntrance - LoadConfig - 配置项 iJQH=1A 无法使用，闸机不会开闸")));

    const QString usable = conf.write(QStringLiteral("[default]\r\nServer=db1\r\niPort=3\r\niJQH=07\r\niNo=2\r\n"));
    // Reading into the same config again replaces the earlier problem: with usable values none is
    // reported.
    ASSERT_EQ(readEntranceConfig(usable, cfg), vm::ConfigRead::Ready);
    EXPECT_EQ(cfg.controllerProblem(), QString());
}

// The booking-check switches as site technicians edit them, through the
// shared rule, each replaced value logged once.
TEST(EntranceConfigTest, HandEditedBookingSwitches)
{
    vmtest::DebugLogFolder log;
    const vmtest::ConfFile conf;
    EntranceConfig cfg;
    ASSERT_EQ(readEntranceConfig(conf.write(QStringLiteral("[default]\r\nServer=db1\r\nCheckYY=2\r\nCheckYY_UseDef=yes\r\n")), cfg),
              vm::ConfigRead::Ready);
    // 2 and yes are not usable switch values, so each runs as 0.
    EXPECT_EQ(cfg.CheckYY + cfg.CheckYY_UseDef, QStringLiteral("00"));
    ASSERT_EQ(readEntranceConfig(conf.write(QStringLiteral("[default]\r\nServer=db1\r\nCheckYY=01\r\nCheckYY_UseDef=+1\r\n")), cfg),
              vm::ConfigRead::Ready);
    // 01 and +1 are taken as 1 and add no log line: the two lines both come from the first file.
    EXPECT_EQ(cfg.CheckYY + cfg.CheckYY_UseDef, QStringLiteral("11"));
    const QString lines = log.text();
    EXPECT_EQ(lines.count(QLatin1Char('\n')), 2) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(" - VMEntrance - LoadConfig - 配置项 CheckYY=2 无法使用，已按 CheckYY=0 运行")));
}

TEST(EntranceConfigTest, StoredGateSurvivesTheDialogOverAnEmptyServer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VMEntrance.conf"));
    vm::IniFile ini(path);
    ini.WriteString(QStringLiteral("default"), QStringLiteral("Server"), QString());
    ini.WriteString(QStringLiteral("default"), QStringLiteral("iPort"), QStringLiteral("3"));
    ini.WriteString(QStringLiteral("default"), QStringLiteral("iJQH"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("default"), QStringLiteral("iNo"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("default"), QStringLiteral("CheckYY_UseDef"), QStringLiteral("1"));

    EntranceConfig cfg;
    // An empty Server reads as NoServer, yet the other values are still read and a missing iDelay
    // takes 10.
    ASSERT_EQ(readEntranceConfig(path, cfg), vm::ConfigRead::NoServer);
    EXPECT_EQ(cfg.iDelay, QStringLiteral("10"));
    ConfigDialogInput in = dialogFieldsFor(cfg);
    EXPECT_TRUE(in.gate);
    // The gate is ticked from the stored controller fields; booking is unticked, with CheckYY
    // absent from the file, though CheckYY_UseDef is 1.
    EXPECT_FALSE(in.booking);
    in.host = QStringLiteral("10.0.0.5");
    // With a host added the dialog passes, and the config already counts the gate as set up.
    ASSERT_TRUE(checkConfigDialog(in, cfg).message.isEmpty());
    EXPECT_TRUE(cfg.gateConfigured());
    ASSERT_TRUE(writeEntranceConfig(path, in, cfg));

    EntranceConfig again;
    ASSERT_EQ(readEntranceConfig(path, again), vm::ConfigRead::Ready);
    EXPECT_EQ(again.Server, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(again.iPort, QStringLiteral("3"));
    EXPECT_EQ(again.iNo, QStringLiteral("2"));
    EXPECT_EQ(again.CheckYY, QStringLiteral("0"));
    // The rewritten file keeps the stored controller and CheckYY_UseDef values alongside the new
    // host.
    EXPECT_EQ(again.CheckYY_UseDef, QStringLiteral("1"));
}

TEST(EntranceConfigTest, BookingValuesAreWrittenTrimmedAndTakeEffectAtTheNextStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VMEntrance.conf"));
    EntranceConfig cfg;
    // No file at all reads as Missing.
    ASSERT_EQ(readEntranceConfig(path, cfg), vm::ConfigRead::Missing);
    const ConfigDialogInput in = fullInput();
    ASSERT_TRUE(checkConfigDialog(in, cfg).message.isEmpty());
    // The check fills the controller fields into cfg at once, but booking stays off in memory
    // until the written file is read again.
    EXPECT_EQ(cfg.CheckYY, QStringLiteral("0"));
    EXPECT_EQ(cfg.iPort, QStringLiteral("3"));
    ASSERT_TRUE(writeEntranceConfig(path, in, cfg));

    EntranceConfig next;
    ASSERT_EQ(readEntranceConfig(path, next), vm::ConfigRead::Ready);
    // Reread, booking is on and the serial and site code are stored trimmed; the unfilled site
    // codes stay empty and CheckYY_UseDef is written as 0.
    EXPECT_EQ(next.CheckYY, QStringLiteral("1"));
    EXPECT_EQ(next.CheckYY_JKXLH, QStringLiteral("JK01"));
    EXPECT_EQ(next.CheckYY_KCDM[2], QStringLiteral("K3"));
    EXPECT_TRUE(next.CheckYY_KCDM[0].isEmpty());
    EXPECT_EQ(next.CheckYY_UseDef, QStringLiteral("0"));
}

} // namespace
