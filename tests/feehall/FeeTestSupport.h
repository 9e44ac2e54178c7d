/*
 * Shared helpers for the fee-hall tests: addTicket inserts a ticket row and returns its id,
 * setDivided switches the hall's subject division, and intOf reads one integer from a query.
 */
#pragma once
#include "SpeechLog.h"
#include "TestDb.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace feetest {

// A ticket row of today as the kiosk and the windows leave it; returns its id.
inline int addTicket(vm::DbConnection &db, int sequence, int subject = 0, int status = 0, int windowNum = 0,
                     const QString &name = QStringLiteral("张三"),
                     const QString &idCard = QStringLiteral("110101199001011234"),
                     const QString &date = QStringLiteral("CURRENT_DATE"))
{
    // date is spliced in as SQL text rather than bound, so callers can pass an expression such as
    // CURRENT_DATE - INTERVAL 1 DAY.
    db.exec(QStringLiteral("insert into fee_stuinfo set Name=:n, IDCardNum=:d, FeeDate=%1, SortSequence=:q,"
                           " SubjectSelected=:s, Status=:t, WindowNum=:w")
                .arg(date),
            {{"n", name}, {"d", idCard}, {"q", sequence}, {"s", subject}, {"t", status}, {"w", windowNum}});
    // LAST_INSERT_ID is per connection, so it returns the id of this insert.
    return db.scalar(QStringLiteral("select LAST_INSERT_ID()")).toInt();
}

inline void setDivided(vm::DbConnection &db, bool divided)
{
    // Sets every subject_divide row to 1 or 0.
    db.exec(QStringLiteral("update subject_divide set subject_divide=:v"), {{"v", divided ? 1 : 0}});
}

inline int intOf(vm::DbConnection &db, const QString &sql, const vm::SqlParams &params = {})
{
    return db.scalar(sql, params).toInt();
}

} // namespace feetest
