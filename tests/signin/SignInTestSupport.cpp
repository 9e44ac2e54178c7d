/*
 * Test helpers for the sign-in tests: they write a student_info row from a Student and read back
 * what the sign-in code changes, both in that row and in the student_signin counters. Each helper
 * runs one statement through the given vm::DbConnection with named parameters. The readers turn
 * the single value they get into an int or a bool.
 */
#include "SignInTestSupport.h"
#include "StudentRows.h"

#include <QSqlQuery>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace signintest {

int addStudent(vm::DbConnection &db, const Student &s)
{
    // Each Student field goes to its student_info column. The negated daysAgo is passed as the day
    // offset of the row's test date, so daysAgo 2 becomes -2. The result is whatever insertStudent
    // returns.
    return vmtest::insertStudent(db,
                                 {{QStringLiteral("Name"), s.name},
                                  {QStringLiteral("IDCardNum"), s.idCardNum},
                                  {QStringLiteral("TestSub"), s.testSub},
                                  {QStringLiteral("CarType"), s.carType},
                                  {QStringLiteral("CarModel"), s.carModel},
                                  {QStringLiteral("SortSequence"), s.sort},
                                  {QStringLiteral("SignInSequence"), s.signIn},
                                  {QStringLiteral("HasVerify"), s.hasVerify},
                                  {QStringLiteral("PhotoTable"), s.photoTable}},
                                 -s.daysAgo);
}

int signInSequence(vm::DbConnection &db, int id)
{
    return db.scalar(QStringLiteral("select SignInSequence from student_info where id=:aID"), {{"aID", id}}).toInt();
}

bool signInTimeSet(vm::DbConnection &db, int id)
{
    // Only a NULL SingnInTime counts as unset; any stored value gives true.
    return !db.scalar(QStringLiteral("select SingnInTime from student_info where id=:aID"), {{"aID", id}}).isNull();
}

int signInCounter(vm::DbConnection &db, int testSub, const QString &carType, int carModel)
{
    const QVariant v = db.scalar(QStringLiteral("select MaxSequence from student_signin where TestSub=:aSub and "
                                                "TestDate=CURRENT_DATE and CarType=:aCarType and CarModel=:aCarModel"),
                                 {{"aSub", testSub}, {"aCarType", carType}, {"aCarModel", carModel}});
    // An invalid QVariant, which means no row for the group today, becomes -1, so a real counter
    // holding 0 still reads as 0.
    return v.isValid() ? v.toInt() : -1;
}

int signInCounterRows(vm::DbConnection &db)
{
    // Counts over all dates and all groups; rows holding 0 are left out.
    return db.scalar(QStringLiteral("select count(*) from student_signin where MaxSequence <> 0")).toInt();
}

} // namespace signintest
