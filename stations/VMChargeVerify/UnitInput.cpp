/*
 * Builds the fixed-size modal "证件输入" dialog and turns its two buttons into its result: OK stores
 * the trimmed typed number in InputIDCardNum and accepts, Cancel empties it and rejects. The main
 * form's ManualInput reads InputIDCardNum after exec, so an empty value there means no number was
 * given.
 */
#include "UnitInput.h"

#include "MessagePrompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace charge {

TFormInput::TFormInput(vm::MessagePrompter &prompter, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("证件输入"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    // With CustomizeWindowHint and only the title hint, the title bar shows no close or system
    // buttons, so the two buttons are the dialog's visible ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *prompt = new QLabel(QStringLiteral("请输入考生的证件号码："), this);
    QFont pf = prompt->font();
    pf.setPointSize(14);
    prompt->setFont(pf);
    EditIDCardNum = new QLineEdit(this);
    EditIDCardNum->setMaxLength(50);
    QFont ef = EditIDCardNum->font();
    ef.setPointSize(16);
    EditIDCardNum->setFont(ef);
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    ButtonOK->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(EditIDCardNum);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    setFixedSize(420, 160);

    connect(ButtonOK, &QPushButton::clicked, this, &TFormInput::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormInput::ButtonCancelClick);
}

void TFormInput::ButtonOKClick()
{
    // A number of spaces only counts as empty: the warning shows, the focus goes back to the edit
    // and the dialog stays open.
    const QString number = EditIDCardNum->text().trimmed();
    if (number.isEmpty()) {
        m_prompter.warn(this, QStringLiteral("请输入您的证件号码！"));
        EditIDCardNum->setFocus();
        return;
    }
    InputIDCardNum = number;
    accept();
}

void TFormInput::ButtonCancelClick()
{
    // Empty is what the caller takes as "cancelled".
    InputIDCardNum.clear();
    reject();
}

} // namespace charge
