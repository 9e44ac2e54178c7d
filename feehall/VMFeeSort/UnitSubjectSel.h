#pragma once
#include <QDialog>

class QRadioButton;
class QPushButton;

namespace vm {
class MessagePrompter;
}

namespace feesort {

// The subject chooser "选择科目" of a hall that queues each subject apart.
class TFormSubjectSel : public QDialog {
    Q_OBJECT
public:
    explicit TFormSubjectSel(vm::MessagePrompter &prompter, QWidget *parent = nullptr);

    int SelectedSubject = 0;
    bool OKFlag = false;
    QRadioButton *RadioSub1;
    QRadioButton *RadioSub2;
    QRadioButton *RadioSub3;
    QPushButton *ButtonOK;

    void ButtonOKClick();

private:
    vm::MessagePrompter &m_prompter;
};

} // namespace feesort
