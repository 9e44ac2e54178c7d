/*
 * Tests the desk's login flow against a test database: blank-field checks, credential matching,
 * the shared config file rewritten after a good login, the password-pattern rule and the password
 * change. The fixture sets up the database, inserts one active and one retired user, and only then
 * builds a LoginFlow on its own connection and on the test site's shared config path, so every
 * test starts from the same rows and file. Table-driven cases give each input with the expected ok
 * flag, message and field to focus; the TEST_F cases then check side effects on the config file
 * and the user table.
 */
#include "IniFile.h"
#include "LoginFlow.h"
#include "SitePaths.h"
#include "TestDb.h"
#include "TestSite.h"

#include <gtest/gtest.h>

namespace {
using desk::LoginField;
using desk::LoginFlow;

// The one message for every credential failure in the table: unknown user, wrong, differently
// cased or blank-padded password, retired account and quote-laden input all expect it, so no
// case's refusal differs by which part was wrong.
const QString kWrong = QStringLiteral("用户名或密码错误，请重新输入！");

class LoginFlowTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        // op1 is the active account most cases use; gone has InUse=0, so with its right password
        // it still tests that a retired account is refused at login and not found for a password
        // change.
        db().exec(QStringLiteral("insert into `user` set UserName='op1', Password='Pass1x', TrueName='王五', InUse=1;"
                                 "insert into `user` set UserName='gone', Password='gone12', TrueName='赵六', InUse=0"));
        m_conn = connect();
        // Built after the inserts above, so the flow starts with both users in place.
        m_flow = std::make_unique<LoginFlow>(*m_conn, configPath());
    }
    // Derived from the site's bin directory on each call, so the flow and the checks in
    // FailedLoginLeavesTheFileAlone read the same file.
    QString configPath() const { return vm::sharedConfigPath(m_site.binDir()); }

    vmtest::TestSite m_site;
    std::unique_ptr<vm::DbConnection> m_conn;
    std::unique_ptr<LoginFlow> m_flow;
};

// One login case: label names the test, and ok, message and focus are the expected outcome; focus
// is the field the screen should return to, None on success and on a server that does not answer.
struct LoginCase {
    const char *label;
    QString server, user, password;
    bool ok;
    QString message;
    LoginField focus;
};

class LoginOutcomeTest : public LoginFlowTest, public testing::WithParamInterface<LoginCase> {};

TEST_P(LoginOutcomeTest, Outcome)
{
    const LoginCase &c = GetParam();
    const desk::LoginOutcome o = m_flow->login(c.server, c.user, c.password);
    EXPECT_EQ(o.ok, c.ok);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(o.focus, c.focus);
    // A refused login must leave the operator's id empty, so a failure never leaves a user logged
    // in.
    if (!c.ok)
        EXPECT_TRUE(o.op.CurUserID.isEmpty());
}

// Blank cases use only spaces, so fields are trimmed before the emptiness check, yet trailingblank
// shows the password itself is compared untrimmed. case shows the compare is case-sensitive, and
// quotes shows quote characters are matched as plain text. seed logs in with an account SetUp
// never inserts, so it relies on a row the test database already holds. badserver uses another
// loopback address where the test expects no database to answer, and gives the connection message
// with no field to focus.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginOutcomeTest,
    testing::Values(
        LoginCase{"good", QStringLiteral("127.0.0.1"), QStringLiteral("op1"), QStringLiteral("Pass1x"), true, {},
                  LoginField::None},
        LoginCase{"seed", QStringLiteral("127.0.0.1"), QStringLiteral("Admin"), QStringLiteral("admin"), true, {},
                  LoginField::None},
        LoginCase{"unknown", QStringLiteral("127.0.0.1"), QStringLiteral("nobody"), QStringLiteral("Pass1x"), false,
                  kWrong, LoginField::User},
        LoginCase{"wrongpw", QStringLiteral("127.0.0.1"), QStringLiteral("op1"), QStringLiteral("Pass1y"), false, kWrong,
                  LoginField::User},
        LoginCase{"case", QStringLiteral("127.0.0.1"), QStringLiteral("op1"), QStringLiteral("PASS1X"), false, kWrong,
                  LoginField::User},
        LoginCase{"trailingblank", QStringLiteral("127.0.0.1"), QStringLiteral("op1"), QStringLiteral("Pass1x "), false,
                  kWrong, LoginField::User},
        LoginCase{"retired", QStringLiteral("127.0.0.1"), QStringLiteral("gone"), QStringLiteral("gone12"), false,
                  kWrong, LoginField::User},
        LoginCase{"quotes", QStringLiteral("127.0.0.1"), QStringLiteral("op1' or '1'='1"), QStringLiteral("x\\' or 1=1 -- "),
                  false, kWrong, LoginField::User},
        LoginCase{"noserver", QStringLiteral("  "), QStringLiteral("op1"), QStringLiteral("Pass1x"), false,
                  QStringLiteral("服务器地址不能为空，请重新输入！"), LoginField::Server},
        LoginCase{"nouser", QStringLiteral("127.0.0.1"), QStringLiteral(" "), QStringLiteral("Pass1x"), false,
                  QStringLiteral("用户名不能为空，请重新输入！"), LoginField::User},
        LoginCase{"nopassword", QStringLiteral("127.0.0.1"), QStringLiteral("op1"), QStringLiteral("   "), false,
                  QStringLiteral("密码不能为空，请重新输入！"), LoginField::Password},
        LoginCase{"badserver", QStringLiteral("127.0.0.254"), QStringLiteral("op1"), QStringLiteral("Pass1x"), false,
                  QStringLiteral("服务器连接失败，请确认服务器地址是否正确！"), LoginField::None}),
    [](const auto &info) { return std::string(info.param.label); });

