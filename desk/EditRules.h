#pragma once

class QLineEdit;

namespace desk {

// What the desk's entry fields accept while typed.

// Digits only, at most `digits` of them.
void setDigitsOnly(QLineEdit *edit, int digits);
// An amount of money: up to 12 digits and 2 decimals.
void setMoneyValidator(QLineEdit *edit);

} // namespace desk
