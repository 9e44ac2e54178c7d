/*
 * Database access for operator accounts in the `user` table. This code never deletes an account:
 * retiring sets InUse to 0, and the list and the duplicate-name checks read only rows with InUse
 * 1. The list also leaves out the account named Admin. save validates its input and, inside one
 * transaction run through retryLostRace, checks for a live account with the same name before
 * inserting or updating. Validation failures return as a UserSaveOutcome that names the field to
 * focus.
 */
#include "UserFlow.h"

namespace desk {
namespace {
const QString kList = QStringLiteral("select * from `user` where InUse=\"1\" and UserName<>\"Admin\"");
const QString kDuplicate = QStringLiteral("select id from `user` where UserName=:UserName and InUse=\"1\" FOR UPDATE");
// Leaving out the edited row means that keeping an account's own name is not a duplicate.
const QString kDuplicateOther = QStringLiteral(
    "select id from `user` where UserName=:UserName and InUse=\"1\" and id<>:aID FOR UPDATE");
const QString kInsert = QStringLiteral(
    "insert into `user` set UserName=:UserName, Password=:Password, TrueName=:TrueName");
const QString kUpdate = QStringLiteral(
    "update `user` set UserName=:UserName, Password=:Password, TrueName=:TrueName where id=:aID");
const QString kRetire = QStringLiteral("update `user` set InUse=\"0\" where id=:aID");
} // namespace

UserFlow::UserFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

// Throws DbError to the caller; columns are read by name, so their order in `select *` does not
// matter.
QList<UserRow> UserFlow::LoadUsers()
{
    QList<UserRow> rows;
    QSqlQuery q = m_conn.exec(kList);
    while (q.next()) {
        rows.append({q.value(QStringLiteral("id")).toInt(), q.value(QStringLiteral("UserName")).toString(),
                     q.value(QStringLiteral("TrueName")).toString(), q.value(QStringLiteral("Password")).toString()});
    }
    return rows;
}

UserSaveOutcome UserFlow::save(const QString &editingId, const QString &userName, const QString &trueName,
                               const QString &password)
{
    UserSaveOutcome out;
    const QString name = userName.trimmed();
    if (name.isEmpty())
        return {false, QStringLiteral("用户名不能为空！"), UserField::Name};
    bool idOk = false;
    const int id = editingId.toInt(&idOk);
    // A non-numeric editing id fails before any database work; for an empty id, id stays 0 and is
    // not used.
    if (!editingId.isEmpty() && !idOk)
        return {false, QStringLiteral("操作失败！")};
    try {
        // The duplicate test locks what it reads (the name's index entries and
        // the gap where a new one would go), so that of two desks saving the
        // same name at once one waits or deadlocks; run again, it finds the
        // other's account.
        out = vm::retryLostRace([&]() -> UserSaveOutcome {
            vm::Transaction tx(m_conn);
            vm::SqlParams dup{{QStringLiteral("UserName"), name}};
            if (!editingId.isEmpty())
                dup << qMakePair(QStringLiteral("aID"), QVariant(id));
            // The name is checked before the other fields, so a duplicate is reported even when
            // they are blank too.
            if (m_conn.exec(editingId.isEmpty() ? kDuplicate : kDuplicateOther, dup).next())
                return {false, QStringLiteral("该用户名已存在，请核实！"), UserField::Name, true};
            if (trueName.trimmed().isEmpty())
                return {false, QStringLiteral("真实姓名不能为空！"), UserField::TrueName};
            if (password.trimmed().isEmpty())
                return {false, QStringLiteral("登陆密码不能为空！"), UserField::Password};
            vm::SqlParams p{{QStringLiteral("UserName"), name},
                            {QStringLiteral("Password"), password},
                            {QStringLiteral("TrueName"), trueName.trimmed()}};
            if (!editingId.isEmpty())
                p << qMakePair(QStringLiteral("aID"), QVariant(id));
            m_conn.exec(editingId.isEmpty() ? kInsert : kUpdate, p);
            tx.commit();
            return {true, QStringLiteral("保存成功！")};
        });
    } catch (const vm::DbError &e) {
        // Any DbError that leaves retryLostRace is logged under the dialog's unit name and shown
        // as a plain failure.
        logFailure(QStringLiteral("UnitUserAdd"), QStringLiteral("程序异常："), e.message());
        return {false, QStringLiteral("操作失败！")};
    }
    return out;
}

void UserFlow::retire(int id)
{
    // Throws DbError; an id with no matching row changes nothing.
    m_conn.exec(kRetire, {{QStringLiteral("aID"), id}});
}

} // namespace desk
