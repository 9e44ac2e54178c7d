#pragma once
#include "MonthlyTables.h"

namespace vm {

// Rows name their monthly table (student_info.PhotoTable): such a name is pasted
// into a statement, so only "student_photo_" or "student_finger_" followed by
// six digits is ever accepted from a row.
bool isMonthlyTableName(const QString &name, MonthlyKind kind);

} // namespace vm
