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

// The locked step: reads the group's row FOR UPDATE, creates it with 1 or moves
// it on by one. Must run inside the caller's transaction on `conn`.
int nextSortNumberLocked(DbConnection &conn, const CounterGroup &group);
int nextSignInNumberLocked(DbConnection &conn, const CounterGroup &group);
int nextFeeNumberLocked(DbConnection &conn, int subject);

// The same step in a transaction of its own. A failure rolls back and throws
// DbError: no number is handed out that was not stored.
int drawSortNumber(DbConnection &conn, const CounterGroup &group);
int drawSignInNumber(DbConnection &conn, const CounterGroup &group);
int drawFeeNumber(DbConnection &conn, int subject);

} // namespace vm
