#pragma once
#include <QString>

#include <array>

namespace vm {

class ConfigValues;
class IniFile;

// The booking-check keys of a program's settings file: the switch, the
// service's serial number and request kind, the exam-site code of each subject,
// the built-in endpoint switch and the subject-4 exception. Kept as the texts
// the file holds.
struct BookingCheckSettings {
    QString CheckYY = QStringLiteral("0");
    QString CheckYY_JKXLH;
    QString CheckYY_QQLX;
    QString CheckYY_KCDM1, CheckYY_KCDM2, CheckYY_KCDM3, CheckYY_KCDM4;
    QString CheckYY_UseDef = QStringLiteral("0");
    QString CheckYY_NOT4 = QStringLiteral("0");

    // CheckYY_KCDM1 ... 4 for subjects 1 to 4; empty for other codes.
    QString siteCode(int testSub) const;
};

// Reads the keys, each missing one at its default; the three switches through
// the shared rule, so that a value other than 0 or 1 is logged.
void readBookingCheck(const ConfigValues &values, BookingCheckSettings &s);
// Sets the keys in the settings dialogs' order in the profile (the dialog
// saves it with its other keys).
void setBookingCheck(IniFile &ini, const QString &section, const BookingCheckSettings &s);

// The booking group of a settings dialog as the operator left it.
struct BookingCheckInput {
    bool on = false;   // cbYY
    QString jkxlh, qqlx;
    std::array<QString, 4> kcdm;   // subjects 1 to 4
    bool not4 = false;             // cbYY_NOT4
};

enum class BookingCheckField { None, Jkxlh, Qqlx, Kcdm1, Kcdm2, Kcdm3, Kcdm4 };

struct BookingCheckProblem {
    QString message;   // empty: the group is fine
    BookingCheckField field = BookingCheckField::None;
};

// Checks the group (serial number, request kind, then the code of each ticked
// subject) and, when it passes, takes it into `out` trimmed; with the check
// off the texts are emptied. On a problem `out` is left as it was.
BookingCheckProblem takeBookingCheck(const BookingCheckInput &in, const std::array<bool, 4> &subjects,
                                     BookingCheckSettings &out);

} // namespace vm
