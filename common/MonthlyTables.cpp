/*
 * Names and creates the monthly finger and photo tables, and adds the ChargeVerify columns. The
 * month comes from the database server's CURRENT_DATE, not this machine's clock.
 * ensureMonthlyTable() first asks the server for the table name and then runs the create statement
 * built from that name. A ChargeVerify column is added only when the show-columns query finds no
 * row for it.
 */
#include "MonthlyTables.h"

namespace vm {
namespace {
const QString kServerMonth = QStringLiteral("select DATE_FORMAT(CURRENT_DATE, \"%Y%m\")");
const QString kShowBaseCharge = QStringLiteral("show columns from `baseinfo_set` like \"ChargeVerify\"");
const QString kAddBaseCharge = QStringLiteral(
    "ALTER TABLE `baseinfo_set` ADD COLUMN `ChargeVerify` tinyint(3) NOT NULL DEFAULT \"0\"");
const QString kShowStuCharge = QStringLiteral("show columns from `student_info` like \"ChargeVerify\"");
const QString kAddStuCharge = QStringLiteral(
    "ALTER TABLE `student_info` ADD COLUMN `ChargeVerify` tinyint(3) NOT NULL DEFAULT \"0\"");
} // namespace

QString monthlyTableName(MonthlyKind kind, const QString &yyyymm)
{
    // Any kind other than Finger gets the photo prefix; yyyymm is appended as given, without any
    // check.
    return (kind == MonthlyKind::Finger ? QStringLiteral("student_finger_") : QStringLiteral("student_photo_")) + yyyymm;
}

QString monthlyTableName(DbConnection &conn, MonthlyKind kind)
{
    return monthlyTableName(kind, conn.scalar(kServerMonth).toString());
}

QString monthlyTableStatement(const QString &tableName, MonthlyKind kind)
{
    // "if not exists" makes a repeated call do nothing, and it leaves an existing table's columns
    // as they are.
    QString sql = QStringLiteral("create table if not exists ") + tableName
                  + QStringLiteral(" (`Id` int(11) NOT NULL AUTO_INCREMENT,") + QStringLiteral("`StuInfoID` int(11) NOT NULL DEFAULT 0,");
    if (kind == MonthlyKind::Photo)
        sql += QStringLiteral("`StuPhoto` longblob, PRIMARY KEY (`Id`),");
    else
        sql += QStringLiteral("`Finger` longtext, `TestDate` date DEFAULT NULL, PRIMARY KEY (`Id`),");
    sql += QStringLiteral("KEY `StuInfoID` (`StuInfoID`)) ENGINE=InnoDB DEFAULT CHARSET=gbk;");
    return sql;
}

QString ensureMonthlyTable(DbConnection &conn, MonthlyKind kind)
{
    const QString name = monthlyTableName(conn, kind);
    conn.exec(monthlyTableStatement(name, kind));
    return name;
}

void ensureChargeVerifyColumns(DbConnection &conn)
{
    // A column that exists yields one row; no row means the column is missing, so it is added.
    if (!conn.exec(kShowBaseCharge).next())
        conn.exec(kAddBaseCharge);
    if (!conn.exec(kShowStuCharge).next())
        conn.exec(kAddStuCharge);
}

} // namespace vm
