#pragma once
#include "BookingCheckSettings.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace vm {

// The booking-check part of a settings dialog: the switch "验证学员是否预约"
// and the group it enables, with the service's serial number, the request
// kind, the exam-site code of each subject and the subject-4 exception.
// Unticking the switch empties and disables the group.
class BookingCheckGroup : public QWidget {
public:
    explicit BookingCheckGroup(QWidget *parent = nullptr);

    // Shows `s`; with the check off the group stays empty and disabled.
    void load(const BookingCheckSettings &s);
    BookingCheckInput input() const;
    // The edit a problem with `f` sends the focus back to; null for None.
    QLineEdit *field(BookingCheckField f) const;

    QCheckBox *cbYY;
    QGroupBox *gbYY;
    QLineEdit *edtJKXLH, *edtQQLX;
    std::array<QLineEdit *, 4> edtKCDM;   // subjects 1 to 4
    QCheckBox *cbYY_NOT4;

private:
    void cbYYClick();
};

} // namespace vm
