/*
 * Inserts student_info rows for tests: one row from a list of columns, or many generated rows in
 * one statement.
 */
#include "StudentRows.h"

#include <QStringList>

namespace vmtest {

int insertStudent(vm::DbConnection &db, const vm::SqlParams &columns, int dayOffset)
{
    QStringList sets{QStringLiteral("TestDate=CURRENT_DATE + interval :aDayOffset day")};
    vm::SqlParams values{{QStringLiteral("aDayOffset"), dayOffset}};
    // Column names are put into the statement in backquotes, and values are bound as c0, c1 and so
    // on: {{"Name", x}} adds `Name`=:c0.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString name = QStringLiteral("c%1").arg(i);
        sets << QStringLiteral("`%1`=:%2").arg(columns[i].first, name);
        values << qMakePair(name, columns[i].second);
    }
    db.exec(QStringLiteral("insert into student_info set ") + sets.join(QStringLiteral(", ")), values);
    return db.scalar(QStringLiteral("select LAST_INSERT_ID()")).toInt();
}

void insertOtherCandidates(vm::DbConnection &db, int n)
{
    // The sequence table gives one row per number from 1 to n; for n = 3, TestSub is 2, 3 and 4,
    // since 1 + seq mod 4 wraps to 1 at seq 4.
    db.exec(QStringLiteral("insert into student_info (`Name`, IDCardNum, TestDate, TestSub, CarType) "
                           "select concat('考生', seq), concat('2201011990', lpad(seq, 8, '0')), CURRENT_DATE, "
                           "1 + seq mod 4, 'C1' from seq_1_to_%1")
                .arg(n));
    // Refreshes the statistics so the planner sees the table's new size.
    db.exec(QStringLiteral("analyze table student_info"));
}

} // namespace vmtest
