#pragma once
#include "UnitBaseForm.h"

class QLineEdit;
class QPushButton;

namespace vm {
class MessagePrompter;
}

namespace charge {

// Manual entry "证件输入": the candidate's identity number typed by the attendant.
class TFormInput : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormInput(vm::MessagePrompter &prompter, QWidget *parent = nullptr);

    QString InputIDCardNum;   // trimmed; empty when cancelled
    QLineEdit *EditIDCardNum;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

    void ButtonOKClick();
    void ButtonCancelClick();

private:
    vm::MessagePrompter &m_prompter;
};

} // namespace charge
