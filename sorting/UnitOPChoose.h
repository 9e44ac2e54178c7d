#pragma once
#include "UnitBaseForm.h"

class QLabel;
class QPushButton;
class QTimer;

namespace sorting {

// A candidate without a booking may still draw a number for subject 4; the
// offer closes itself after 30 seconds.
class TFormOPChoose : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormOPChoose(QWidget *parent = nullptr);
    int Result = -1;

    QLabel *LabelSeconds;
    QPushButton *ButtonOK, *ButtonQuit;
    QTimer *Timer;
    void TimerTimer();

private:
    int m_seconds = 30;
};

} // namespace sorting
