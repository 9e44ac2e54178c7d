#pragma once
#include "DbConnection.h"

namespace vmtest {

// One student_info row dated `dayOffset` days from today (negative: days ago)
// with the given columns, name to value; columns left out keep the table's
// defaults. Returns the row's id.
int insertStudent(vm::DbConnection &db, const vm::SqlParams &columns, int dayOffset = 0);

} // namespace vmtest
