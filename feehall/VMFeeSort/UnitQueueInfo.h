#pragma once
#include "UnitBaseForm.h"

class QLabel;
class QPushButton;
class QTimer;

namespace vm {
class Voice;
}

namespace feesort {

class FeeQueueFlow;

// The ticket window "排号信息": shows and speaks the ticket, then closes by
// itself when its countdown from 6 runs out.
class TFormQueueInfo : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormQueueInfo(FeeQueueFlow &flow, vm::Voice &voice, QWidget *parent = nullptr);

    int TicketID = 0;
    int AlreadyNumbered = 0;
    int SecondsLeft = 6;

    QLabel *LabelHead;
    QLabel *LabelSequence;
    QLabel *LabelName;
    QLabel *LabelIDCardNum;
    QLabel *LabelSeconds;
    QLabel *LabelStr;
    QPushButton *ButtonReturn;
    QTimer *Timer;

    void TimerTimer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    FeeQueueFlow &m_flow;
    vm::Voice &m_voice;
};

} // namespace feesort
