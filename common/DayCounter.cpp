#include "DayCounter.h"

namespace vm {
namespace {
const QString kSortLock14 = QStringLiteral(
    "select id, (MaxSequence+1) as MaxSequence from student_sort where TestSub=:aTestSub and TestDate=CURRENT_DATE "
    "and CarType = \"\" and KSCC=:aKSCC FOR UPDATE");
const QString kSortFirst14 = QStringLiteral(
    "insert into student_sort set CarType=\"\", TestSub=:aTestSub, TestDate=CURRENT_DATE, MaxSequence=\"1\", KSCC=:aKSCC");
const QString kSortLock23 = QStringLiteral(
    "select id, (MaxSequence+1) as MaxSequence from student_sort where TestSub=:aTestSub and TestDate=CURRENT_DATE "
    "and CarType=:aCarType and CarModel=:aCarModel and KSCC=:aKSCC FOR UPDATE");
const QString kSortFirst23 = QStringLiteral(
    "insert into student_sort set CarType=:aCarType, TestSub=:aTestSub, CarModel=:aCarModel, TestDate=CURRENT_DATE, "
    "MaxSequence=\"1\", KSCC=:aKSCC");
const QString kSortNext = QStringLiteral("update student_sort set MaxSequence=:aMaxSequence where id=:aID");

const QString kSignInLock14 = QStringLiteral(
    "select id, (MaxSequence+1) as MaxSequence from student_signin where TestSub=:aTestSub and TestDate=CURRENT_DATE "
    "and CarType = \"\" FOR UPDATE");
const QString kSignInFirst14 = QStringLiteral(
    "insert into student_signin set CarType=\"\", TestSub=:aTestSub, TestDate=CURRENT_DATE, MaxSequence=\"1\"");
const QString kSignInLock23 = QStringLiteral(
    "select id, (MaxSequence+1) as MaxSequence from student_signin where TestSub=:aTestSub and TestDate=CURRENT_DATE "
    "and CarType=:aCarType and CarModel=:aCarModel FOR UPDATE");
const QString kSignInFirst23 = QStringLiteral(
    "insert into student_signin set CarType=:aCarType, TestSub=:aTestSub, TestDate=CURRENT_DATE, MaxSequence=\"1\", "
    "CarModel=:aCarModel");
const QString kSignInNext = QStringLiteral("update student_signin set MaxSequence=:aMaxSequence where id=:aID");

const QString kFeeLock = QStringLiteral(
    "select id, (MaxSequence+1) as MaxSequence from fee_sort where FeeDate=CURRENT_DATE and Subject = %1 FOR UPDATE");
const QString kFeeFirst = QStringLiteral("insert into fee_sort set FeeDate=CURRENT_DATE, MaxSequence=1,Subject = %1");
const QString kFeeNext = QStringLiteral(
    "update fee_sort set MaxSequence=:aMaxSequence, Subject = :aSubjectSelected where id=:aID");

struct Statements {
    const QString &lock, &first, &next;
};

int nextLocked(DbConnection &conn, const Statements &s, const SqlParams &groupParams, const SqlParams &extraNext = {})
{
    QSqlQuery q = conn.exec(s.lock, groupParams);
    if (!q.next()) {
        conn.exec(s.first, groupParams);
        return 1;
    }
    const int id = q.value(0).toInt();
    const int n = q.value(1).toInt();
    q.finish();
    SqlParams next{{QStringLiteral("aMaxSequence"), n}, {QStringLiteral("aID"), id}};
    next += extraNext;
    conn.exec(s.next, next);
    return n;
}

SqlParams groupParams(const CounterGroup &g, bool withSlot)
{
    SqlParams p{{QStringLiteral("aTestSub"), g.testSub}};
    if (isCarSubject(g.testSub)) {
        p << qMakePair(QStringLiteral("aCarType"), QVariant(g.carType))
          << qMakePair(QStringLiteral("aCarModel"), QVariant(g.carModel));
    }
    if (withSlot)
        p << qMakePair(QStringLiteral("aKSCC"), QVariant(g.kscc));
    return p;
}

// Two programs making the first draw of a day race to insert the group's row;
// the loser's transaction is rolled back whole, so drawing again is safe.
template <typename F>
int inOwnTransaction(DbConnection &conn, F &&step)
{
    return retryLostRace([&] {
        Transaction tx(conn);
        const int n = step();
        tx.commit();
        return n;
    });
}
} // namespace

bool isCarSubject(int testSub) { return testSub == 2 || testSub == 3; }

int nextSortNumberLocked(DbConnection &conn, const CounterGroup &group)
{
    const bool car = isCarSubject(group.testSub);
    return nextLocked(conn, {car ? kSortLock23 : kSortLock14, car ? kSortFirst23 : kSortFirst14, kSortNext},
                      groupParams(group, true));
}

int nextSignInNumberLocked(DbConnection &conn, const CounterGroup &group)
{
    const bool car = isCarSubject(group.testSub);
    return nextLocked(conn, {car ? kSignInLock23 : kSignInLock14, car ? kSignInFirst23 : kSignInFirst14, kSignInNext},
                      groupParams(group, false));
}

int nextFeeNumberLocked(DbConnection &conn, int subject)
{
    // The subject is a number: it is the one value these statements take as text.
    const QString lock = kFeeLock.arg(subject);
    const QString first = kFeeFirst.arg(subject);
    return nextLocked(conn, {lock, first, kFeeNext}, {}, {{QStringLiteral("aSubjectSelected"), subject}});
}

int drawSortNumber(DbConnection &conn, const CounterGroup &group)
{
    return inOwnTransaction(conn, [&] { return nextSortNumberLocked(conn, group); });
}

int drawSignInNumber(DbConnection &conn, const CounterGroup &group)
{
    return inOwnTransaction(conn, [&] { return nextSignInNumberLocked(conn, group); });
}

int drawFeeNumber(DbConnection &conn, int subject)
{
    return inOwnTransaction(conn, [&] { return nextFeeNumberLocked(conn, subject); });
}

} // namespace vm
