#pragma once
#include "UnitBaseForm.h"

#include <functional>

class QLineEdit;
class QPushButton;

namespace vm {
class MessagePrompter;
}

namespace feesort {

// Manual entry "证件输入": name and number typed by the payer, and the subject
// where the hall queues each subject apart.
class TFormInput : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormInput(bool subjectDivided, vm::MessagePrompter &prompter, QWidget *parent = nullptr);

    QString InputName;
    QString InputIDCardNum;
    int InputSubject = 0;
    bool OKFlag = false;

    QLineEdit *EditName;
    QLineEdit *EditIDCardNum;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

    // Shows the subject chooser; false when it ended without a choice.
    std::function<bool(int &subject)> ChooseSubject;

    void ButtonOKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_divided;
    vm::MessagePrompter &m_prompter;
};

} // namespace feesort
