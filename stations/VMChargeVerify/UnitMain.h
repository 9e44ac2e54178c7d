#pragma once
#include "ChargeFlow.h"

#include "MessagePrompter.h"
#include "MinuteClock.h"
#include "UnitBaseForm.h"

#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace charge {

// The charge verification station "考生排号": polls the card reader, takes a
// typed number, and marks or shows the candidate's row of today.
class TFormMain : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormMain(vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent = nullptr);
    ~TFormMain() override;   // FormDestroy: frees the speech object

    QLabel *PanelTop;
    QLabel *LabelReadCardStr;
    QLabel *LabelStr;
    QPushButton *ButtonInput;
    QWidget *PanelInfo;
    QLabel *lbName, *lbIDCardNum, *lbCarType, *lbSub;
    QPushButton *ButtonCancelVerify;
    QPushButton *ButtonClosePanel;
    QTimer *Timer;
    QTimer *TimerTime;

    void TimerTimer();
    void ButtonInputClick();
    void TimerTimeTimer();

    // The modal dialogs, replaceable so that a test can answer them.
    std::function<QString()> ManualInput;                      // TFormInput: the number, empty when cancelled
    std::function<int(const QList<ChargeRow> &)> ChooseRow;    // TFormStuChoose: ChosenRow

    ChargeFlow &flow() { return *m_flow; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    void render();

    vm::MessagePrompter &m_prompter;
    std::unique_ptr<vm::Voice> m_voice;
    std::unique_ptr<ChargeFlow> m_flow;
    bool m_busy = false;
    bool m_shown = false;
    std::unique_ptr<vm::MinuteClock> m_clock;   // PanelTop on TimerTime
};

} // namespace charge
