#pragma once
#include "DeskContext.h"
#include "MockFlow.h"
#include "UnitBaseForm.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace desk {

// Adds a mock-exam candidate by hand, or edits the subject and car model of one.
class TFormMockStuAdd : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormMockStuAdd(DeskContext &ctx, QWidget *parent = nullptr);

    int EditingID = 0;
    bool OKFlag = false;

    QDateEdit *DateTest = nullptr;
    QComboBox *cbSub = nullptr;
    QComboBox *cbCarType = nullptr;
    QCheckBox *cbNew = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtIDNo = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnNo = nullptr;

    void FormShow();
    void btnOKClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    DeskContext &m_ctx;
    MockFlow m_flow;
};

} // namespace desk
