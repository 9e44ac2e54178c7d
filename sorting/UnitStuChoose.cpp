/*
 * Shows the candidate's rows in a grid sized for touch and hands the picked row to StuChooseFlow;
 * the flow's outcome decides the status line, the stored Choice and whether the dialog closes.
 * Grid row r maps straight to m_rows[r], because the grid texts are built from the same list in
 * the same order.
 */
#include "UnitStuChoose.h"

#include "RecordGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorting {
namespace {
// Sized for a finger on the kiosk's touch screen.
constexpr int kTouchRowHeight = 48;
constexpr int kTouchButtonHeight = 56;
constexpr int kCellPadding = 24;
constexpr int kNumberColumnWidth = 30;

// Every column and row in view without scroll bars: a candidate cannot be
// expected to scroll a grid with his finger.
void fitGrid(vm::RecordGrid *grid)
{
    // Fixed row heights keep every row at kTouchRowHeight, so the height below can be computed
    // rather than measured.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(kTouchRowHeight);
    grid->resizeColumnsToContents();
    grid->setColumnWidth(0, kNumberColumnWidth);
    const QHeaderView *header = grid->horizontalHeader();
    int width = 0;
    // Column 0 stays at kNumberColumnWidth; every other column takes the wider of its content and
    // its header hint, plus 24 pixels, so a header text never gets cut.
    for (int c = 0; c < grid->columnCount(); ++c) {
        if (c > 0)
            grid->setColumnWidth(c, qMax(grid->columnWidth(c), header->sectionSizeHint(c)) + kCellPadding);
        width += grid->columnWidth(c);
    }
    grid->horizontalHeader()->setStretchLastSection(true);
    // Example: with three rows the grid asks for the header's height plus 3 × 48 = 144 pixels,
    // before the frame is added.
    const int height = header->sizeHint().height() + grid->rowCount() * kTouchRowHeight;
    // The frame is counted on both sides, for width and height alike.
    const int frame = 2 * grid->frameWidth() + 2;
    grid->setMinimumSize(width + frame, height + frame);
}
} // namespace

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
    fitGrid(DBGrid);
    ButtonNext = new QPushButton(QStringLiteral("确定"), this);
    ButtonQuit = new QPushButton(QStringLiteral("返回主界面"), this);
    for (QPushButton *b : {ButtonNext, ButtonQuit})
        b->setMinimumSize(2 * kTouchButtonHeight + 40, kTouchButtonHeight);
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
    // A double tap on a row takes the same path as 确定, with the tapped row as the current one.
    connect(DBGrid, &QTableWidget::cellDoubleClicked, this, &TFormStuChoose::ButtonNextClick);
    connect(ButtonQuit, &QPushButton::clicked, this, &TFormStuChoose::reject);
    adjustSize();
}

void TFormStuChoose::ButtonNextClick()
{
    LabelStr->clear();
    // With no row selected, currentRow is -1 and nothing happens; the status line was cleared just
    // above, so an old message does not stay on screen.
    const int r = DBGrid->currentRow();
    if (r < 0 || r >= m_rows.size())
        return;
    const ChooseOutcome o = m_flow.choose(m_rows[r]);
    LabelStr->setText(o.status);
    // Choice is taken even when the flow keeps the dialog open, so it holds the answer from the
    // last call to choose.
    Choice = o.choice;
    if (o.close)
        accept();
}

} // namespace sorting
