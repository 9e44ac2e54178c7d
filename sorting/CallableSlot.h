#pragma once
#include "DbConnection.h"

#include <initializer_list>

namespace sorting {

// At a site that calls by exam slot the desk offers only the slots listed in
// baseinfo_kscc: a row numbered in any other slot (slot 0 above all) is signed
// in but never called, and the gate keeps telling him to wait. Every row the
// kiosk creates or numbers there must carry a listed slot.
bool isCallableSlot(vm::DbConnection &conn, int slot);

// The first of `preferred` that is callable; else the first listed slot; else
// (no slot listed at all) the first of `preferred`, or 0 without one.
int callableSlot(vm::DbConnection &conn, std::initializer_list<int> preferred);

// The slot a new row of the day takes by the site's rule: the highest slot among
// today's subject-1 and subject-4 rows; 0 on a day without such rows.
int highestSubject14Slot(vm::DbConnection &conn);

// The slot of a row the kiosk creates at a slot site: the site's rule, else the
// candidate's own booked slot (`ownSlot`), else the first listed slot.
int slotForNewRow(vm::DbConnection &conn, int ownSlot);

} // namespace sorting