// Uses a second TestSite whose config already names another server and user plus an unrelated key;
// remembered() reports the file's values before any login.
TEST_F(LoginFlowTest, GoodLoginSetsOperatorAndRemembersServerAndUser)
{
    vmtest::TestSite site;
    // CRLF endings and the Extra key check that the rewrite keeps lines the flow does not own:
    // after login Server and User change, Port is kept and Extra survives.
    site.writeConf(QStringLiteral("VMQueue.conf"),
                   QStringLiteral("[default]\r\nServer=10.0.0.9\r\nPort=%1\r\nUser=old\r\nExtra=keep\r\n")
                       .arg(vmtest::testDbPort()));
    LoginFlow flow(*m_conn, vm::sharedConfigPath(site.binDir()));
    EXPECT_EQ(flow.remembered().server, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(flow.remembered().user, QStringLiteral("old"));

    const desk::LoginOutcome o = flow.login(QStringLiteral("127.0.0.1"), QStringLiteral("op1"), QStringLiteral("Pass1x"));
    ASSERT_TRUE(o.ok) << o.message.toStdString();
    EXPECT_EQ(o.op.CurUserName, QStringLiteral("op1"));
    EXPECT_EQ(o.op.CurTrueName, QStringLiteral("王五"));
    // Compared with the database rather than a fixed number because the id is assigned on insert.
    EXPECT_EQ(o.op.CurUserID,
              db().scalar(QStringLiteral("select id from `user` where UserName='op1'")).toString());

    const vm::IniFile ini(vm::sharedConfigPath(site.binDir()));
    EXPECT_EQ(ini.ReadString(QStringLiteral("default"), QStringLiteral("Server")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("default"), QStringLiteral("User")), QStringLiteral("op1"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("default"), QStringLiteral("Port"), 0), vmtest::testDbPort());
    EXPECT_EQ(ini.ReadString(QStringLiteral("default"), QStringLiteral("Extra")), QStringLiteral("keep"));
}

// A wrong password must not rewrite the remembered user; whatever value was there before is the
// one expected after.
TEST_F(LoginFlowTest, FailedLoginLeavesTheFileAlone)
{
    const QString before = vm::IniFile(configPath()).ReadString(QStringLiteral("default"), QStringLiteral("User"));
    m_flow->login(QStringLiteral("127.0.0.1"), QStringLiteral("op1"), QStringLiteral("bad"));
    EXPECT_EQ(vm::IniFile(configPath()).ReadString(QStringLiteral("default"), QStringLiteral("User")), before);
}

// An empty message means the password passes the pattern rule.
struct PatternCase {
    QString password;
    QString message;
};

class PasswordPatternTest : public testing::TestWithParam<PatternCase> {};

TEST_P(PasswordPatternTest, Rule)
{
    EXPECT_EQ(LoginFlow::CheckPasswordPattern(GetParam().password), GetParam().message);
}

const QString kDigits = QStringLiteral("请不要使用连续数字做密码！");
const QString kLetters = QStringLiteral("请不要使用连续字母做密码！");
const QString kSame = QStringLiteral("请不要使用相同字符做密码！");

// Digit runs may wrap past 9 to 0 (789012, 901234) and 432101 turns back at 0 and is still
// refused, while descending digits (654321) are caught. Letter runs are caught whatever the case
// (aBcDeF) but only ascending: fedcba passes. Steps of two (135790) and mixed letters and digits
// (abc123) pass.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordPatternTest,
    testing::Values(PatternCase{QStringLiteral("123456"), kDigits}, PatternCase{QStringLiteral("654321"), kDigits},
                    PatternCase{QStringLiteral("789012"), kDigits}, PatternCase{QStringLiteral("432101"), kDigits},
                    PatternCase{QStringLiteral("901234"), kDigits}, PatternCase{QStringLiteral("abcdef"), kLetters},
                    PatternCase{QStringLiteral("KLMNOP"), kLetters}, PatternCase{QStringLiteral("aBcDeF"), kLetters},
                    PatternCase{QStringLiteral("aaaaaa"), kSame}, PatternCase{QStringLiteral("777777"), kSame},
                    PatternCase{QStringLiteral("zzzzzz"), kSame}, PatternCase{QStringLiteral("fedcba"), QString()},
                    PatternCase{QStringLiteral("135790"), QString()}, PatternCase{QStringLiteral("abc123"), QString()}),
    [](const auto &info) { return info.param.password.toStdString(); });

