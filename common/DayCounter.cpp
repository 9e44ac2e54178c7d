/*
 * Hands out per-day sequence numbers from three counter tables: queue numbers, sign-in numbers and
 * fee tickets. Each draw first makes sure the group's row for today exists, using a statement
 * outside any transaction (ensureRow). It then reads that row under a lock, adds one and writes it
 * back inside a transaction (nextLocked), and inOwnTransaction retries both steps whole through
 * retryLostRace. Statement texts come in pairs: subjects 2 and 3 also filter by car type and
 * model, the others store an empty car type, and only student_sort adds the slot KSCC. Fee
 * statements take the subject pasted into the text instead of bound.
 */
#include "DayCounter.h"

#include <stdexcept>

namespace vm {
namespace {
// Each lock read returns the row id and the next number (MaxSequence+1) together, so nextLocked
// stores that value as it is: a stored 4 is read as 5, written back as 5, and 5 is handed out.
const QString kSortLock14 = QStringLiteral(
    "select id, (MaxSequence+1) as MaxSequence from student_sort where TestSub=:aTestSub and TestDate=CURRENT_DATE "
    "and CarType = \"\" and KSCC=:aKSCC FOR UPDATE");
// The First statements insert the row already at 1; nextLocked uses them only when the locked read
// finds no row, and that draw then gets 1.
const QString kSortFirst14 = QStringLiteral(
    "insert into student_sort set CarType=\"\", TestSub=:aTestSub, TestDate=CURRENT_DATE, MaxSequence=\"1\", KSCC=:aKSCC");
const QString kSortLock23 = QStringLiteral(
    "select id, (MaxSequence+1) as MaxSequence from student_sort where TestSub=:aTestSub and TestDate=CURRENT_DATE "
    "and CarType=:aCarType and CarModel=:aCarModel and KSCC=:aKSCC FOR UPDATE");
const QString kSortFirst23 = QStringLiteral(
    "insert into student_sort set CarType=:aCarType, TestSub=:aTestSub, CarModel=:aCarModel, TestDate=CURRENT_DATE, "
    "MaxSequence=\"1\", KSCC=:aKSCC");
// The Create statements insert at 0 (no number given yet), so the first locked draw reads 0+1 = 1.
// "on duplicate key update id=id" turns an insert of an existing group key into a no-op rather
// than a duplicate-key error.
const QString kSortCreate14 = QStringLiteral(
    "insert into student_sort set CarType=\"\", TestSub=:aTestSub, TestDate=CURRENT_DATE, MaxSequence=0, KSCC=:aKSCC "
    "on duplicate key update id=id");
const QString kSortCreate23 = QStringLiteral(
    "insert into student_sort set CarType=:aCarType, TestSub=:aTestSub, CarModel=:aCarModel, TestDate=CURRENT_DATE, "
    "MaxSequence=0, KSCC=:aKSCC on duplicate key update id=id");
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
const QString kSignInCreate14 = QStringLiteral(
    "insert into student_signin set CarType=\"\", TestSub=:aTestSub, TestDate=CURRENT_DATE, MaxSequence=0 "
    "on duplicate key update id=id");
const QString kSignInCreate23 = QStringLiteral(
    "insert into student_signin set CarType=:aCarType, TestSub=:aTestSub, TestDate=CURRENT_DATE, MaxSequence=0, "
    "CarModel=:aCarModel on duplicate key update id=id");
const QString kSignInNext = QStringLiteral("update student_signin set MaxSequence=:aMaxSequence where id=:aID");

// The fee texts carry %1 for the subject, filled by QString::arg before sending, so their group
// takes no bound values.
const QString kFeeLock = QStringLiteral(
    "select id, (MaxSequence+1) as MaxSequence from fee_sort where FeeDate=CURRENT_DATE and Subject = %1 FOR UPDATE");
const QString kFeeFirst = QStringLiteral("insert into fee_sort set FeeDate=CURRENT_DATE, MaxSequence=1,Subject = %1");
const QString kFeeCreate = QStringLiteral(
    "insert into fee_sort set FeeDate=CURRENT_DATE, MaxSequence=0, Subject = %1 on duplicate key update id=id");
// kFeeNext also writes Subject, whose value comes from the extra values nextFeeNumberLocked
// passes.
const QString kFeeNext = QStringLiteral(
    "update fee_sort set MaxSequence=:aMaxSequence, Subject = :aSubjectSelected where id=:aID");

// Holds references only: the texts must outlive the call they are passed to, as the local fee
// texts do for the length of nextLocked.
struct Statements {
    const QString &lock, &first, &next;
};

// ensureRow cuts this suffix off the lock text, so each lock text must end with exactly it, as the
// assert checks.
const QString kForUpdate = QStringLiteral(" FOR UPDATE");

// The look for the row is the locking read without its lock: it waits for no
// drawer, so a group whose row exists costs one read and no lock.
void ensureRow(DbConnection &conn, const QString &lock, const QString &create, const SqlParams &groupParams)
{
    // The create must commit on its own at once; inside the draw's transaction it would stay
    // uncommitted until the draw ends.
    if (conn.inTransaction())
        throw std::logic_error("a counter row must be created outside the drawing transaction");
    Q_ASSERT(lock.endsWith(kForUpdate));
    // With the suffix chopped, this is a plain read of the same row that takes no lock.
    if (conn.exec(lock.chopped(kForUpdate.size()), groupParams).next())
        return;
    // The unique group key makes a row created meanwhile by another program a
    // no-op here. A deadlock with a draw that scans the table rolls back only
    // this statement, which is then simply sent again.
    retryLostRace([&] { conn.exec(create, groupParams); });
}

int nextLocked(DbConnection &conn, const Statements &s, const SqlParams &groupParams, const SqlParams &extraNext = {})
{
    // The row lock lasts until the caller's transaction ends, so concurrent draws of one group
    // queue here one by one.
    QSqlQuery q = conn.exec(s.lock, groupParams);
    // No row even under lock: insert it at 1 and hand out 1 without reading it back.
    if (!q.next()) {
        conn.exec(s.first, groupParams);
        return 1;
    }
    const int id = q.value(0).toInt();
    const int n = q.value(1).toInt();
    // The read's result is released before the update is sent on the same connection.
    q.finish();
    // The names match the placeholders whether or not they carry a colon; for fees, extraNext adds
    // the subject.
    SqlParams next{{QStringLiteral("aMaxSequence"), n}, {QStringLiteral("aID"), id}};
    next += extraNext;
    conn.exec(s.next, next);
    return n;
}

// Builds the group's bound values: always the subject, the car type and model only for subjects 2
// and 3, and KSCC only when withSlot is set (student_sort). For example, subject 1 in student_sort
// gives aTestSub and aKSCC. execOne looks up only the names a statement uses, so extra values do
// no harm.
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

// A deadlock with another program's transaction, or a row created meanwhile
// under a date that has just turned, rolls the draw back whole, so drawing
// again is safe.
template <typename E, typename F>
int inOwnTransaction(DbConnection &conn, E &&ensure, F &&step)
{
    // The ensure step runs inside the retry as well, so a rerun after the date has turned first
    // creates the new day's row. If step throws, the Transaction destructor rolls back, and no
    // number is returned.
    return retryLostRace([&] {
        ensure();
        Transaction tx(conn);
        const int n = step();
        tx.commit();
        return n;
    });
}
} // namespace

bool isCarSubject(int testSub) { return testSub == 2 || testSub == 3; }

void ensureSortRow(DbConnection &conn, const CounterGroup &group)
{
    const bool car = isCarSubject(group.testSub);
    ensureRow(conn, car ? kSortLock23 : kSortLock14, car ? kSortCreate23 : kSortCreate14, groupParams(group, true));
}

void ensureSignInRow(DbConnection &conn, const CounterGroup &group)
{
    const bool car = isCarSubject(group.testSub);
    ensureRow(conn, car ? kSignInLock23 : kSignInLock14, car ? kSignInCreate23 : kSignInCreate14,
              groupParams(group, false));
}

void ensureFeeRow(DbConnection &conn, int subject)
{
    // No bound values: the subject is pasted into both texts.
    ensureRow(conn, kFeeLock.arg(subject), kFeeCreate.arg(subject), {});
}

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
    // aSubjectSelected is bound only on the update, where Subject is rewritten to the same value.
    return nextLocked(conn, {lock, first, kFeeNext}, {}, {{QStringLiteral("aSubjectSelected"), subject}});
}

int drawSortNumber(DbConnection &conn, const CounterGroup &group)
{
    return inOwnTransaction(conn, [&] { ensureSortRow(conn, group); },
                            [&] { return nextSortNumberLocked(conn, group); });
}

int drawSignInNumber(DbConnection &conn, const CounterGroup &group)
{
    return inOwnTransaction(conn, [&] { ensureSignInRow(conn, group); },
                            [&] { return nextSignInNumberLocked(conn, group); });
}

int drawFeeNumber(DbConnection &conn, int subject)
{
    return inOwnTransaction(conn, [&] { ensureFeeRow(conn, subject); },
                            [&] { return nextFeeNumberLocked(conn, subject); });
}

} // namespace vm
