/*
 * Runs the login dialog's checks and database work. login() checks the three fields, points the
 * shared connection at the typed server, and looks for an in-use `user` row whose password matches
 * exactly; on success it writes server and user back to the shared ini file that remembered()
 * reads. changePassword() applies the length and pattern rules, then checks the old password
 * against the stored one before updating, on the server the connection already holds. Both return
 * message, caption and field to focus instead of showing anything, and both turn a DbError into a
 * logged failure.
 */
#include "LoginFlow.h"

#include "Gbk.h"
#include "IniFile.h"

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitLogin");
const QString kSection = QStringLiteral("default");
const QString kLoginCaption = QStringLiteral("用户登录");

// Rows found here are only candidates; login() keeps the first whose Password equals the typed
// text character for character.
const QString kSelectUser = QStringLiteral(
    "select * from `user` where UserName=:UserName and Password=:Password and InUse=\"1\"");
const QString kSelectForChange = QStringLiteral(
    "select UserName, password from `user` where UserName = :aName  and InUse = 1");
const QString kUpdatePassword = QStringLiteral("update user set Password = :Password where UserName = :aName");

// CheckPasswordPattern looks for the password as a substring of these runs. The digit run goes
// down and then up through 0, so "654321" and "123456" are both caught; the letter run only goes
// up and is matched against the upper-cased password.
const QString kDigitRun = QStringLiteral("0987654321012345678901234567890");
const QString kLetterRun = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
} // namespace

LoginFlow::LoginFlow(vm::DbConnection &conn, QString sharedConfigPath)
    : m_conn(conn)
    , m_configPath(std::move(sharedConfigPath))
{
}

LoginFlow::Remembered LoginFlow::remembered() const
{
    const vm::IniFile ini(m_configPath);
    return {ini.ReadString(kSection, QStringLiteral("Server"), QStringLiteral("127.0.0.1")),
            ini.ReadString(kSection, QStringLiteral("User"))};
}

LoginOutcome LoginFlow::login(const QString &server, const QString &user, const QString &password)
{
    LoginOutcome out;
    out.caption = kCaption;
    // The checks run in field order and stop at the first empty one, so focus goes to the top-most
    // blank field; a value of only blanks counts as empty.
    if (server.trimmed().isEmpty()) {
        out.message = QStringLiteral("服务器地址不能为空，请重新输入！");
        out.focus = LoginField::Server;
        return out;
    }
    if (user.trimmed().isEmpty()) {
        out.message = QStringLiteral("用户名不能为空，请重新输入！");
        out.focus = LoginField::User;
        return out;
    }
    if (password.trimmed().isEmpty()) {
        out.message = QStringLiteral("密码不能为空，请重新输入！");
        out.focus = LoginField::Password;
        return out;
    }
    // A new server takes effect with the next open.
    m_conn.close();
    m_conn.settings().server = server.trimmed();
    try {
        // No account holds a character outside the server's GBK, and the server
        // cannot even compare one: such a name or password finds no account,
        // once the server has answered.
        if (!vm::fitsServerGbk(user) || !vm::fitsServerGbk(password)) {
            m_conn.open();
            out.message = QStringLiteral("用户名或密码错误，请重新输入！");
            out.caption = QStringLiteral("错误");
            out.focus = LoginField::User;
            return out;
        }
        QSqlQuery q = m_conn.exec(kSelectUser, {{QStringLiteral("UserName"), user}, {QStringLiteral("Password"), password}});
        // The column's collation ignores case and trailing blanks: the stored
        // password must equal the typed one exactly.
        bool found = false;
        // Stops at the first row whose stored password equals the typed one exactly, and fills the
        // operator from that row.
        while (!found && q.next()) {
            if (q.value(QStringLiteral("Password")).toString() == password) {
                found = true;
                out.op.CurUserID = q.value(QStringLiteral("id")).toString();
                out.op.CurUserName = q.value(QStringLiteral("UserName")).toString();
                out.op.CurTrueName = q.value(QStringLiteral("TrueName")).toString();
            }
        }
        if (!found) {
            out.op = {};
            out.message = QStringLiteral("用户名或密码错误，请重新输入！");
            out.caption = QStringLiteral("错误");
            out.focus = LoginField::User;
            return out;
        }
        // Remembering server and user is a convenience: the operator logs in
        // whether it is written or not, and every program on this PC keeps
        // reading the shared file as it was.
        vm::IniFile ini(m_configPath);
        // Server and user are stored untrimmed, as typed, while the connection above was given the
        // trimmed server.
        ini.setString(kSection, QStringLiteral("Server"), server);
        ini.setString(kSection, QStringLiteral("User"), user);
        QString error;
        if (!ini.save(&error))
            logFailure(kUnit, QStringLiteral("程序异常："), error);
        out.ok = true;
        return out;
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        // The reset drops any operator already read and leaves ok false and focus None; the
        // caption is set again because the reset cleared it.
        out = {};
        out.caption = kCaption;
        out.message = QStringLiteral("服务器连接失败，请确认服务器地址是否正确！");
        return out;
    }
}

