/*
 * Modal dialog that collects a payer's name and ID number and, in a hall that divides subjects, a
 * subject from TFormSubjectSel. ButtonOKClick trims both fields, checks them in order and then
 * runs ChooseSubject; it sets OKFlag and accepts only when every step passes. Callers read
 * InputName, InputIDCardNum, InputSubject and OKFlag after exec returns, and Cancel rejects with
 * OKFlag still false.
 */
#include "UnitInput.h"

#include "UnitSubjectSel.h"

#include "MessagePrompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace feesort {

TFormInput::TFormInput(bool subjectDivided, vm::MessagePrompter &prompter, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_divided(subjectDivided)
    , m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("证件输入"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowState(windowState() & ~Qt::WindowMaximized);
    QFont big = font();
    big.setPointSize(16);
    setFont(big);

    auto *prompt = new QLabel(QStringLiteral("请输入您的姓名和证件号码："), this);
    EditName = new QLineEdit(this);
    EditIDCardNum = new QLineEdit(this);
    EditName->setMaxLength(50);
    EditIDCardNum->setMaxLength(50);
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("姓名："), EditName);
    form->addRow(QStringLiteral("证件号码："), EditIDCardNum);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    setFixedSize(520, 230);

    // The default chooser opens a modal TFormSubjectSel and reports its choice and OKFlag; being a
    // std::function member, it can be replaced before OK is pressed.
    ChooseSubject = [this](int &subject) {
        TFormSubjectSel chooser(m_prompter, this);
        chooser.exec();
        subject = chooser.SelectedSubject;
        return chooser.OKFlag;
    };
    connect(ButtonOK, &QPushButton::clicked, this, &TFormInput::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormInput::reject);
}

void TFormInput::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // A show made by the program resets OKFlag, so a dialog shown again does not keep an earlier
    // acceptance; window-system shows, such as a restore, leave it alone.
    if (!event->spontaneous())
        OKFlag = false;
}

void TFormInput::ButtonOKClick()
{
    // Trimming makes a field of only spaces count as empty, and the stored values are the trimmed
    // ones.
    InputName = EditName->text().trimmed();
    InputIDCardNum = EditIDCardNum->text().trimmed();
    if (InputName.isEmpty()) {
        m_prompter.warn(this, QStringLiteral("请输入您的姓名！"));
        EditName->setFocus();
        return;
    }
    if (InputIDCardNum.isEmpty()) {
        m_prompter.warn(this, QStringLiteral("请输入您的证件号码！"));
        EditIDCardNum->setFocus();
        return;
    }
    if (m_divided) {
        int subject = 0;
        const bool chosen = ChooseSubject(subject);
        InputSubject = subject;
        // A chooser closed without a choice leaves the dialog open with OKFlag false, so the payer
        // can press OK again or cancel.
        if (!chosen)
            return;
    }
    OKFlag = true;
    accept();
}

} // namespace feesort
