/*
 * Checks reading the status board's conf file and accepting its settings dialog against a 1024 by
 * 768 screen. The conf file comes from ConfFile, and the fixture's connection takes the accepted
 * host. Reads report Missing, NoServer or Ready; the dialog returns the message for its first
 * missing field, or an empty string once it has written the file.
 */
#include "StatusConfig.h"

#include "ConfFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

using namespace status;

namespace {

// The screen size the read and the dialog fall back to.
const QSize kScreen(1024, 768);

class StatusConfigTest : public testing::Test, protected vmtest::ConfFile {
protected:
    vm::DbConnection m_dm{QStringLiteral("dm")};
};

TEST_F(StatusConfigTest, FileReadWithItsDefaults)
{
    StatusConfig cfg;
    EXPECT_EQ(readStatusConfig(path(), kScreen, cfg), vm::ConfigRead::Missing);
    write(QStringLiteral("[default]\r\nServer=db1\r\nH=0\r\nW=640\r\n"));
    EXPECT_EQ(readStatusConfig(path(), kScreen, cfg), vm::ConfigRead::Ready);
    EXPECT_EQ(cfg.Server, QStringLiteral("db1"));
    // With H=0 both sides come out as the screen size, the written W=640 included.
    EXPECT_EQ(cfg.W, 1024);
    EXPECT_EQ(cfg.H, 768);
    // S not in the file reads as 0.
    EXPECT_EQ(cfg.S, 0);
    write(QStringLiteral("[default]\r\nS=12\r\n"));
    // A file without Server reads as NoServer.
    EXPECT_EQ(readStatusConfig(path(), kScreen, cfg), vm::ConfigRead::NoServer);
}

struct DialogCase {
    const char *name;
    ConfigDialogInput in;
    const char *message;
};
void PrintTo(const DialogCase &c, std::ostream *os) { *os << c.name; }
class StatusDialogTest : public StatusConfigTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(StatusDialogTest, FirstMissingFieldIsReported)
{
    StatusConfig cfg;
    EXPECT_EQ(acceptConfigDialog(GetParam().in, kScreen, path(), cfg, m_dm), QString::fromUtf8(GetParam().message));
    // A refused dialog writes no file.
    EXPECT_FALSE(QFile::exists(path()));
}

INSTANTIATE_TEST_SUITE_P(Table, StatusDialogTest,
                         testing::Values(DialogCase{"Host", {" ", true, "", "", ""}, "请填写服务器地址！"},
                                         DialogCase{"Width", {"db1", true, "", "", ""}, "请填写屏幕宽度"},
                                         DialogCase{"Height", {"db1", true, "640", "", ""}, "请填写屏幕高度"}),
                         [](const testing::TestParamInfo<DialogCase> &i) { return std::string(i.param.name); });

struct AcceptCase {
    const char *name;
    ConfigDialogInput in;
    int W, H, S;
};
void PrintTo(const AcceptCase &c, std::ostream *os) { *os << c.name; }
class StatusAcceptTest : public StatusConfigTest, public testing::WithParamInterface<AcceptCase> {};

TEST_P(StatusAcceptTest, AcceptedDialogWritesEveryKey)
{
    const AcceptCase &c = GetParam();
    StatusConfig cfg;
    EXPECT_EQ(acceptConfigDialog(c.in, kScreen, path(), cfg, m_dm), QString());
    EXPECT_EQ(m_dm.settings().server, QStringLiteral("db1"));
    StatusConfig back;
    EXPECT_EQ(readStatusConfig(path(), kScreen, back), vm::ConfigRead::Ready);
    EXPECT_EQ(back.Server, QStringLiteral("db1"));
    EXPECT_EQ(back.W, c.W);
    EXPECT_EQ(back.H, c.H);
    EXPECT_EQ(back.S, c.S);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusAcceptTest,
                         testing::Values(AcceptCase{"Screen", {"db1", false, "640", "480", "9"}, 1024, 768, 0},
                                         AcceptCase{"ZeroDefaults", {"db1", true, "0", "0", ""}, 800, 600, 20},
                                         AcceptCase{"Custom", {" db1 ", true, "640", "480", "16"}, 640, 480, 16},
                                         // Beyond the screen or too small to see: the dialog's own defaults.
                                         AcceptCase{"Huge", {"db1", true, "100000", "100000", "100000"}, 800, 600, 20},
                                         AcceptCase{"Specks", {"db1", true, "5", "3", "1"}, 800, 600, 20},
                                         AcceptCase{"ScreenSized", {"db1", true, "1024", "768", "768"}, 1024, 768, 768}),
                         [](const testing::TestParamInfo<AcceptCase> &i) { return std::string(i.param.name); });

} // namespace
