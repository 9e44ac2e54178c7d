/*
 * Declares the add-or-edit dialog for one mock-list quota; callers set EditingID, empty for a new
 * quota, before showing it and read OKFlag after exec.
 */
#pragma once
#include "DeskContext.h"
#include "UnMockLimitFlow.h"
#include "UnitBaseForm.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace desk {

// Adds a quota, or changes the number of one.
class TFormUnMockLimitAdd : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormUnMockLimitAdd(DeskContext &ctx, QWidget *parent = nullptr);

    QString EditingID;
    // Stays false on cancel and on any failed save.
    bool OKFlag = false;

    QDateEdit *DateTest = nullptr;
    QComboBox *cbSub = nullptr;
    QComboBox *cbCarType = nullptr;
    QCheckBox *cbNew = nullptr;
    QLineEdit *edtNum = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnNo = nullptr;

    void FormShow();
    void btnOKClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    DeskContext &m_ctx;
    UnMockLimitFlow m_flow;
};

} // namespace desk
