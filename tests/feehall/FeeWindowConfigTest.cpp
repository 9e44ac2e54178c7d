/*
 * Tests the payment window's start-up configuration: claiming a window number for one PC per day
 * in fee_windowinfo, checking the config file at start, and accepting the settings dialog. The
 * fixture connects as dm and keeps the test host so config texts can name the real server. It also
 * sets VMQ_PCID, so the window's PC identifier reads AAAA1111. claimByOtherPc plants today's claim
 * by BBBB2222 for the refusal cases.
 */
#include "FeeTestSupport.h"
#include "FeeWindowConfig.h"

#include "ConfFile.h"
#include "IniFile.h"

#include <ostream>
#include <thread>

using namespace feewindow;
using feetest::intOf;

namespace {

class FeeWindowConfigTest : public vmtest::DbTest, protected vmtest::ConfFile {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        m_dm = connect(QStringLiteral("dm"));
        m_host = m_dm->settings().server;
        // checkStart's ready case reports this value as cfg.pcId; TearDown unsets it.
        qputenv("VMQ_PCID", "AAAA1111");
    }
    void TearDown() override
    {
        qunsetenv("VMQ_PCID");
        m_dm.reset();
        vmtest::DbTest::TearDown();
    }
    int claims(int windowNum)
    {
        return intOf(db(), QStringLiteral("select count(*) from fee_windowinfo where FeeDate=CURRENT_DATE and WindowNum=:n"),
                     {{"n", windowNum}});
    }
    void claimByOtherPc(int windowNum)
    {
        db().exec(QStringLiteral("insert into fee_windowinfo set FeeDate=CURRENT_DATE, WindowNum=:n, PCMac='BBBB2222'"),
                  {{"n", windowNum}});
    }

    std::unique_ptr<vm::DbConnection> m_dm;
    QString m_host;
};

TEST_F(FeeWindowConfigTest, OnePcHoldsAWindowADay)
{
    db().exec(QStringLiteral("insert into fee_windowinfo set FeeDate=CURRENT_DATE - INTERVAL 1 DAY, WindowNum=3,"
                             " PCMac='BBBB2222'"));
    QString message = QStringLiteral("stale");
    RegisterFeeWindow(*m_dm, 3, QStringLiteral("AAAA1111"), message);
    EXPECT_TRUE(message.isEmpty()) << "yesterday's claim has lapsed";
    RegisterFeeWindow(*m_dm, 3, QStringLiteral("AAAA1111"), message);
    EXPECT_TRUE(message.isEmpty()) << "the same PC again";
    EXPECT_EQ(claims(3), 1);
    // A different PC asking for a window already claimed today is refused.
    RegisterFeeWindow(*m_dm, 3, QStringLiteral("BBBB2222"), message);
    EXPECT_EQ(message, QStringLiteral("指定的窗口号已被占用！"));
    RegisterFeeWindow(*m_dm, 3, QStringLiteral("AAAA111"), message);
    EXPECT_EQ(message, QStringLiteral("指定的窗口号已被占用！")) << "identifiers compare exactly";
    RegisterFeeWindow(*m_dm, 4, QStringLiteral("BBBB2222"), message);
    EXPECT_TRUE(message.isEmpty());
    // Refusals write nothing: window 3 still has one claim, by AAAA1111.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fee_windowinfo where FeeDate=CURRENT_DATE and"
                                         " WindowNum=3 and PCMac='AAAA1111'")),
              1);
}

