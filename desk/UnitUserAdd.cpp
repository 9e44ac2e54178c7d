/*
 * A dialog for adding or editing an operator account, where UserFlow::save does every check and
 * the write. On success it sets OKFlag, shows the flow's message and accepts. On failure it warns
 * and focuses the field the outcome names, selecting the name's text only when asked. The caller
 * fills EditingID and the fields before exec.
 */
#include "UnitUserAdd.h"

#include "Prompter.h"
#include "TDMDesk.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace desk {

TFormUserAdd::TFormUserAdd(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("用户管理"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    EditName = new QLineEdit(this);
    EditName->setMaxLength(20);
    EditTrueName = new QLineEdit(this);
    EditTrueName->setMaxLength(20);
    EditPasssword = new QLineEdit(this);
    EditPasssword->setMaxLength(30);
    EditPasssword->setEchoMode(QLineEdit::Password);
    ButtonSave = new QPushButton(QStringLiteral("保存"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    // Without auto-default, pressing Enter in a field does not trigger a save.
    ButtonSave->setAutoDefault(false);
    ButtonCancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用 户 名："), EditName);
    form->addRow(QStringLiteral("真实姓名："), EditTrueName);
    form->addRow(QStringLiteral("登陆密码："), EditPasssword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonSave);
    buttons->addWidget(ButtonCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);

    connect(ButtonSave, &QPushButton::clicked, this, &TFormUserAdd::ButtonSaveClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormUserAdd::ButtonSaveClick()
{
    UserSaveOutcome o;
    {
        // The wait cursor ends with this block, before any message box opens.
        const WaitCursor wait;
        o = m_flow.save(EditingID, EditName->text(), EditTrueName->text(), EditPasssword->text());
    }
    if (o.ok) {
        OKFlag = true;
        m_ctx.prompter.show(this, kCaption, o.message, Prompter::Icon::None);
        accept();
        return;
    }
    m_ctx.prompter.warn(this, kCaption, o.message);
    switch (o.focus) {
    case UserField::Name:
        EditName->setFocus();
        // Only the name field ever has its text selected; the flow sets selectAll for a duplicate
        // name.
        if (o.selectAll)
            EditName->selectAll();
        break;
    case UserField::TrueName: EditTrueName->setFocus(); break;
    case UserField::Password: EditPasssword->setFocus(); break;
    case UserField::None: break;
    }
}

} // namespace desk
