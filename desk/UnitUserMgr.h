/*
 * Declares the operator-account list window; its widgets are public, m_rows keeps the accounts as
 * last loaded, and rows() exposes them read-only.
 */
#pragma once
#include "DeskContext.h"
#include "UnitBaseForm.h"
#include "UserFlow.h"

class QPushButton;

namespace desk {

class DeskGrid;

// The list of operator accounts with add, edit and retire.
class TFormUserMgr : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormUserMgr(DeskContext &ctx, QWidget *parent = nullptr);

    DeskGrid *Grid = nullptr;
    QPushButton *ButtonAdd = nullptr;
    QPushButton *ButtonMod = nullptr;
    QPushButton *ButtonDel = nullptr;

    void LoadUsers();
    void ButtonAddClick();
    void ButtonModClick();
    void ButtonDelClick();

    const QList<UserRow> &rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    // A null row opens an empty editor for a new account.
    void openEditor(const UserRow *row);

    DeskContext &m_ctx;
    UserFlow m_flow;
    QList<UserRow> m_rows;
};

} // namespace desk