struct ChangeCase {
    const char *label;
    QString user, oldPassword, newPassword, again;
    QString message;
    LoginField focus;
};

class PasswordChangeTest : public LoginFlowTest, public testing::WithParamInterface<ChangeCase> {};

// Every refusal is also checked in the database: op1's stored password must still be Pass1x.
TEST_P(PasswordChangeTest, RefusedAndNothingChanges)
{
    const ChangeCase &c = GetParam();
    const desk::PasswordOutcome o = m_flow->changePassword(c.user, c.oldPassword, c.newPassword, c.again);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(o.focus, c.focus);
    EXPECT_EQ(db().scalar(QStringLiteral("select Password from `user` where UserName='op1'")).toString(),
              QStringLiteral("Pass1x"));
}

// Five characters are too short and thirteen too long, so new passwords run six to twelve. The
// pattern rule applies to new passwords, and the repeat is compared case-sensitively (New123
// against new123). A user name with a character outside GBK and a retired account are both
// reported as unknown users; oldcase shows the old password is compared case-sensitively.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordChangeTest,
    testing::Values(
        ChangeCase{"short", QStringLiteral("op1"), QStringLiteral("Pass1x"), QStringLiteral("ab12c"),
                   QStringLiteral("ab12c"), QStringLiteral("新密码长度不少于六个字符！"), LoginField::PanelNewPassword},
        ChangeCase{"long", QStringLiteral("op1"), QStringLiteral("Pass1x"), QStringLiteral("ab12cd34ef567"),
                   QStringLiteral("ab12cd34ef567"), QStringLiteral("新密码长度不大于十二个字符！"),
                   LoginField::PanelNewPassword},
        ChangeCase{"pattern", QStringLiteral("op1"), QStringLiteral("Pass1x"), QStringLiteral("234567"),
                   QStringLiteral("234567"), kDigits, LoginField::PanelNewPassword},
        ChangeCase{"mismatch", QStringLiteral("op1"), QStringLiteral("Pass1x"), QStringLiteral("New123"),
                   QStringLiteral("new123"), QStringLiteral("两次输入的新密码不一致，请核实！"),
                   LoginField::PanelNewPassword},
        ChangeCase{"nouser", QStringLiteral("nobody"), QStringLiteral("Pass1x"), QStringLiteral("New123"),
                   QStringLiteral("New123"), QStringLiteral("该用户不存在，请核实！"), LoginField::PanelUser},
        ChangeCase{"outsideGbk", QStringLiteral("op1😀"), QStringLiteral("Pass1x"), QStringLiteral("New123"),
                   QStringLiteral("New123"), QStringLiteral("该用户不存在，请核实！"), LoginField::PanelUser},
        ChangeCase{"retired", QStringLiteral("gone"), QStringLiteral("gone12"), QStringLiteral("New123"),
                   QStringLiteral("New123"), QStringLiteral("该用户不存在，请核实！"), LoginField::PanelUser},
        ChangeCase{"oldcase", QStringLiteral("op1"), QStringLiteral("pass1x"), QStringLiteral("New123"),
                   QStringLiteral("New123"), QStringLiteral("原始密码有误，请核实！"), LoginField::PanelOldPassword}),
    [](const auto &info) { return std::string(info.param.label); });

// Blanks around the user name and old password are accepted here, unlike the login table's
// trailingblank case; on success focus goes to the login password, and only the new password then
// logs in.
TEST_F(LoginFlowTest, PasswordChangeThenLoginWithTheNewOne)
{
    const desk::PasswordOutcome o =
        m_flow->changePassword(QStringLiteral(" op1 "), QStringLiteral("Pass1x "), QStringLiteral("New123"),
                               QStringLiteral("New123"));
    ASSERT_TRUE(o.ok) << o.message.toStdString();
    EXPECT_EQ(o.message, QStringLiteral("密码修改成功，请使用新密码登录！"));
    EXPECT_EQ(o.focus, LoginField::Password);
    EXPECT_FALSE(m_flow->login(QStringLiteral("127.0.0.1"), QStringLiteral("op1"), QStringLiteral("Pass1x")).ok);
    EXPECT_TRUE(m_flow->login(QStringLiteral("127.0.0.1"), QStringLiteral("op1"), QStringLiteral("New123")).ok);
}

} // namespace
