/*
 * Builds the booking-check widget: a checkbox above a group box that holds the serial-number edit,
 * the request-type edit, four site-code edits and the subject-4 exception box, laid out as a form.
 * load fills it from settings, input reads the widgets back, and field maps a problem field to the
 * edit that should take the focus. Ticking the checkbox enables the group; unticking empties every
 * edit and the exception box, then disables it.
 */
#include "BookingCheckGroup.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vm {

BookingCheckGroup::BookingCheckGroup(QWidget *parent)
    : QWidget(parent)
{
    cbYY = new QCheckBox(QStringLiteral("验证学员是否预约"), this);
    gbYY = new QGroupBox(this);
    // The group starts disabled; only load with the check on, or a click that ticks cbYY, enables
    // it.
    gbYY->setEnabled(false);
    edtJKXLH = new QLineEdit(gbYY);
    edtQQLX = new QLineEdit(gbYY);
    for (QLineEdit *&e : edtKCDM)
        e = new QLineEdit(gbYY);
    cbYY_NOT4 = new QCheckBox(QStringLiteral("参加安全文明考试的考生不作验证"), gbYY);

    auto *form = new QFormLayout(gbYY);
    form->addRow(QStringLiteral("接口序列号："), edtJKXLH);
    form->addRow(QStringLiteral("请求类型："), edtQQLX);
    // Row i pairs with edtKCDM[i], which is subject i + 1.
    const char *const names[] = {"考场代码：科一", "考场代码：科二", "考场代码：科三", "考场代码：科四"};
    for (int i = 0; i < 4; ++i)
        form->addRow(QString::fromUtf8(names[i]), edtKCDM[i]);
    form->addRow(cbYY_NOT4);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cbYY);
    layout->addWidget(gbYY);
    // clicked fires only when the user clicks, not on setChecked, so load has to enable the group
    // itself.
    connect(cbYY, &QCheckBox::clicked, this, [this] { cbYYClick(); });
}

void BookingCheckGroup::load(const BookingCheckSettings &s)
{
    const QString one = QStringLiteral("1");
    // Any value other than "1" leaves the widgets untouched, so a fresh group stays unticked,
    // empty and disabled.
    if (s.CheckYY != one)
        return;
    cbYY->setChecked(true);
    gbYY->setEnabled(true);
    edtJKXLH->setText(s.CheckYY_JKXLH);
    edtQQLX->setText(s.CheckYY_QQLX);
    for (int i = 0; i < 4; ++i)
        edtKCDM[i]->setText(s.siteCode(i + 1));
    cbYY_NOT4->setChecked(s.CheckYY_NOT4 == one);
}

BookingCheckInput BookingCheckGroup::input() const
{
    BookingCheckInput in;
    in.on = cbYY->isChecked();
    in.jkxlh = edtJKXLH->text();
    in.qqlx = edtQQLX->text();
    for (int i = 0; i < 4; ++i)
        in.kcdm[i] = edtKCDM[i]->text();
    in.not4 = cbYY_NOT4->isChecked();
    return in;
}

QLineEdit *BookingCheckGroup::field(BookingCheckField f) const
{
    switch (f) {
    case BookingCheckField::Jkxlh: return edtJKXLH;
    case BookingCheckField::Qqlx: return edtQQLX;
    case BookingCheckField::Kcdm1: return edtKCDM[0];
    case BookingCheckField::Kcdm2: return edtKCDM[1];
    case BookingCheckField::Kcdm3: return edtKCDM[2];
    case BookingCheckField::Kcdm4: return edtKCDM[3];
    case BookingCheckField::None: break;
    }
    // None, and any value outside the listed cases, gives null.
    return nullptr;
}

void BookingCheckGroup::cbYYClick()
{
    if (cbYY->isChecked()) {
        gbYY->setEnabled(true);
        return;
    }
    // Unticking empties the fields before disabling the group, so input() then returns blank
    // fields along with on = false.
    edtJKXLH->clear();
    edtQQLX->clear();
    for (QLineEdit *e : edtKCDM)
        e->clear();
    cbYY_NOT4->setChecked(false);
    gbYY->setEnabled(false);
}

} // namespace vm