TEST_F(FeeWindowConfigTest, PcsClaimingOneWindowAtOnceGetOneHolder)
{
    // Each round races six PCs for window number round, so every round starts from an unclaimed
    // number.
    for (int round = 1; round <= 5; ++round) {
        constexpr int kPcs = 6;
        QString messages[kPcs];
        bool failed[kPcs] = {};
        std::vector<std::thread> threads;
        for (int pc = 0; pc < kPcs; ++pc) {
            threads.emplace_back([&, pc] {
                // Each thread opens its own named connection; a DbError marks that PC as failed,
                // which the test forbids.
                vm::DbConnection conn(QStringLiteral("pc%1").arg(pc), vmtest::testDbSettings());
                try {
                    conn.open();
                    RegisterFeeWindow(conn, round, QStringLiteral("PC%1").arg(pc), messages[pc]);
                } catch (const vm::DbError &) {
                    failed[pc] = true;
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        int holders = 0;
        for (int pc = 0; pc < kPcs; ++pc) {
            EXPECT_FALSE(failed[pc]) << "a lost race is a refusal, not a failure";
            if (messages[pc].isEmpty())
                ++holders;
            else
                EXPECT_EQ(messages[pc], QStringLiteral("指定的窗口号已被占用！"));
        }
        // Exactly one PC ends with an empty message, and exactly one row is stored.
        EXPECT_EQ(holders, 1);
        EXPECT_EQ(claims(round), 1);
    }
}

// One start-up case; ready and message are what checkStart must return, and takenByOther plants
// another PC's claim on window 2.
struct StartCase {
    const char *name;
    const char *file;       // empty: no file; %1 is replaced by the test host
    bool takenByOther;
    bool ready;
    const char *message;
};
void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }
class FeeWindowStartTest : public FeeWindowConfigTest, public testing::WithParamInterface<StartCase> {};

TEST_P(FeeWindowStartTest, StartsOnlyWithUsableValuesAndItsClaim)
{
    const StartCase &c = GetParam();
    if (*c.file)
        write(QString::fromUtf8(c.file).arg(m_host));
    if (c.takenByOther)
        claimByOtherPc(2);
    WindowConfig cfg;
    const StartCheck check = checkStart(*m_dm, path(), cfg);
    EXPECT_EQ(check.ready, c.ready);
    EXPECT_EQ(check.message, QString::fromUtf8(c.message));
    EXPECT_EQ(m_dm->isOpen(), c.ready) << "the dialog starts from a closed connection";
    if (c.ready) {
        EXPECT_EQ(cfg.pcId, QStringLiteral("AAAA1111"));
        EXPECT_EQ(cfg.WindowNum, 2);
        EXPECT_EQ(cfg.subject, 7);
        // A ready start leaves this PC's claim as the only one on window 2.
        EXPECT_EQ(claims(2), 1);
    }
}

// When both the server and the window number are wrong, the window-number message is shown; a
// window taken by another PC fails without a message at this check.
INSTANTIATE_TEST_SUITE_P(
    Table, FeeWindowStartTest,
    testing::Values(StartCase{"NoFile", "", false, false, ""},
                    StartCase{"NoServer", "[default]\r\nWindowNum=2\r\n", false, false, "请填写服务器地址！"},
                    StartCase{"BothWrong", "[default]\r\nWindowNum=0\r\n", false, false, "请指定正确的缴费窗口号！"},
                    StartCase{"BadNumber", "[default]\r\nServer=%1\r\nWindowNum=x\r\n", false, false,
                              "请指定正确的缴费窗口号！"},
                    StartCase{"Claimed", "[default]\r\nServer=%1\r\nWindowNum=2\r\n", false, true, ""},
                    StartCase{"TakenIsNotReportedYet", "[default]\r\nServer=%1\r\nWindowNum=2\r\n", true, false, ""}),
    [](const testing::TestParamInfo<StartCase> &i) { return std::string(i.param.name); });

TEST_F(FeeWindowConfigTest, UnreachableServerOpensTheDialog)
{
    write(QStringLiteral("[default]\r\nServer=%1\r\nWindowNum=2\r\n").arg(m_host));
    // An unreachable server gives no message: the check is not ready, and cfg keeps the file's
    // values.
    m_dm->settings().port = 1;
    WindowConfig cfg;
    const StartCheck check = checkStart(*m_dm, path(), cfg);
    EXPECT_FALSE(check.ready);
    EXPECT_TRUE(check.message.isEmpty());
    EXPECT_EQ(cfg.WindowNum, 2) << "the dialog opens filled";
}

// in holds the dialog's fields, with HOST in its host replaced by the test host before the call.
struct DialogCase {
    const char *name;
    ConfigDialogInput in;
    bool otherPcHolds;
    bool unreachable;
    const char *message;
    bool warningIcon;
};
void PrintTo(const DialogCase &c, std::ostream *os) { *os << c.name; }
class FeeWindowDialogTest : public FeeWindowConfigTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(FeeWindowDialogTest, FirstFailureKeepsTheDialogOpen)
{
    const DialogCase &c = GetParam();
    if (c.otherPcHolds)
        claimByOtherPc(2);
    if (c.unreachable)
        m_dm->settings().port = 1;
    ConfigDialogInput in = c.in;
    in.host.replace(QStringLiteral("HOST"), m_host);
    WindowConfig cfg;
    cfg.pcId = QStringLiteral("AAAA1111");
    const vm::ConfigAccept r = acceptConfigDialog(in, *m_dm, path(), cfg);
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_EQ(r.warningIcon, c.warningIcon);
    // No failing case writes the file.
    EXPECT_FALSE(QFile::exists(path()));
    if (c.otherPcHolds)
        EXPECT_FALSE(m_dm->isOpen());
}

// A blank host, a window number of 0.9, another PC's claim and an unreachable server each fail;
// only the unreachable server is shown without a warning icon.
INSTANTIATE_TEST_SUITE_P(
    Table, FeeWindowDialogTest,
    testing::Values(DialogCase{"NoHost", {" ", "2", true, true, true}, false, false, "请填写服务器地址！", true},
                    DialogCase{"NoWindow", {"HOST", "0.9", true, true, true}, false, false,
                               "请填写缴费窗口号(必须大于0)！", true},
                    DialogCase{"Taken", {"HOST", "2", true, true, true}, true, false, "指定的窗口号已被占用！", true},
                    DialogCase{"NoServer", {"HOST", "2", true, true, true}, false, true,
                               "服务器连接失败，请确认服务器地址是否正确！", false}),
    [](const testing::TestParamInfo<DialogCase> &i) { return std::string(i.param.name); });

TEST_F(FeeWindowConfigTest, AcceptedDialogClaimsAndWritesEveryKey)
{
    WindowConfig cfg;
    cfg.pcId = QStringLiteral("AAAA1111");
    // The window field 5.8 is stored as 5, while 0.9 becomes 0 and is refused.
    const vm::ConfigAccept r = acceptConfigDialog({m_host, "5.8", true, false, true}, *m_dm, path(), cfg);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(claims(5), 1);
    WindowConfig back;
    ASSERT_TRUE(readWindowConfig(path(), back));
    EXPECT_EQ(back.Server, m_host);
    EXPECT_EQ(back.WindowNum, 5);
    EXPECT_EQ(back.subject, 5);
}

} // namespace
