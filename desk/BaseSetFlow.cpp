/*
 * Reads and writes the settings row of baseinfo_set. load copies the first row's columns as text
 * for the screen, reading ChargeVerify only when the result has that column. save first makes sure
 * the charge-verify columns exist. It then updates the row when one exists, or inserts one, using
 * a shared SET clause inside a transaction. Numeric fields are turned into integers and text
 * fields are written as typed.
 */
#include "BaseSetFlow.h"

#include "MonthlyTables.h"

#include <QSqlRecord>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitBaseSet");
const QString kLoad = QStringLiteral("select * from baseinfo_set limit 1");
const QString kExists = QStringLiteral("Select id from baseinfo_set limit 1");
// The clause begins with the table name, so it can follow either "update " or "insert into " in
// MySQL's INSERT … SET form. The update has no WHERE and so sets every row.
const QString kAssign = QStringLiteral(
    "baseinfo_set set CallTimes=:CallTimes, CallTimeSpace=:CallTimeSpace, CallContent=:CallContent, "
    "ReFreshTimeSpace=:ReFreshTimeSpace, CallContentL=:CallContentL, StuNo=:StuNo, ContentBottom=:ContentBottom, "
    "CallContentNew=:CallContentNew, CallContentNewEX=:CallContentNewEX, ChargeVerify=:ChargeVerify");

// The numeric edits hold digits only; an empty one stands for 0.
int number(const QString &text) { return text.trimmed().toInt(); }
} // namespace

BaseSetFlow::BaseSetFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

const QStringList &BaseSetFlow::tokens()
{
    static const QStringList t{QStringLiteral("[科目]"), QStringLiteral("[车型]"), QStringLiteral("[序号]"),
                               QStringLiteral("[场次]")};
    return t;
}

QString BaseSetFlow::removeToken(const QString &text, const QString &token)
{
    // Removes every occurrence. For example, "请[序号]号[序号]" without "[序号]" becomes "请号".
    return text.trimmed().remove(token);
}

BaseSettings BaseSetFlow::load()
{
    BaseSettings s;
    QSqlQuery q = m_conn.exec(kLoad);
    // With no row, found stays false and every field is empty.
    if (!q.next())
        return s;
    auto text = [&q](const char *name) { return q.value(QString::fromLatin1(name)).toString(); };
    s.found = true;
    s.CallTimes = text("CallTimes");
    s.CallTimeSpace = text("CallTimeSpace");
    s.CallContent = text("CallContent");
    s.CallContentL = text("CallContentL");
    s.CallContentNew = text("CallContentNew");
    s.CallContentNewEX = text("CallContentNewEX");
    s.ReFreshTimeSpace = text("ReFreshTimeSpace");
    s.StuNo = text("StuNo");
    s.ContentBottom = text("ContentBottom");
    // Looks the column up in the result's record, so a table without it still loads and
    // ChargeVerify stays 0.
    s.hasChargeVerify = q.record().indexOf(QStringLiteral("ChargeVerify")) >= 0;
    if (s.hasChargeVerify)
        s.ChargeVerify = text("ChargeVerify").toInt();
    return s;
}

SaveResult BaseSetFlow::save(const BaseSettings &s)
{
    // DDL commits by itself, so the columns are added before the transaction.
    try {
        vm::ensureChargeVerifyColumns(m_conn);
        m_conn.BeginTrans();
    } catch (const vm::DbError &e) {
        // Nothing has been written at this point; the message points the operator to the network.
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
        return {false, QStringLiteral("保存失败，请检查网络！")};
    }
    try {
        // The existence test runs inside the transaction, so the update-or-insert choice and the
        // write commit together.
        const bool exists = m_conn.exec(kExists).next();
        m_conn.exec((exists ? QStringLiteral("update ") : QStringLiteral("insert into ")) + kAssign,
                    {{QStringLiteral("CallTimes"), number(s.CallTimes)},
                     {QStringLiteral("CallTimeSpace"), number(s.CallTimeSpace)},
                     {QStringLiteral("CallContent"), s.CallContent},
                     {QStringLiteral("ReFreshTimeSpace"), number(s.ReFreshTimeSpace)},
                     {QStringLiteral("CallContentL"), s.CallContentL},
                     {QStringLiteral("StuNo"), number(s.StuNo)},
                     {QStringLiteral("ContentBottom"), s.ContentBottom},
                     {QStringLiteral("CallContentNew"), s.CallContentNew},
                     {QStringLiteral("CallContentNewEX"), s.CallContentNewEX},
                     {QStringLiteral("ChargeVerify"), s.ChargeVerify}});
        m_conn.CommitTrans();
    } catch (const vm::DbError &e) {
        try {
            m_conn.RollbackTrans();
        } catch (const vm::DbError &) {
            // the connection is gone; the server has rolled back
        }
        // Logged after the rollback attempt, with a prefix and a message that differ from the
        // failure before the transaction.
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        return {false, QStringLiteral("保存失败，请重试！")};
    }
    return {true, QStringLiteral("保存成功！")};
}

} // namespace desk
