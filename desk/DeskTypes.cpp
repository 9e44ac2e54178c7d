/*
 * Shared desk helpers: search-field text, the car-type list, day and date-time texts, and failure
 * logging.
 */
#include "DeskTypes.h"

#include "UnitDebugLog.h"

#include <QDateTime>
#include <QVariant>

namespace desk {

QString searchTerm(const QString &typed, const QString &hint)
{
    const QString t = typed.trimmed();
    // Trimming comes first, so a hint with spaces around it still reads as empty.
    return t == hint ? QString() : t;
}

const QStringList &carTypeList()
{
    // Built once, on the first call, and shared by every caller.
    static const QStringList types{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("B1"),
                                   QStringLiteral("B2"), QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3"),
                                   QStringLiteral("C4"), QStringLiteral("C5")};
    return types;
}

QString dayText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// A NULL value gives the empty text, not an invalid date's text.
QString dateText(const QVariant &v) { return v.isNull() ? QString() : dayText(v.toDate()); }

QString dateTimeText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void logFailure(const QString &unit, const QString &prefix, const QString &text)
{
    // The prefix and the text make one entry under the program's name and the unit.
    vm::WriteDebugLog(nullptr, kProgram, unit, prefix + text);
}

} // namespace desk
