#pragma once
#include "MessagePrompter.h"
#include "UnitBaseForm.h"

class QLineEdit;
class QPushButton;

namespace sorting {

// Manual entry "证件输入": the identity number (required) and the name.
class TFormInput : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormInput(vm::MessagePrompter &prompter, QWidget *parent = nullptr);

    QString IDCardNum;   // trimmed; empty when the dialog was left
    QString Name;

    QLineEdit *edtIDCardNum, *edtName;
    QPushButton *ButtonOK, *ButtonQuit;
    void ButtonOKClick();

private:
    vm::MessagePrompter &m_prompter;
};

} // namespace sorting
