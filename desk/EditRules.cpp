/*
 * Installs typing-time validators on line edits; each validator is parented to its edit, so it is
 * deleted together with that field.
 */
#include "EditRules.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace desk {

void setDigitsOnly(QLineEdit *edit, int digits)
{
    edit->setMaxLength(digits);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), edit));
}

void setMoneyValidator(QLineEdit *edit)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,12}(\\.\\d{0,2})?")), edit));
}

} // namespace desk
