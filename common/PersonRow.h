#pragma once
#include "IdLookup.h"

#include <QString>

namespace vm {

// Which of a person's rows is his row.
//
// A person may hold several rows of one subject and day: booked once under the
// full and once under the masked number, or a corrected booking imported again.
// Every program that reads or writes "his" row must pick the same one, or one
// person becomes several candidates (checked at one station on one row, numbered
// at the kiosk on another, refused at the gate on a third).
//
// His row is the one that has gone furthest: verified, then signed in, then
// numbered, then charge-checked; among rows equally far, the lowest id. A row
// added later has gone nowhere and has the higher id, so it never takes over
// from a row already chosen. Rows of other days never take part: every lookup
// that uses this order also keeps to one day (today, for every verdict).
//
// personRowOrder() is the ORDER BY terms (without "order by"); `alias` names the
// table where the statement joins several ("s" gives "s.HasVerify desc, ...").
QString personRowOrder(const QString &alias = QString());

// " order by <personRowOrder> limit 1": the tail of a lookup of his row.
QString personRowTail(const QString &alias = QString());

// From one of his rows, the number that finds all of them with
// idCardCondition(): the number as read at the kiosk (IDCardNumEX) when it is
// a form of the row's own number, else the row's number. A row booked under
// the masked number alone only leads to rows of the masked number.
QString personNumber(const QString &idCardNum, const QString &idCardNumEX);

// From any one of his rows, the condition that finds all of them: rows of his
// full number (personNumber()), and rows booked under its masked form with the
// same name. Two full numbers are two people; a masked number alone does not
// tell two people apart, so it matches only with the name. From a row booked
// under the masked number, with nothing read at the kiosk, the condition
// reaches the full-number rows whose masked form and name are his. The
// relation holds both ways: from each of his rows the same rows are found and
// the same one is his row. An empty number matches no row.
IdCardCondition personRowsCondition(const QString &idCardNum, const QString &idCardNumEX, const QString &name);

} // namespace vm
