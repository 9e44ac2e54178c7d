#pragma once
#include "DbConnection.h"

#include <QString>

namespace desktest {

// One candidate row of today, written straight into student_info.
struct Candidate {
    QString name = QStringLiteral("张三");
    QString idCardNum = QStringLiteral("110101199001011234");
    int testSub = 1;
    QString carType;
    int carModel = 0;
    int kscc = 0;
    int sortSequence = 0;
    int signInSequence = 0;
    int canVerify = 0;
    int hasVerify = 0;
};

int addCandidate(vm::DbConnection &db, const Candidate &c);

// Subject-1 candidates numbered and signed in as 1..n (sign-in equal to the queue number).
QList<int> addSignedIn(vm::DbConnection &db, int n, int testSub = 1, const QString &carType = {}, int carModel = 0,
                       int kscc = 0, int firstSequence = 1);

// First column of the first row as int.
int intOf(vm::DbConnection &db, const QString &sql, const vm::SqlParams &params = {});

// Ends every other session on `admin`'s database: what a hung desk holds is
// given back, and a loop that never ends fails at its next statement.
void killOtherSessions(vm::DbConnection &admin);

} // namespace desktest
