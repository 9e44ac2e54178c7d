/*
 * A modal dialog for registering or editing one staff member. TFormEmployeeReg's runEditor sets
 * EditingID, EditingSubIDs and the four line edits before exec, then reads OKFlag to decide
 * whether to reload its list.
 */
#pragma once
#include "DeskContext.h"
#include "EmployeeFlow.h"
#include "UnitBaseForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace desk {

// Registers a staff member, or edits the one named by EditingID.
class TFormEmpReg : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormEmpReg(DeskContext &ctx, QWidget *parent = nullptr);

    int EditingID = 0;
    QString EditingSubIDs;
    // The list form reads this after exec and reloads its rows only when it is true.
    bool OKFlag = false;

    QLineEdit *edtName = nullptr;
    QLineEdit *edtIDCardNum = nullptr;
    QLineEdit *edtICNum = nullptr;
    QLineEdit *edtICNo = nullptr;
    QList<QCheckBox *> cgSub;
    QPushButton *btnSave = nullptr;
    QPushButton *btnQuit = nullptr;

    void btnSaveClick();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DeskContext &m_ctx;
    EmployeeFlow m_flow;
    QString KeyBuffer;
};

} // namespace desk
