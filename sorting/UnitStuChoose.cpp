#include "UnitStuChoose.h"

#include "RecordGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorting {

TFormStuChoose::TFormStuChoose(const QList<StuRow> &rows, StuChooseFlow &flow, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_rows(rows)
    , m_flow(flow)
{
    setWindowTitle(QStringLiteral("选择考生信息"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    auto *hint = new QLabel(QStringLiteral("请选择符合您的条件的预约信息后点击“确定”"), this);
    LabelStr = new QLabel(this);
    LabelStr->setStyleSheet(QStringLiteral("color: red"));
    DBGrid = new vm::RecordGrid({QStringLiteral("驾校"), QStringLiteral("姓名"), QStringLiteral("证件号码"),
                                 QStringLiteral("科目"), QStringLiteral("车型")},
                                this);
    DBGrid->setColumnWidth(0, 30);
    QList<QStringList> texts;
    for (const StuRow &row : rows)
        texts << QStringList{row.SchoolName, row.Name, row.IDCardNum, row.Sub, row.CarType};
    DBGrid->setRows(texts);
    ButtonNext = new QPushButton(QStringLiteral("确定"), this);
    ButtonQuit = new QPushButton(QStringLiteral("返回主界面"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(LabelStr);
    layout->addWidget(DBGrid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonNext);
    buttons->addWidget(ButtonQuit);
    layout->addLayout(buttons);
    connect(ButtonNext, &QPushButton::clicked, this, &TFormStuChoose::ButtonNextClick);
    connect(DBGrid, &QTableWidget::cellDoubleClicked, this, &TFormStuChoose::ButtonNextClick);
    connect(ButtonQuit, &QPushButton::clicked, this, &TFormStuChoose::reject);
}

void TFormStuChoose::ButtonNextClick()
{
    LabelStr->clear();
    const int r = DBGrid->currentRow();
    if (r < 0 || r >= m_rows.size())
        return;
    const ChooseOutcome o = m_flow.choose(m_rows[r]);
    LabelStr->setText(o.status);
    Choice = o.choice;
    if (o.close)
        accept();
}

} // namespace sorting
