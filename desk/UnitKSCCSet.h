/*
 * The exam slot screen. Its widgets and handlers are public so they can be driven directly, and
 * rows() exposes m_rows. LoadSessions can run at any time; it replaces m_rows and refreshes the
 * grid together, and it clears both if the query fails.
 */
#pragma once
#include "DeskContext.h"
#include "KsccFlow.h"
#include "UnitBaseForm.h"

class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace desk {

class DeskGrid;

// The day's exam slots.
class TFormKSCCSet : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormKSCCSet(DeskContext &ctx, QWidget *parent = nullptr);

    QLineEdit *edtName = nullptr;
    QLineEdit *edtCC = nullptr;
    QTimeEdit *TimeB = nullptr;
    QTimeEdit *TimeE = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnQuit = nullptr;
    DeskGrid *Grid = nullptr;

    void LoadSessions();
    void btnAddClick();
    void btnDelClick();
    void btnSaveClick();

    const QList<KsccRow> &rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRows();

    DeskContext &m_ctx;
    KsccFlow m_flow;
    QList<KsccRow> m_rows;   // the names and numbers in grid order
};

} // namespace desk
