/*
 * Lists priority-queue candidates in a date range and exports them. Each program-driven show sets
 * the range to the last 30 days through today and queries at once. btnRefreshClick asks OpInfoFlow
 * for the rows, turns each PriorityRow into ten cells in header order and replaces the grid.
 * btnExportClick hands that grid to ExportGridToExcel.
 */
#include "UnitOpInfo.h"

#include "DeskGrid.h"
#include "Prompter.h"
#include "TDMDesk.h"
#include "UnitSaveToExcel.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace desk {

TFormOpInfo::TFormOpInfo(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("优先排号统计"));
    DateB = new QDateEdit(this);
    DateE = new QDateEdit(this);
    DateB->setCalendarPopup(true);
    DateE->setCalendarPopup(true);
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnExport = new QPushButton(QStringLiteral("导出"), this);
    btnRefresh->setAutoDefault(false);
    btnExport->setAutoDefault(false);
    DBGrid = new DeskGrid({QStringLiteral("姓名"), QStringLiteral("驾校"), QStringLiteral("证件号码"), QStringLiteral("科目"),
                           QStringLiteral("车型"), QStringLiteral("考试日期"), QStringLiteral("进入考区时间"),
                           QStringLiteral("考试序号"), QStringLiteral("排号时间"), QStringLiteral("签到时间")},
                          this);
    DBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QStringLiteral("起始日期"), this));
    tools->addWidget(DateB);
    tools->addWidget(new QLabel(QStringLiteral("结束日期"), this));
    tools->addWidget(DateE);
    tools->addWidget(btnRefresh);
    tools->addWidget(btnExport);
    tools->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addLayout(tools);
    main->addWidget(DBGrid);
    connect(btnRefresh, &QPushButton::clicked, this, &TFormOpInfo::btnRefreshClick);
    connect(btnExport, &QPushButton::clicked, this, &TFormOpInfo::btnExportClick);
}

void TFormOpInfo::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    if (e->spontaneous())
        return;
    // Example: on the 31st of a month the range starts on the 1st.
    DateB->setDate(QDate::currentDate().addDays(-30));
    DateE->setDate(QDate::currentDate());
    btnRefreshClick();
}

void TFormOpInfo::btnRefreshClick()
{
    QList<PriorityRow> rows;
    try {
        const WaitCursor wait;
        rows = m_flow.query(DateB->date(), DateE->date());
    } catch (const vm::DbError &e) {
        // On failure the message is shown and rows stays empty, so the grid is cleared.
        m_ctx.prompter.warn(this, kCaption, e.message());
    }
    QList<QStringList> cells;
    for (const PriorityRow &r : rows) {
        // The cell order follows the column headers, with SortSequence turned into text.
        cells.append({r.Name, r.SchoolName, r.IDCardNum, r.Sub, r.CarTypeEX, r.TestDate, r.VerifyTime,
                      QString::number(r.SortSequence), r.SortTime, r.SingnInTime});
    }
    DBGrid->setRows(cells);
}

// Exports exactly what the grid shows right now.
void TFormOpInfo::btnExportClick() { ExportGridToExcel(m_ctx, this, *DBGrid, QStringLiteral("优先排号统计列表")); }

} // namespace desk
