/*
 * Checks that a name read from a row is exactly a monthly table name of the given kind: the prefix
 * in any letter case, then six digits and nothing more.
 */
#include "MonthlyTableName.h"

#include <QRegularExpression>

namespace vm {

bool isMonthlyTableName(const QString &name, MonthlyKind kind)
{
    static const QRegularExpression photo(QStringLiteral("^student_photo_[0-9]{6}$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression finger(QStringLiteral("^student_finger_[0-9]{6}$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return (kind == MonthlyKind::Photo ? photo : finger).match(name).hasMatch();
}

} // namespace vm
