#include "SignInConfig.h"

#include "IniFile.h"
#include "TestSite.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace signin;

namespace {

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

    vm::IniFile(path).WriteString(QStringLiteral("default"), QStringLiteral("CheckCode"), QStringLiteral("1F"));
    readSignInConfig(path, cfg);
    EXPECT_TRUE(cfg.gateConfigured());

    site.writeConf(QStringLiteral("VMSignIn.conf"), QStringLiteral("[default]\r\nServer=\r\nComPort=2\r\n"));
    EXPECT_EQ(readSignInConfig(path, cfg), vm::ConfigRead::NoServer);
}

struct DialogCase {
    const char *label;
    ConfigDialogInput in;
    QString message;
    SignInConfig after;   // Server and gate texts once the checks ran
};
void PrintTo(const DialogCase &c, std::ostream *os) { *os << c.label; }

class ConfigDialogCheckTest : public testing::TestWithParam<DialogCase> {};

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
    EXPECT_EQ(vm::IniFile(path).ReadString(QStringLiteral("default"), QStringLiteral("Extra")), QStringLiteral("1"));
}

} // namespace
