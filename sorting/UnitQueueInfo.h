#pragma once
#include "SlipFlow.h"

#include "UnitBaseForm.h"

class QLabel;
class QPushButton;
class QTimer;

namespace sorting {

// The sorting slip "排号信息": the number, the candidate and his photo; it
// closes itself when its countdown runs out.
class TFormQueueInfo : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormQueueInfo(SlipFlow &flow, QWidget *parent = nullptr);

    int Seconds = 5;      // the flow sets ShowTimes
    int RowId = 0;
    int Result = 0;
    bool AllowRL = false;
    QString Root;         // the site folder of the push file

    QLabel *LabelTitle, *LabelStr1, *LabelSequence, *LabelInfo, *ImagePhoto, *LabelSeconds, *LabelStr;
    QPushButton *ButtonQuit;
    QTimer *Timer;
    void TimerTimer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    SlipFlow &m_flow;
    bool m_shown = false;
};

} // namespace sorting