// The tests run digits, letters, repeated character, and the first match decides the message:
// "abcdef" is refused as a letter run because "ABCDEF" lies in kLetterRun, and "aaaaaa" as one
// repeated character.
QString LoginFlow::CheckPasswordPattern(const QString &n)
{
    if (kDigitRun.contains(n))
        return QStringLiteral("请不要使用连续数字做密码！");
    if (kLetterRun.contains(n.toUpper()))
        return QStringLiteral("请不要使用连续字母做密码！");
    bool same = true;
    for (const QChar c : n)
        same = same && c == n.front();
    if (same)
        return QStringLiteral("请不要使用相同字符做密码！");
    return {};
}

PasswordOutcome LoginFlow::changePassword(const QString &user, const QString &oldPassword, const QString &newPassword,
                                          const QString &newPasswordAgain)
{
    PasswordOutcome out;
    out.caption = kCaption;
    out.focus = LoginField::PanelNewPassword;
    // Length and pattern are judged on the trimmed password, and n is what gets stored; the check
    // against the repeated entry below compares the raw texts, so a trailing blank in only one of
    // them counts as a mismatch.
    const QString n = newPassword.trimmed();
    if (n.size() < 6) {
        out.message = QStringLiteral("新密码长度不少于六个字符！");
        return out;
    }
    if (n.size() > 12) {
        out.message = QStringLiteral("新密码长度不大于十二个字符！");
        return out;
    }
    out.message = CheckPasswordPattern(n);
    if (!out.message.isEmpty())
        return out;
    // From here on messages carry kLoginCaption; the length and pattern refusals above keep
    // kCaption.
    out.caption = kLoginCaption;
    if (newPassword != newPasswordAgain) {
        out.message = QStringLiteral("两次输入的新密码不一致，请核实！");
        return out;
    }
    const QString name = user.trimmed();
    try {
        // A name outside the server's GBK belongs to no account.
        bool known = false;
        QString stored;
        if (vm::fitsServerGbk(name)) {
            QSqlQuery q = m_conn.exec(kSelectForChange, {{QStringLiteral("aName"), name}});
            known = q.next();
            if (known)
                stored = q.value(1).toString();
        }
        if (!known) {
            out.message = QStringLiteral("该用户不存在，请核实！");
            out.focus = LoginField::PanelUser;
            return out;
        }
        // The old password is compared trimmed and exactly, here in C++, not through the server's
        // collation.
        if (stored != oldPassword.trimmed()) {
            out.message = QStringLiteral("原始密码有误，请核实！");
            out.focus = LoginField::PanelOldPassword;
            return out;
        }
        m_conn.exec(kUpdatePassword, {{QStringLiteral("Password"), n}, {QStringLiteral("aName"), name}});
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        out.caption = kCaption;
        // On a server error the error text itself is the message, and no field gets focus.
        out.message = e.message();
        out.focus = LoginField::None;
        return out;
    }
    out.ok = true;
    out.message = QStringLiteral("密码修改成功，请使用新密码登录！");
    out.focus = LoginField::Password;
    return out;
}

} // namespace desk
