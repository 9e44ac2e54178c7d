#pragma once
#include "DbConnection.h"

namespace vm {

// The per-day counters: student_sort (queue numbers), student_signin (sign-in
// numbers) and fee_sort (fee tickets). Every program draws through these so that
// one group of one day has one sequence, whoever draws.
struct CounterGroup {
    int testSub = 1;
    QString carType;     // "" for subjects 1 and 4
    int carModel = 0;    // used for subjects 2 and 3 only
    int kscc = 0;        // student_sort only
};

// Subjects 1 and 4 are counted by subject (and slot) alone, 2 and 3 also by car
// type and model.
bool isCarSubject(int testSub);

// The group's row of today, created at 0 (no number given yet) where it is
// missing, by a short statement of its own that commits at once. Call it before
// the transaction that draws: a locking read of a missing row locks the gap
// where the row would go, so that many programs making the group's first draws
// at once would each wait for the others to insert and deadlock. With the row
// there, the first draw queues on the row lock as every later one does.
// Throws std::logic_error inside a transaction.
void ensureSortRow(DbConnection &conn, const CounterGroup &group);
void ensureSignInRow(DbConnection &conn, const CounterGroup &group);
void ensureFeeRow(DbConnection &conn, int subject);

// The locked step: reads the group's row FOR UPDATE, creates it with 1 or moves
// it on by one. Must run inside the caller's transaction on `conn`, after the
// matching ensure step above (without it, the row still comes into being, but
// a burst of first draws deadlocks).
int nextSortNumberLocked(DbConnection &conn, const CounterGroup &group);
int nextSignInNumberLocked(DbConnection &conn, const CounterGroup &group);
int nextFeeNumberLocked(DbConnection &conn, int subject);

// The ensure step and the locked step in a transaction of its own. A failure
// rolls back and throws DbError: no number is handed out that was not stored.
int drawSortNumber(DbConnection &conn, const CounterGroup &group);
int drawSignInNumber(DbConnection &conn, const CounterGroup &group);
int drawFeeNumber(DbConnection &conn, int subject);

} // namespace vm
