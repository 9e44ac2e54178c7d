#pragma once
#include "DbConnection.h"

namespace vm {

// The identity number with characters `first`..`last` (from 1) replaced by
// `mask` when it has at least 13 characters, otherwise empty.
QString MaskText(const QString &text, int first = 7, int last = 12, QChar mask = QLatin1Char('*'));

// Booked rows may hold the masked number: a lookup by card number matches
// either form when the masked form exists. An empty or blank number matches
// no row at all.
struct IdCardCondition {
    QString sql;       // "(IDCardNum=:aIDCardNum or IDCardNum=:IDCardNumEX)" or "IDCardNum=:aIDCardNum"
    SqlParams params;
};
IdCardCondition idCardCondition(const QString &number);
// The full number alone, for tables that never hold the masked form (staff):
// "IDCardNum=:aIDCardNum", and like idCardCondition() no row for an empty or
// blank number.
IdCardCondition fullIdCardCondition(const QString &number);

} // namespace vm
