#pragma once
#include "FeeQueueFlow.h"

#include "MessagePrompter.h"
#include "MinuteClock.h"
#include "UnitBaseForm.h"
#include "UnitCardReader.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace vm {
class Voice;
}

namespace feesort {

// The fee kiosk "考生排号": polls the card reader, takes manual entries and
// hands out the day's fee ticket.
class TFormMain : public vm::TFormBaseForm {
    Q_OBJECT
public:
    // `dm` is the data module's connection; it is connected when the form is first shown.
    TFormMain(vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent = nullptr);
    ~TFormMain() override;

    QLabel *PanelTop;
    QLabel *LabelTopLeft;
    QLabel *LabelReadCardStr;
    QLabel *LabelStr;
    QPushButton *ButtonInput;
    QTimer *Timer;
    QTimer *TimerTime;

    void TimerTimer();          // card poll
    void ButtonInputClick();
    void TimerTimeTimer();

    // The modal dialogs the card poll and the manual entry open.
    std::function<bool(int &subject)> ChooseSubject;                  // TFormSubjectSel
    std::function<bool(QString &name, QString &number, int &subject)> ManualInput;   // TFormInput
    std::function<void(int alreadyNumbered, int ticketId)> ShowQueueInfo;             // TFormQueueInfo

    FeeQueueFlow &flow() { return m_flow; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    void TrySaveFeeQueue(const QString &name, const QString &number, int subject);

    FeeQueueFlow m_flow;
    vm::MessagePrompter &m_prompter;
    std::unique_ptr<vm::Voice> m_voice;   // the program's one speech object
    vm::TIDCardData m_card{};
    QString m_readerError;
    bool m_busy = false;
    bool m_shown = false;
    std::unique_ptr<vm::MinuteClock> m_clock;   // PanelTop on TimerTime
};

} // namespace feesort
