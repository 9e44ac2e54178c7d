/*
 * Checks how the board's conf file is read and how the settings dialog is accepted.
 * readFeeDisplayConfig fills a FeeDisplayConfig from CRLF key lines under [default] and returns
 * Missing, Ready or NoServer. acceptConfigDialog checks the dialog's text fields in order and
 * returns the first warning, or an empty string once it has saved the file and set the data
 * module's server. Each test gets a conf path from vmtest::ConfFile and a DbConnection named dm.
 */
#include "FeeDisplayConfig.h"
#include "FeeTestSupport.h"

#include "ConfFile.h"

#include <ostream>

using namespace feedisplay;

namespace {

// The screen size passed to both functions. A W or H of 0 in the file resolves to these 1024 by
// 768.
const QSize kScreen(1024, 768);

class FeeDisplayConfigTest : public testing::Test, protected vmtest::ConfFile {
protected:
    vm::DbConnection m_dm{QStringLiteral("dm")};
};

TEST_F(FeeDisplayConfigTest, FileReadWithItsDefaults)
{
    FeeDisplayConfig cfg;
    EXPECT_EQ(readFeeDisplayConfig(path(), kScreen, cfg), vm::ConfigRead::Missing);
    // H=500 is written, yet it comes back as 768, because a zero W makes the board take the whole
    // screen. L=0 comes back as its default of 10.
    write(QStringLiteral("[default]\r\nServer=db1\r\nW=0\r\nH=500\r\nL=0\r\n"));
    EXPECT_EQ(readFeeDisplayConfig(path(), kScreen, cfg), vm::ConfigRead::Ready);
    EXPECT_EQ(cfg.Server, QStringLiteral("db1"));
    // Keys left out of the file take their defaults: CallTimes 2, S 0, ShowPageNum 2 and
    // isCallSortNo false.
    EXPECT_EQ(cfg.CallTimes, 2);
    EXPECT_EQ(cfg.W, 1024);
    EXPECT_EQ(cfg.H, 768) << "W or H 0 takes the whole screen";
    EXPECT_EQ(cfg.L, 10);
    EXPECT_EQ(cfg.S, 0);
    EXPECT_EQ(cfg.ShowPageNum, 2);
    EXPECT_FALSE(cfg.isCallSortNo);
    write(QStringLiteral("[default]\r\nCallTimes=3\r\n"));
    FeeDisplayConfig empty;
    // Without a Server key the read reports NoServer, but the keys that are present are still
    // filled in.
    EXPECT_EQ(readFeeDisplayConfig(path(), kScreen, empty), vm::ConfigRead::NoServer);
    EXPECT_EQ(empty.CallTimes, 3) << "the dialog opens with it filled";
}

// One table row: a name for test output, the dialog's field texts, and the warning those texts are
// expected to raise.
struct DialogCase {
    const char *name;
    ConfigDialogInput in;
    const char *message;
};
// Lets gtest print the row's name instead of the struct's raw bytes.
void PrintTo(const DialogCase &c, std::ostream *os) { *os << c.name; }
class FeeDisplayDialogTest : public FeeDisplayConfigTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(FeeDisplayDialogTest, FirstMissingFieldIsReported)
{
    FeeDisplayConfig cfg;
    // A rejected dialog returns its warning and writes no file. cfg's CallTimes stays at the
    // default-constructed 0.
    EXPECT_EQ(acceptConfigDialog(GetParam().in, kScreen, path(), cfg, m_dm), QString::fromUtf8(GetParam().message));
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(cfg.CallTimes, 0);
}

// Each row fills the fields before its target and leaves the target blank or whitespace, so the
// rows prove the check order. A CallTimes of "0" fails like an empty one even when every later
// field is set.
INSTANTIATE_TEST_SUITE_P(
    Table, FeeDisplayDialogTest,
    testing::Values(DialogCase{"Host", {" ", "", "", "", "", "", ""}, "请填写服务器地址！"},
                    DialogCase{"CallTimesEmpty", {"db1", "", "", "", "", "", ""}, "请填写呼叫次数！"},
                    DialogCase{"CallTimesZero", {"db1", "0", "1", "1", "1", "1", ""}, "请填写呼叫次数！"},
                    DialogCase{"Width", {"db1", "2", "", "", "", "", ""}, "请填写屏幕宽度！"},
                    DialogCase{"Height", {"db1", "2", "800", "", "", "", ""}, "请填写屏幕高度！"},
                    DialogCase{"Lines", {"db1", "2", "800", "600", " ", "", ""}, "请填写显示行数！"},
                    DialogCase{"FontSize", {"db1", "2", "800", "600", "10", "", ""}, "请填写字体大小！"}),
    [](const testing::TestParamInfo<DialogCase> &i) { return std::string(i.param.name); });

// The whole round trip: " db9 " is trimmed both for the data module and for the file. Reading back
// gives W and H 0 as 800 by 600, L 0 as 10 and S 0 as 20. The true flag comes back in
// isCallSortNo.
TEST_F(FeeDisplayConfigTest, AcceptedDialogWritesEveryKeyWithItsZeroDefaults)
{
    FeeDisplayConfig cfg;
    EXPECT_EQ(acceptConfigDialog({" db9 ", "3", "0", "0", "0", "0", "", true}, kScreen, path(), cfg, m_dm), QString());
    EXPECT_EQ(m_dm.settings().server, QStringLiteral("db9"));
    FeeDisplayConfig back;
    EXPECT_EQ(readFeeDisplayConfig(path(), kScreen, back), vm::ConfigRead::Ready);
    EXPECT_EQ(back.Server, QStringLiteral("db9"));
    EXPECT_EQ(back.CallTimes, 3);
    EXPECT_EQ(back.W, 800);
    EXPECT_EQ(back.H, 600);
    EXPECT_EQ(back.L, 10);
    EXPECT_EQ(back.S, 20);
    EXPECT_EQ(back.ShowPageNum, 0);
    EXPECT_TRUE(back.isCallSortNo);
}

} // namespace
