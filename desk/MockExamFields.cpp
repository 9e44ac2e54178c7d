/*
 * Builds the add dialogs' exam fields and the list filters as widgets parented to `owner`, places
 * them in the caller's form or row, and returns pointers to them. Both share the today-dated
 * calendar editors and the subject items.
 */
#include "MockExamFields.h"

#include "DeskTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace desk {
namespace {
QDateEdit *dayEdit(QWidget *owner)
{
    auto *e = new QDateEdit(QDate::currentDate(), owner);
    e->setCalendarPopup(true);
    return e;
}

void addSubjects(QComboBox *box)
{
    // Each subject carries its TestSub code as item data, so callers read 2 or 3 from the data,
    // not the text.
    box->addItem(QStringLiteral("科目二"), 2);
    box->addItem(QStringLiteral("科目三"), 3);
}
} // namespace

MockExamFields addMockExamFields(QWidget *owner, QFormLayout *form)
{
    MockExamFields f{};
    f.day = dayEdit(owner);
    f.subject = new QComboBox(owner);
    addSubjects(f.subject);
    f.carType = new QComboBox(owner);
    for (const QString &c : carTypeList())
        f.carType->addItem(c, c);
    f.newModel = new QCheckBox(QStringLiteral("新捷达"), owner);
    form->addRow(QStringLiteral("考试日期"), f.day);
    form->addRow(QStringLiteral("考试科目"), f.subject);
    form->addRow(QStringLiteral("考试车型"), f.carType);
    form->addRow(QStringLiteral("教练车型"), f.newModel);
    return f;
}

MockListFilters addMockListFilters(QWidget *owner, QHBoxLayout *row)
{
    MockListFilters f{};
    f.from = dayEdit(owner);
    f.to = dayEdit(owner);
    f.subject = new QComboBox(owner);
    f.subject->addItem(QStringLiteral("全部"), 0);
    addSubjects(f.subject);
    f.carType = new QComboBox(owner);
    // Unlike the add dialog's items, these car-type items carry no data, so a choice is read from
    // its text, with "全部" at index 0; the subject filter instead gives "全部" the data 0.
    f.carType->addItem(QStringLiteral("全部"));
    f.carType->addItems(carTypeList());
    row->addWidget(new QLabel(QStringLiteral("起始日期"), owner));
    row->addWidget(f.from);
    row->addWidget(new QLabel(QStringLiteral("结束日期"), owner));
    row->addWidget(f.to);
    row->addWidget(new QLabel(QStringLiteral("考试科目"), owner));
    row->addWidget(f.subject);
    row->addWidget(new QLabel(QStringLiteral("考试车型"), owner));
    row->addWidget(f.carType);
    return f;
}

} // namespace desk
