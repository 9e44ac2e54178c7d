/*
 * Shows the rows of a lookup in a grid under five captions and hands the choice back through
 * ChosenRow. OK or a double click stores the grid's current record number and accepts; the back
 * button rejects and leaves ChosenRow at 0. ChargeFlow receives that number through the main
 * form's ChooseRow.
 */
#include "UnitStuChoose.h"

#include "RecordGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace charge {

TFormStuChoose::TFormStuChoose(const QList<ChargeRow> &rows, QWidget *parent)
    : vm::TFormBaseForm(parent)
{
    setWindowTitle(QStringLiteral("选择考生信息"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    auto *hint = new QLabel(QStringLiteral("请选择符合条件的考生信息后点击“确定”"), this);
    QFont hf = hint->font();
    hf.setPointSize(12);
    hint->setFont(hf);

    Grid = new vm::RecordGrid({QStringLiteral("姓名"), QStringLiteral("证件号码"), QStringLiteral("车型"),
                               QStringLiteral("科目"), QStringLiteral("核查状态")},
                              this);
    // The loop sets six widths, and item(r, 5) is treated as the status cell, so the grid holds
    // one column ahead of the five captioned ones.
    const int widths[] = {30, 116, 159, 84, 82, 80};
    for (int c = 0; c < 6; ++c)
        Grid->setColumnWidth(c, widths[c]);
    QList<QStringList> texts;
    for (const ChargeRow &r : rows)
        texts << QStringList{r.Name, r.IDCardNum, r.CarType, r.Sub, r.ChargeVerifyStr};
    Grid->setRows(texts);
    for (int r = 0; r < Grid->rowCount(); ++r) {
        // The null check skips a row whose status cell was never created.
        if (QTableWidgetItem *status = Grid->item(r, 5))
            status->setTextAlignment(Qt::AlignCenter);
    }

    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonBack = new QPushButton(QStringLiteral("返回主界面"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(Grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonBack);
    layout->addLayout(buttons);
    setFixedSize(600, 320);

    connect(ButtonOK, &QPushButton::clicked, this, &TFormStuChoose::ButtonOKClick);
    connect(Grid, &QTableWidget::cellDoubleClicked, this, &TFormStuChoose::ButtonOKClick);
    connect(ButtonBack, &QPushButton::clicked, this, &TFormStuChoose::reject);
}

void TFormStuChoose::ButtonOKClick()
{
    // Whichever row is current is taken, even without an explicit selection, because a double
    // click lands here too.
    ChosenRow = Grid->currentRecordNumber();
    accept();
}

} // namespace charge
