#pragma once
#include "DbConnection.h"

namespace vmtest {

// One student_info row dated `dayOffset` days from today (negative: days ago)
// with the given columns, name to value; columns left out keep the table's
// defaults. Returns the row's id.
int insertStudent(vm::DbConnection &db, const vm::SqlParams &columns, int dayOffset = 0);

// `n` other people's rows of today, then fresh table statistics: enough for the
// server to look a number up through its index, which returns a row booked
// under the masked number before one under the full number. A choice among
// rows that only looks right in id order on a small table shows its fault here.
void insertOtherCandidates(vm::DbConnection &db, int n);

} // namespace vmtest
