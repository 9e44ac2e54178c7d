#pragma once
#include "DeskContext.h"
#include "UnitBaseForm.h"
#include "UserFlow.h"

class QLineEdit;
class QPushButton;

namespace desk {

// Adds an operator account, or edits the one named by EditingID.
class TFormUserAdd : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormUserAdd(DeskContext &ctx, QWidget *parent = nullptr);

    QString EditingID;
    bool OKFlag = false;

    QLineEdit *EditName = nullptr;
    QLineEdit *EditTrueName = nullptr;
    QLineEdit *EditPasssword = nullptr;
    QPushButton *ButtonSave = nullptr;
    QPushButton *ButtonCancel = nullptr;

    void ButtonSaveClick();

private:
    DeskContext &m_ctx;
    UserFlow m_flow;
};

} // namespace desk
