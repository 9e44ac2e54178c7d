/*
 * Declares the price dialog; after an accepted exec(), PriceAmount holds the saved amount,
 * otherwise the amount it was opened with.
 */
#pragma once
#include "DeskContext.h"
#include "RechargeFlow.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace desk {

// The deduction price of the staff cards.
class TFormSetPrice : public QDialog {
    Q_OBJECT
public:
    TFormSetPrice(DeskContext &ctx, Money price, QWidget *parent = nullptr);

    Money PriceAmount = 0;

    QLineEdit *edtAmount = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnQuit = nullptr;

    void btnSaveClick();

private:
    DeskContext &m_ctx;
};

} // namespace desk
