/*
 * A full-screen list of staff pass records between two dates, narrowed by free text, with export.
 * Unlike TFormOpInfo it does not query when shown; only Refresh loads rows. btnRefreshClick passes
 * the dates and text to the flow, turns each PassRow into five cells in header order and replaces
 * the grid. If a DbError occurs, the message is shown and the grid is emptied.
 */
#include "UnitPassRec.h"

#include "DeskGrid.h"
#include "Prompter.h"
#include "SelectOnClick.h"
#include "TDMDesk.h"
#include "UnitSaveToExcel.h"

#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace desk {

TFormPassRec::TFormPassRec(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("员工通行记录"));
    if (const QScreen *s = QGuiApplication::primaryScreen())
        setMinimumSize(s->size());
    // Both dates start at today, so the first refresh covers a single day.
    DateB = new QDateEdit(QDate::currentDate(), this);
    DateE = new QDateEdit(QDate::currentDate(), this);
    DateB->setCalendarPopup(true);
    DateE->setCalendarPopup(true);
    edtStr = new QLineEdit(this);
    edtStr->setPlaceholderText(kPassSearchHint);
    new SelectOnClick(edtStr);
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnExport = new QPushButton(QStringLiteral("导出"), this);
    btnRefresh->setAutoDefault(false);
    btnExport->setAutoDefault(false);
    DBGrid = new DeskGrid({QStringLiteral("姓名"), QStringLiteral("身份证号"), QStringLiteral("员工卡编号"),
                           QStringLiteral("员工卡号"), QStringLiteral("通行时间")},
                          this);
    DBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QStringLiteral("起始日期"), this));
    tools->addWidget(DateB);
    tools->addWidget(new QLabel(QStringLiteral("截止日期"), this));
    tools->addWidget(DateE);
    tools->addWidget(edtStr);
    tools->addWidget(btnRefresh);
    tools->addWidget(btnExport);
    tools->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addLayout(tools);
    main->addWidget(DBGrid);
    connect(btnRefresh, &QPushButton::clicked, this, &TFormPassRec::btnRefreshClick);
    connect(btnExport, &QPushButton::clicked, this, &TFormPassRec::btnExportClick);
}

void TFormPassRec::btnRefreshClick()
{
    QList<PassRow> rows;
    try {
        const WaitCursor wait;
        // The search text is passed without trimming.
        rows = m_flow.query(DateB->date(), DateE->date(), edtStr->text());
    } catch (const vm::DbError &e) {
        m_ctx.prompter.warn(this, kCaption, e.message());
    }
    QList<QStringList> cells;
    for (const PassRow &r : rows)
        cells.append({r.Name, r.IDCardNum, r.ICCardNo, r.ICCardNum, r.EnterTime});
    // rows is still empty after a failure, so the grid is cleared instead of keeping stale
    // records.
    DBGrid->setRows(cells);
}

// Exports exactly what the grid shows, including an empty grid.
void TFormPassRec::btnExportClick() { ExportGridToExcel(m_ctx, this, *DBGrid, QStringLiteral("员工通行记录")); }

} // namespace desk
