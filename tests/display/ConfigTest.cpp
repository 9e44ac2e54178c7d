/*
 * Tests reading the display settings file and accepting the settings dialog. The fixture mixes in
 * vmtest::ConfFile, whose path() names the file and whose write() replaces its text.
 * readDisplayConfig fills a DisplayConfig and reports Missing, Ready or Incomplete.
 * acceptConfigDialog returns an empty string once every field is given, and writeDisplayConfig and
 * a second read then close the round trip.
 */
#include "DisplayConfig.h"

#include "ConfFile.h"
#include "DebugLogFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace display;

namespace {

// The screen size passed to every read; W=0 is expected to come out as 1024 and a missing H as
// 768.
const QSize kScreen(1024, 768);

class ConfigTest : public testing::Test, protected vmtest::ConfFile {};

TEST_F(ConfigTest, FileReadWithItsDefaults)
{
    DisplayConfig cfg;
    // Before the first write() there is no file: the result is Missing and cfg keeps its 5104
    // port.
    EXPECT_EQ(readDisplayConfig(path(), kScreen, cfg), ConfigReadResult::Missing);
    EXPECT_EQ(cfg.Port, 5104);

    // Port=x is no number, so 5104 stays; W=0 takes the screen width and L=0 is expected to become
    // 10.
    write(QStringLiteral("[default]\r\nServer=db1\r\nTestB=1\r\nTestC=1\r\nW=0\r\nL=0\r\nPort=x\r\n"));
    EXPECT_EQ(readDisplayConfig(path(), kScreen, cfg), ConfigReadResult::Ready);
    EXPECT_EQ(cfg.Server, QStringLiteral("db1"));
    EXPECT_EQ(cfg.Port, 5104);
    EXPECT_EQ(cfg.W, 1024);
    EXPECT_EQ(cfg.H, 768);
    EXPECT_EQ(cfg.L, 10);
    EXPECT_EQ(cfg.ShowTop, 1);
    EXPECT_EQ(cfg.SubjectList(), QStringLiteral("0,2,4"));
    EXPECT_EQ(cfg.subjectsLabel(), QStringLiteral("科目二,安全文明考试"));

    // The same cfg is read again: Port=0 is expected to give 5104 as well, and TestA=0 leaves no
    // subject, so the result is Incomplete.
    write(QStringLiteral("[default]\r\nServer=db1\r\nTestA=0\r\nPort=0\r\n"));
    EXPECT_EQ(readDisplayConfig(path(), kScreen, cfg), ConfigReadResult::Incomplete) << "no subject chosen";
    EXPECT_EQ(cfg.Port, 5104) << "a file that names no port";
}

// The subject switches as site technicians edit them, through the shared rule:
// a value other than 0 or 1 is logged and shows no subject unless it is no
// number at all, which is the missing key's 0.
TEST_F(ConfigTest, HandEditedSubjectSwitches)
{
    const vmtest::DebugLogFolder log;
    // TestA=01 counts as 1 and TestC=" 1 " is trimmed to 1. TestB=yes is no number, so it is the
    // unlogged 0. TestB1=2 is the value that gets logged.
    write(QStringLiteral("[default]\r\nServer=db1\r\nTestA=01\r\nTestB=yes\r\nTestB1=2\r\nTestC= 1 \r\n"));
    DisplayConfig cfg;
    EXPECT_EQ(readDisplayConfig(path(), kScreen, cfg), ConfigReadResult::Ready);
    EXPECT_EQ(cfg.SubjectList(), QStringLiteral("0,1,4"));
    const QString lines = log.text();
    EXPECT_EQ(lines.count(QLatin1Char('\n')), 2) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(" - VMDisplay - LoadConfig - 配置项 TestB1=2 无法使用，已按 TestB1=0 运行")));

    // Neither -1 nor 0x1 counts as 1, so no subject is chosen.
    write(QStringLiteral("[default]\r\nServer=db1\r\nTestA=-1\r\nTestB=0x1\r\n"));
    EXPECT_EQ(readDisplayConfig(path(), kScreen, cfg), ConfigReadResult::Incomplete) << "no usable subject";
}

// The name becomes the test name through the lambda at the end of the instantiation; message is
// the text acceptConfigDialog is expected to return.
struct DialogCase {
    const char *name;
    ConfigDialogInput in;
    const char *message;
};
class ConfigDialogTest : public ConfigTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(ConfigDialogTest, FirstMissingFieldIsReported)
{
    DisplayConfig cfg;
    EXPECT_EQ(acceptConfigDialog(GetParam().in, kScreen, cfg), QString::fromUtf8(GetParam().message));
}

// Only the sub3 switch is set here; the other dialog fields keep the defaults of
// ConfigDialogInput.
ConfigDialogInput input(const char *host, bool sub, bool custom, const char *w, const char *h)
{
    ConfigDialogInput in;
    in.host = QString::fromUtf8(host);
    in.sub3 = sub;
    in.customWindow = custom;
    in.width = QString::fromUtf8(w);
    in.height = QString::fromUtf8(h);
    return in;
}

// Each case fills in what the one before it lacked, so the message shows which field is checked
// next. A host of one blank counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigDialogTest,
    testing::Values(DialogCase{"Host", input(" ", false, true, "", ""), "请填写服务器地址！"},
                    DialogCase{"Subject", input("db1", false, true, "", ""), "请选择考试科目！"},
                    DialogCase{"Width", input("db1", true, true, "", ""), "请填写屏幕宽度"},
                    DialogCase{"Height", input("db1", true, true, "1280", ""), "请填写屏幕高度"}),
    [](const testing::TestParamInfo<DialogCase> &i) { return std::string(i.param.name); });

// The dialog has no port field: the port the file holds stays.
TEST_F(ConfigTest, AcceptedDialogKeepsThePortAndWritesEveryKey)
{
    // Other is a key DisplayConfig does not hold; the last check shows it survives
    // writeDisplayConfig.
    write(QStringLiteral("[default]\r\nPort=3306\r\nOther=kept\r\n"));
    DisplayConfig cfg;
    EXPECT_EQ(readDisplayConfig(path(), kScreen, cfg), ConfigReadResult::Incomplete);
    // A custom window of 0 by 0 is expected to be read back as 800 by 600, not as the 1024 by 768
    // screen; sub3 gives the subject list "0,3".
    ConfigDialogInput in = input("db1", true, true, "0", "0");
    in.showTop = false;
    EXPECT_EQ(acceptConfigDialog(in, kScreen, cfg), QString());
    EXPECT_EQ(cfg.Port, 3306);
    ASSERT_TRUE(writeDisplayConfig(path(), cfg));
    DisplayConfig back;
    EXPECT_EQ(readDisplayConfig(path(), kScreen, back), ConfigReadResult::Ready);
    EXPECT_EQ(back.Port, 3306);
    EXPECT_EQ(back.W, 800);
    EXPECT_EQ(back.H, 600);
    EXPECT_EQ(back.L, 10);
    EXPECT_EQ(back.S, 20);
    EXPECT_EQ(back.ShowTop, 0);
    EXPECT_EQ(back.SubjectList(), QStringLiteral("0,3"));
    QFile f(path());
    f.open(QIODevice::ReadOnly);
    EXPECT_TRUE(f.readAll().contains("Other=kept"));
}

} // namespace
