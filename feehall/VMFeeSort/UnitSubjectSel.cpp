/*
 * Modal chooser with three radio buttons, one for each subject. OK maps the checked button to 1, 2
 * or 3 and sets OKFlag before accepting. With nothing checked it warns and stays open. Closing the
 * window leaves OKFlag false and SelectedSubject 0, which callers read as no choice.
 */
#include "UnitSubjectSel.h"

#include "MessagePrompter.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace feesort {

TFormSubjectSel::TFormSubjectSel(vm::MessagePrompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("选择科目"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    RadioSub1 = new QRadioButton(QStringLiteral("科目一"), this);
    RadioSub2 = new QRadioButton(QStringLiteral("科目二"), this);
    RadioSub3 = new QRadioButton(QStringLiteral("科目三"), this);
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    QFont big = font();
    big.setPointSize(18);
    auto *layout = new QVBoxLayout(this);
    auto *radios = new QHBoxLayout;
    for (QRadioButton *r : {RadioSub1, RadioSub2, RadioSub3}) {
        r->setFont(big);
        radios->addWidget(r);
    }
    layout->addLayout(radios);
    ButtonOK->setFont(big);
    layout->addWidget(ButtonOK, 0, Qt::AlignHCenter);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormSubjectSel::ButtonOKClick);
}

void TFormSubjectSel::ButtonOKClick()
{
    // The first checked button in order 1, 2, 3 decides the subject.
    if (RadioSub1->isChecked())
        SelectedSubject = 1;
    else if (RadioSub2->isChecked())
        SelectedSubject = 2;
    else if (RadioSub3->isChecked())
        SelectedSubject = 3;
    else {
        // Returning without accept keeps the dialog open, so a choice can still be made.
        m_prompter.warn(this, QStringLiteral("请选择科目！"));
        return;
    }
    OKFlag = true;
    accept();
}

} // namespace feesort
