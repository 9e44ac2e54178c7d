/*
 * Tests monthly table helpers: table names take the server's current month as YYYYMM, repeated
 * creation returns the same table, its columns accept the inserts used here, and
 * ensureChargeVerifyColumns restores dropped columns.
 */
#include "MonthlyTables.h"
#include "TestDb.h"

#include <QDate>

using namespace vm;

namespace {
class MonthlyTablesTest : public vmtest::DbTest {};
}

TEST_F(MonthlyTablesTest, NamesComeFromTheServersMonth)
{
    // The month comes from the server's CURRENT_DATE, which the names are expected to follow.
    const QString month = db().scalar(QStringLiteral("select DATE_FORMAT(CURRENT_DATE, '%Y%m')")).toString();
    EXPECT_EQ(monthlyTableName(db(), MonthlyKind::Finger), QStringLiteral("student_finger_") + month);
    EXPECT_EQ(monthlyTableName(db(), MonthlyKind::Photo), QStringLiteral("student_photo_") + month);
}

TEST_F(MonthlyTablesTest, CreatedOnceWithTheirColumns)
{
    const QString finger = ensureMonthlyTable(db(), MonthlyKind::Finger);
    // A second call finds the table and returns the same name.
    EXPECT_EQ(ensureMonthlyTable(db(), MonthlyKind::Finger), finger);
    db().exec(QStringLiteral("insert into %1 set StuInfoID=:s, Finger=:f, TestDate=CURRENT_DATE").arg(finger),
              {{"s", 7}, {"f", QStringLiteral("template")}});
    const QString photo = ensureMonthlyTable(db(), MonthlyKind::Photo);
    // The length 4 is passed so the bytes after the zero byte are kept; reading them back equal
    // shows the photo column stores binary bytes whole.
    db().exec(QStringLiteral("insert into %1 set StuInfoID=:s, StuPhoto=:p").arg(photo),
              {{"s", 7}, {"p", QByteArray("BM\0\x01", 4)}});
    EXPECT_EQ(db().scalar(QStringLiteral("select StuPhoto from %1").arg(photo)).toByteArray(), QByteArray("BM\0\x01", 4));
}

TEST_F(MonthlyTablesTest, ChargeVerifyColumnsAddedOnlyWhenMissing)
{
    // The columns are dropped first, so the helper must add them and then, on the second call,
    // find them present.
    db().exec(QStringLiteral("alter table baseinfo_set drop column ChargeVerify"));
    db().exec(QStringLiteral("alter table student_info drop column ChargeVerify"));
    ensureChargeVerifyColumns(db());
    ensureChargeVerifyColumns(db());   // no error the second time
    // The added column reads 0 on the existing baseinfo_set row.
    EXPECT_EQ(db().scalar(QStringLiteral("select ChargeVerify from baseinfo_set limit 1")).toInt(), 0);
    EXPECT_TRUE(db().exec(QStringLiteral("show columns from student_info like 'ChargeVerify'")).next());
}
