/*
 * Builds and runs the manual entry dialog: two line edits, each limited to 50 characters, laid out
 * in a form above an OK and a cancel button. OK copies the trimmed number and name into the public
 * fields and accepts. Cancel rejects and leaves both fields empty.
 */
#include "UnitInput.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorting {

TFormInput::TFormInput(vm::MessagePrompter &prompter, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("证件输入"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    edtIDCardNum = new QLineEdit(this);
    edtIDCardNum->setMaxLength(50);
    edtName = new QLineEdit(this);
    edtName->setMaxLength(50);
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonQuit = new QPushButton(QStringLiteral("取消"), this);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("请输入您的证件号码："), edtIDCardNum);
    form->addRow(QStringLiteral("请输入您的姓名："), edtName);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonQuit);
    layout->addLayout(buttons);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormInput::ButtonOKClick);
    connect(ButtonQuit, &QPushButton::clicked, this, &TFormInput::reject);
}

// An all-blank number warns through the prompter, puts focus back on the number edit and keeps the
// dialog open. The name may be empty. The fields are set only on this path.
void TFormInput::ButtonOKClick()
{
    const QString number = edtIDCardNum->text().trimmed();
    if (number.isEmpty()) {
        m_prompter.warn(this, QStringLiteral("请输入您的证件号码！"));
        edtIDCardNum->setFocus();
        return;
    }
    IDCardNum = number;
    Name = edtName->text().trimmed();
    accept();
}

} // namespace sorting
