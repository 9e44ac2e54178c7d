/*
 * Tests for the sign-in station's config file and the dialog checks. `readSignInConfig` is checked
 * for its result codes, for clearing the gate fields before reading, and for its handling of
 * hand-edited `Direction` values with one log line for each substitution. `checkConfigDialog` is
 * run against a fixed starting config to show its order of checks and which fields it stores
 * before failing. `writeSignInConfig` is checked to round-trip through a read and to keep
 * unrelated lines.
 */
#include "SignInConfig.h"

#include "DebugLogFolder.h"
#include "IniFile.h"
#include "TestSite.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace signin;

namespace {

// The site folder starts without `VMSignIn.conf`, so the first read reports `Missing`.
TEST(SignInConfigTest, ReadClearsTheGateAndNeedsAllFourKeys)
{
    vmtest::TestSite site;
    const QString path = signInConfigPath(site.binDir());
    SignInConfig cfg;
    cfg.ComPort = QStringLiteral("3");
    EXPECT_EQ(readSignInConfig(path, cfg), vm::ConfigRead::Missing);
    EXPECT_TRUE(cfg.ComPort.isEmpty()) << "the gate texts are cleared before reading";

    site.writeConf(QStringLiteral("VMSignIn.conf"),
                   QStringLiteral("[DEFAULT]\r\nserver = 10.0.0.5 \r\nComPort=2\r\nAddrCode=0A\r\nDirection=1\r\n"));
    EXPECT_EQ(readSignInConfig(path, cfg), vm::ConfigRead::Ready);
    EXPECT_EQ(cfg.Server, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(cfg.relay().direction, QStringLiteral("1"));
    EXPECT_FALSE(cfg.gateConfigured()) << "three of four keys leave the gate unconfigured";

    // Adding `CheckCode` completes the four gate keys: `ComPort`, `AddrCode`, `Direction` and
    // `CheckCode`.
    vm::IniFile(path).WriteString(QStringLiteral("default"), QStringLiteral("CheckCode"), QStringLiteral("1F"));
    readSignInConfig(path, cfg);
    EXPECT_TRUE(cfg.gateConfigured());

    site.writeConf(QStringLiteral("VMSignIn.conf"), QStringLiteral("[default]\r\nServer=\r\nComPort=2\r\n"));
    // An empty `Server` gives `NoServer` even when a `ComPort` is set.
    EXPECT_EQ(readSignInConfig(path, cfg), vm::ConfigRead::NoServer);
}

// The opening direction as site technicians edit it: 0 or 1 in any decimal
// spelling is taken; any other value opens as 1, as it always did, and is
// logged once; an empty one leaves the gate unconfigured.
TEST(SignInConfigTest, HandEditedDirection)
{
    // `value` is what is written as `Direction`, `used` is what the read must keep, and `logged`
    // says whether one log line is expected.
    const struct {
        const char *value, *used;
        bool logged;
    } cases[] = {{"00", "0", false}, {"+1", "1", false}, {"-1", "1", true},
                 {"2", "1", true},   {"right", "1", true}, {"", "", false}};
    vmtest::TestSite site;
    const QString path = signInConfigPath(site.binDir());
    for (const auto &c : cases) {
        // Created inside the loop, so each case reads the log of its own iteration.
        const vmtest::DebugLogFolder log;
        site.writeConf(QStringLiteral("VMSignIn.conf"),
                       QStringLiteral("[default]\r\nServer=db1\r\nComPort=2\r\nAddrCode=0A\r\nCheckCode=1F\r\n"
                                      "Direction=%1\r\n").arg(QString::fromUtf8(c.value)));
        SignInConfig cfg;
        ASSERT_EQ(readSignInConfig(path, cfg), vm::ConfigRead::Ready) << c.value;
        EXPECT_EQ(cfg.Direction, QString::fromUtf8(c.used)) << c.value;
        // The gate is configured exactly when `used` is non-empty, and only the empty value leaves
        // it unconfigured.
        EXPECT_EQ(cfg.gateConfigured(), *c.used != '\0') << c.value;
        // A substituted direction still reports no relay problem.
        EXPECT_EQ(cfg.relayProblem(), QString()) << c.value;
        const QString lines = log.text();
        // One newline means one log line. "-1", "2" and "right" each log once, while "00" and "+1"
        // are taken silently.
        EXPECT_EQ(lines.count(QLatin1Char('\n')), c.logged ? 1 : 0) << c.value << lines.toStdString();
        if (c.logged)
            EXPECT_TRUE(lines.contains(QStringLiteral(" - VMSignIn - LoadConfig - 配置项 Direction=%1 无法使用，已按 Direction=1 运行")
                                           .arg(QString::fromUtf8(c.value))))
                << lines.toStdString();
    }
}

struct DialogCase {
    const char *label;
    ConfigDialogInput in;
    QString message;
    // The order is `Server`, `ComPort`, `AddrCode`, `Direction`, `CheckCode`, matching the
    // comparisons below.
    SignInConfig after;   // Server and gate texts once the checks ran
};
void PrintTo(const DialogCase &c, std::ostream *os) { *os << c.label; }

class ConfigDialogCheckTest : public testing::TestWithParam<DialogCase> {};

// The config starts from "old" values. A blank host fails first and changes nothing. Once the host
// is trimmed and stored, the gate fields are cleared and then filled in order until the first
// empty one. NoAddress, for instance, keeps "2" but stores no `Direction`, even though index 0 was
// given. Without `gate`, every gate field stays empty. Direction index 0 is stored as "0" and
// index 1 as "1".
TEST_P(ConfigDialogCheckTest, ChecksInOrder)
{
    SignInConfig cfg{QStringLiteral("old"), QStringLiteral("6"), QStringLiteral("FF"), QStringLiteral("0"),
                     QStringLiteral("EE")};
    EXPECT_EQ(checkConfigDialog(GetParam().in, cfg), GetParam().message);
    const SignInConfig &want = GetParam().after;
    EXPECT_EQ(cfg.Server, want.Server);
    EXPECT_EQ(cfg.ComPort, want.ComPort);
    EXPECT_EQ(cfg.AddrCode, want.AddrCode);
    EXPECT_EQ(cfg.Direction, want.Direction);
    EXPECT_EQ(cfg.CheckCode, want.CheckCode);
}

INSTANTIATE_TEST_SUITE_P(Table, ConfigDialogCheckTest, testing::Values(
    DialogCase{"NoServer", {.host = " ", .gate = true}, "请填写服务器地址！", {"old", "6", "FF", "0", "EE"}},
    DialogCase{"NoGate", {.host = " h ", .comPort = "1", .addrCode = "0A", .directionIndex = 1, .checkCode = "1F"},
               "", {"h", "", "", "", ""}},
    DialogCase{"NoPort", {.host = "h", .gate = true, .addrCode = "0A"}, "请填写电脑串口号！", {"h", "", "", "", ""}},
    DialogCase{"NoAddress", {.host = "h", .gate = true, .comPort = "2", .directionIndex = 0}, "请填写闸机地址码！",
               {"h", "2", "", "", ""}},
    DialogCase{"NoDirection", {.host = "h", .gate = true, .comPort = "2", .addrCode = "0A", .checkCode = "1F"},
               "请选择闸机开闸方向！", {"h", "2", "0A", "", ""}},
    DialogCase{"NoCheck", {.host = "h", .gate = true, .comPort = "2", .addrCode = "0A", .directionIndex = 0},
               "请填写闸机校验码！", {"h", "2", "0A", "0", ""}},
    DialogCase{"Full", {.host = "h", .gate = true, .comPort = "2", .addrCode = "0A", .directionIndex = 1, .checkCode = "1F"},
               "", {"h", "2", "0A", "1", "1F"}}),
    [](const testing::TestParamInfo<DialogCase> &info) { return std::string(info.param.label); });

// The file holds a comment line and an unrelated `Extra` key.
TEST(SignInConfigTest, WriteKeepsOtherLines)
{
    vmtest::TestSite site;
    site.writeConf(QStringLiteral("VMSignIn.conf"), QStringLiteral("; site notes\r\n[default]\r\nExtra=1\r\n"));
    const QString path = signInConfigPath(site.binDir());
    ASSERT_TRUE(writeSignInConfig(path, {QStringLiteral("srv"), QStringLiteral("1"), QStringLiteral("0A"),
                                         QStringLiteral("0"), QStringLiteral("1F")}));
    SignInConfig back;
    EXPECT_EQ(readSignInConfig(path, back), vm::ConfigRead::Ready);
    EXPECT_EQ(back.Server, QStringLiteral("srv"));
    EXPECT_EQ(back.CheckCode, QStringLiteral("1F"));
    // The write must leave `Extra` untouched, and the reads above show the written values
    // round-trip.
    EXPECT_EQ(vm::IniFile(path).ReadString(QStringLiteral("default"), QStringLiteral("Extra")), QStringLiteral("1"));
}

} // namespace
