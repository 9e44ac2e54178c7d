/*
 * Writes candidate rows straight into student_info through insertStudent, reads one int from a
 * query, and ends the other sessions on a database.
 */
#include "DeskTestSupport.h"
#include "StudentRows.h"

namespace desktest {

// IDCardNumEX gets the same number as IDCardNum. The returned value is what insertStudent gives,
// which the tests use as the row id.
int addCandidate(vm::DbConnection &db, const Candidate &c)
{
    return vmtest::insertStudent(db, {{QStringLiteral("Name"), c.name},
                                      {QStringLiteral("IDCardNum"), c.idCardNum},
                                      {QStringLiteral("IDCardNumEX"), c.idCardNum},
                                      {QStringLiteral("TestSub"), c.testSub},
                                      {QStringLiteral("CarType"), c.carType},
                                      {QStringLiteral("CarModel"), c.carModel},
                                      {QStringLiteral("KSCC"), c.kscc},
                                      {QStringLiteral("SortSequence"), c.sortSequence},
                                      {QStringLiteral("SignInSequence"), c.signInSequence},
                                      {QStringLiteral("CanVerify"), c.canVerify},
                                      {QStringLiteral("HasVerify"), c.hasVerify}});
}

QList<int> addSignedIn(vm::DbConnection &db, int n, int testSub, const QString &carType, int carModel, int kscc,
                       int firstSequence)
{
    // Candidates of different slots are different people: one person's rows
    // are called on his own row only.
    const int month = kscc + 1;
    QList<int> ids;
    for (int i = 0; i < n; ++i) {
        Candidate c;
        c.name = QStringLiteral("考生%1").arg(firstSequence + i);
        // Builds an 18-digit number from the month (kscc + 1), day 01 and the four-digit sequence;
        // kscc 0 with sequence 2 gives 110101199001010002.
        c.idCardNum = QStringLiteral("1101011990%1%2%3")
                          .arg(month, 2, 10, QLatin1Char('0'))
                          .arg(1, 2, 10, QLatin1Char('0'))
                          .arg(firstSequence + i, 4, 10, QLatin1Char('0'));
        c.testSub = testSub;
        c.carType = carType;
        c.carModel = carModel;
        c.kscc = kscc;
        // Queue and sign-in numbers both run upward from firstSequence.
        c.sortSequence = firstSequence + i;
        c.signInSequence = firstSequence + i;
        ids << addCandidate(db, c);
    }
    return ids;
}

int intOf(vm::DbConnection &db, const QString &sql, const vm::SqlParams &params)
{
    // A NULL result, as from max() over no rows, converts to 0.
    return db.scalar(sql, params).toInt();
}

void killOtherSessions(vm::DbConnection &admin)
{
    QList<qint64> ids;
    QSqlQuery q = admin.exec(QStringLiteral(
        "select ID from information_schema.processlist where DB=database() and ID<>connection_id()"));
    while (q.next())
        ids << q.value(0).toLongLong();
    // The list is read in full and the query finished before any KILL runs on the same connection.
    q.finish();
    for (qint64 id : ids) {
        try {
            admin.exec(QStringLiteral("KILL CONNECTION %1").arg(id));
        } catch (const vm::DbError &) {
            // ended meanwhile
        }
    }
}

} // namespace desktest
