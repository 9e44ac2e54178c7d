#pragma once
#include "ChargeFlow.h"

#include "UnitBaseForm.h"

class QPushButton;

namespace vm {
class RecordGrid;
}

namespace charge {

// "选择考生信息": the candidate's rows of today, one to be chosen.
class TFormStuChoose : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormStuChoose(const QList<ChargeRow> &rows, QWidget *parent = nullptr);

    int ChosenRow = 0;   // 1-based row of the lookup result; 0 when none was chosen
    vm::RecordGrid *Grid;
    QPushButton *ButtonOK;
    QPushButton *ButtonBack;

    void ButtonOKClick();
};

} // namespace charge
