/*
 * A window listing operator accounts in a two-column grid, with add, edit and delete buttons.
 * Every show, and every add, edit or delete that saved, reloads m_rows from UserFlow and refills
 * the grid in that order. The handlers take Grid->currentRecord as an index into m_rows. Add and
 * edit both run a modal TFormUserAdd through openEditor; delete asks first, then retires the
 * account.
 */
#include "UnitUserMgr.h"

#include "DeskGrid.h"
#include "Prompter.h"
#include "TDMDesk.h"
#include "UnitUserAdd.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace desk {
namespace {
// Unit name logged with each failure.
const QString kUnit = QStringLiteral("UnitUserMgr");
}

TFormUserMgr::TFormUserMgr(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("用户管理"));
    Grid = new DeskGrid({QStringLiteral("用户名"), QStringLiteral("真实姓名")}, this);
    ButtonAdd = new QPushButton(QStringLiteral("添加"), this);
    ButtonMod = new QPushButton(QStringLiteral("修改"), this);
    ButtonDel = new QPushButton(QStringLiteral("删除"), this);
    for (QPushButton *b : {ButtonAdd, ButtonMod, ButtonDel})
        b->setAutoDefault(false);
    // Edit and delete stay off until a load finds at least one account.
    ButtonMod->setEnabled(false);
    ButtonDel->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonAdd);
    buttons->addWidget(ButtonMod);
    buttons->addWidget(ButtonDel);
    buttons->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addLayout(buttons);
    main->addWidget(Grid);

    connect(ButtonAdd, &QPushButton::clicked, this, &TFormUserMgr::ButtonAddClick);
    connect(ButtonMod, &QPushButton::clicked, this, &TFormUserMgr::ButtonModClick);
    connect(ButtonDel, &QPushButton::clicked, this, &TFormUserMgr::ButtonDelClick);
    // A double-click on a cell edits that account, as the edit button does.
    connect(Grid, &QTableWidget::cellDoubleClicked, this, &TFormUserMgr::ButtonModClick);
}

void TFormUserMgr::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Reloads on every show event, spontaneous ones included.
    LoadUsers();
}

void TFormUserMgr::LoadUsers()
{
    try {
        const WaitCursor wait;
        m_rows = m_flow.LoadUsers();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("数据查询失败，请检查网络！"));
        return;
    }
    QList<QStringList> cells;
    for (const UserRow &r : m_rows)
        cells.append({r.UserName, r.TrueName});
    Grid->setRows(cells);
    ButtonMod->setEnabled(!m_rows.isEmpty());
    ButtonDel->setEnabled(!m_rows.isEmpty());
}

void TFormUserMgr::openEditor(const UserRow *row)
{
    TFormUserAdd dlg(m_ctx, this);
    if (row) {
        dlg.EditingID = QString::number(row->id);
        dlg.EditName->setText(row->UserName);
        dlg.EditTrueName->setText(row->TrueName);
        // The stored password fills the field, so saving without retyping writes it back
        // unchanged.
        dlg.EditPasssword->setText(row->Password);
    }
    dlg.exec();
    if (dlg.OKFlag)
        LoadUsers();
}

void TFormUserMgr::ButtonAddClick() { openEditor(nullptr); }

void TFormUserMgr::ButtonModClick()
{
    const int r = Grid->currentRecord();
    // Covers no current row (-1) and an index past the end of m_rows.
    if (r < 0 || r >= m_rows.size())
        return;
    const UserRow row = m_rows[r];
    openEditor(&row);
}

void TFormUserMgr::ButtonDelClick()
{
    const int r = Grid->currentRecord();
    if (r < 0 || r >= m_rows.size())
        return;
    const UserRow row = m_rows[r];
    if (!m_ctx.prompter.ask(this, QStringLiteral("用户管理"),
                            QStringLiteral("是否删除用户 ") + row.UserName + QStringLiteral("？"), Prompter::Icon::Warning))
        return;
    try {
        const WaitCursor wait;
        // Retiring sets InUse to 0, and the list query reads only rows with InUse 1, so the reload
        // drops the account.
        m_flow.retire(row.id);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("操作失败！"));
        return;
    }
    m_ctx.prompter.show(this, QStringLiteral("用户管理"), QStringLiteral("删除成功！"), Prompter::Icon::None);
    LoadUsers();
}

} // namespace desk
