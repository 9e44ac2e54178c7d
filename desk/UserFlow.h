#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

namespace desk {

struct UserRow {
    int id = 0;
    QString UserName;
    QString TrueName;
    QString Password;
    bool operator==(const UserRow &) const = default;
};

enum class UserField { None, Name, TrueName, Password };

struct UserSaveOutcome {
    bool ok = false;
    QString message;
    UserField focus = UserField::None;
    bool selectAll = false;   // the name field's text is selected with the focus
    bool operator==(const UserSaveOutcome &) const = default;
};

// The operator accounts: the list (never the "Admin" account), saving a new or
// edited account, and retiring one.
class UserFlow {
public:
    explicit UserFlow(vm::DbConnection &conn);

    // LoadUsers; throws DbError.
    QList<UserRow> LoadUsers();
    // TFormUserAdd.ButtonSaveClick; `editingId` empty for a new account.
    UserSaveOutcome save(const QString &editingId, const QString &userName, const QString &trueName,
                         const QString &password);
    // ButtonDelClick after the Yes; throws DbError.
    void retire(int id);

private:
    vm::DbConnection &m_conn;
};

} // namespace desk
