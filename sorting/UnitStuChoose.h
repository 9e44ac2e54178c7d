#pragma once
#include "StuChooseFlow.h"

#include "UnitBaseForm.h"

class QLabel;
class QPushButton;

namespace vm {
class RecordGrid;
}

namespace sorting {

// "选择考生信息": the candidate picks one of his rows.
class TFormStuChoose : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormStuChoose(const QList<StuRow> &rows, StuChooseFlow &flow, QWidget *parent = nullptr);
    StuChoice Choice;   // rowId -1 until a choice is made

    QLabel *LabelStr;
    vm::RecordGrid *DBGrid;
    QPushButton *ButtonNext, *ButtonQuit;
    void ButtonNextClick();

private:
    QList<StuRow> m_rows;
    StuChooseFlow &m_flow;
};

} // namespace sorting
