#include "UnitStuChoose.h"

#include "BoardStyle.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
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
    DBGrid = new QTableWidget(int(rows.size()), 6, this);
    DBGrid->setHorizontalHeaderLabels({QString(), QStringLiteral("驾校"), QStringLiteral("姓名"), QStringLiteral("证件号码"),
                                       QStringLiteral("科目"), QStringLiteral("车型")});
    DBGrid->verticalHeader()->hide();
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setColumnWidth(0, 30);
    DBGrid->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: %1; color: black; }")
                              .arg(vm::bgrColor(12710143).name()));
    for (int r = 0; r < rows.size(); ++r) {
        const StuRow &row = rows[r];
        const QStringList cells{QString::number(r + 1), row.SchoolName, row.Name, row.IDCardNum, row.Sub, row.CarType};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Record numbers on their own colour, data rows alternating (odd records white).
            item->setBackground(c == 0 ? vm::bgrColor(15785422) : ((r + 1) % 2 ? QColor(Qt::white) : vm::bgrColor(16644855)));
            if (c == 0)
                item->setTextAlignment(Qt::AlignCenter);
            DBGrid->setItem(r, c, item);
        }
    }
    if (!rows.isEmpty())
        DBGrid->selectRow(0);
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
