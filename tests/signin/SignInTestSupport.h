#pragma once
#include "PtyPeer.h"
#include "DbConnection.h"

#include <QByteArray>
#include <QString>

namespace signintest {

// A student_info row as the desk or the kiosk leaves it.
struct Student {
    QString name = QStringLiteral("张三");
    QString idCardNum = QStringLiteral("11010119900101123X");
    int testSub = 1;
    QString carType;
    int carModel = 0;
    int sort = 1;            // SortSequence
    int signIn = 0;          // SignInSequence
    int hasVerify = 0;
    int daysAgo = 0;         // TestDate = today - daysAgo
    QString photoTable;
};
int addStudent(vm::DbConnection &db, const Student &s);

int signInSequence(vm::DbConnection &db, int id);
bool signInTimeSet(vm::DbConnection &db, int id);
// MaxSequence of today's sign-in counter of the group; -1 when it has no row.
int signInCounter(vm::DbConnection &db, int testSub, const QString &carType = {}, int carModel = 0);
// Counter rows that have given a number (a row made ready for a draw holds 0).
int signInCounterRows(vm::DbConnection &db);

using vmtest::PtyPeer;

} // namespace signintest
