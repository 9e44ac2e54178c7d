#pragma once
#include "DbConnection.h"

namespace vm {

enum class MonthlyKind { Finger, Photo };

// "student_finger_yyyymm" / "student_photo_yyyymm" of the server's current month.
QString monthlyTableName(DbConnection &conn, MonthlyKind kind);
QString monthlyTableName(MonthlyKind kind, const QString &yyyymm);
// The creating statement of one monthly table (DDL: never inside a transaction).
QString monthlyTableStatement(const QString &tableName, MonthlyKind kind);
// Creates the month's table if missing and returns its name.
QString ensureMonthlyTable(DbConnection &conn, MonthlyKind kind);

// Adds the ChargeVerify columns of baseinfo_set and student_info where missing.
void ensureChargeVerifyColumns(DbConnection &conn);

} // namespace vm
