#pragma once
#include "UnitBaseForm.h"

#include <QList>

class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace vm {
class Voice;
}

namespace sorting {

// A candidate without a booking chooses subject and car type for a new row;
// the dialog closes itself after 30 seconds.
class TFormOPChooseEX : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormOPChooseEX(vm::Voice &voice, QWidget *parent = nullptr);
    int Result = -1;
    int Subject = 0;
    QString CarType;

    QLabel *LabelSeconds, *LabelStr;
    QRadioButton *btn1, *btn2, *btn3, *btn4;
    QList<QRadioButton *> carTypes;
    QPushButton *ButtonOK, *ButtonQuit;
    QTimer *Timer;
    void ButtonOKClick();
    void TimerTimer();

private:
    void say(const QString &text);
    vm::Voice &m_voice;
    int m_seconds = 30;
};

} // namespace sorting
