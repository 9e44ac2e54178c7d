#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

namespace desk {

// The field a message sends the operator back to.
enum class LoginField { None, Server, User, Password, PanelUser, PanelOldPassword, PanelNewPassword };

struct LoginOutcome {
    bool ok = false;
    QString message;        // empty: nothing to show
    QString caption;
    LoginField focus = LoginField::None;
    Operator op;            // filled when ok
    bool operator==(const LoginOutcome &) const = default;
};

struct PasswordOutcome {
    bool ok = false;
    QString message;
    QString caption;
    LoginField focus = LoginField::None;
    bool operator==(const PasswordOutcome &) const = default;
};

// The login dialog's database work and checks: the operator's login against
// `user`, the remembered server and user of the shared file, and the
// self-service password change.
class LoginFlow {
public:
    LoginFlow(vm::DbConnection &conn, QString sharedConfigPath);

    struct Remembered {
        QString server;
        QString user;
    };
    // Server (default "127.0.0.1") and User of the shared file.
    Remembered remembered() const;

    // Button1Click: the three field checks, then the login on the server given.
    LoginOutcome login(const QString &server, const QString &user, const QString &password);

    // RzBitBtn1Click: the password rule, then the change on the connection as it stands.
    PasswordOutcome changePassword(const QString &user, const QString &oldPassword, const QString &newPassword,
                                   const QString &newPasswordAgain);

    // Empty when `n` is acceptable, otherwise the message that refuses it.
    static QString CheckPasswordPattern(const QString &n);

private:
    vm::DbConnection &m_conn;
    QString m_configPath;
};

} // namespace desk
