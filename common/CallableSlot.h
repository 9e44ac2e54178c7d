#pragma once
#include "DbConnection.h"

#include <QList>

#include <initializer_list>

namespace vm {

// At a site that calls by exam slot the desk's dispatch offers only the slots
// listed in baseinfo_kscc: a row numbered in any other slot (slot 0 above all)
// is signed in but never called, and the gate keeps telling him to wait. Every
// row a program creates or numbers there must carry a listed slot.

// The listed slots above 0, in the order the desk lists them.
QList<int> listedSlots(DbConnection &conn);

// The first of `preferred` that is among the `listed` slots; else the first
// listed slot; else (no slot listed at all) the first of `preferred`, or 0
// without one.
int callableSlot(const QList<int> &listed, std::initializer_list<int> preferred);
// The same against the slots listed now.
int callableSlot(DbConnection &conn, std::initializer_list<int> preferred);

// The slot a new row of the day takes by the site's rule: the highest slot among
// today's subject-1 and subject-4 rows; 0 on a day without such rows.
int highestSubject14Slot(DbConnection &conn);

// The slot of a row the kiosk creates at a slot site: the site's rule, else the
// candidate's own booked slot (`ownSlot`), else the first listed slot.
int slotForNewRow(DbConnection &conn, int ownSlot);

} // namespace vm
