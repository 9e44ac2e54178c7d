/*
 * Declares the recharge dialog. Its labels are filled once from a BalanceRow, and RechargeAmount
 * holds the accepted amount after exec, or 0 if the dialog was not accepted.
 */
#pragma once
#include "DeskContext.h"
#include "RechargeFlow.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace desk {

// The amount of one recharge for the staff member shown.
class TFormRecharge : public QDialog {
    Q_OBJECT
public:
    TFormRecharge(DeskContext &ctx, const BalanceRow &row, QWidget *parent = nullptr);

    Money RechargeAmount = 0;

    QLabel *LabelName = nullptr;
    QLabel *LabelIDCardNum = nullptr;
    QLabel *LabelICCardNum = nullptr;
    QLabel *LabelICCardNo = nullptr;
    QLabel *LabelBalance = nullptr;
    QLineEdit *edtAmount = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnQuit = nullptr;

    void btnSaveClick();

private:
    DeskContext &m_ctx;
};

} // namespace desk
