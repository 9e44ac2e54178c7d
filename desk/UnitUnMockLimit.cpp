/*
 * Lists the queue-number limits for non-mock students and opens an editor to add or change one.
 * The filter widgets come from the shared addMockListFilters helper. QueryLimits builds a
 * LimitFilter, reloads m_rows from the flow and fills the grid in the same order, so a grid record
 * index picks its LimitRow. Each show caused by the program resets the subject and car type and
 * queries again. The editor runs through runEditor, and a true result triggers a fresh query.
 */
#include "UnitUnMockLimit.h"

#include "DeskGrid.h"
#include "MockExamFields.h"
#include "Prompter.h"
#include "TDMDesk.h"
#include "UnitUnMockLimitAdd.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitUnMockLimit");
}

TFormUnMockLimit::TFormUnMockLimit(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("非模拟学员排号限制"));
    setMinimumSize(759, 559);
    auto *filters = new QHBoxLayout;
    // The helper creates the filter widgets inside filters and returns them; the form keeps only
    // the pointers.
    const MockListFilters chosen = addMockListFilters(this, filters);
    DateB = chosen.from;
    DateE = chosen.to;
    cbSub = chosen.subject;
    cbCarType = chosen.carType;
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnAdd = new QPushButton(QStringLiteral("添加"), this);
    btnMod = new QPushButton(QStringLiteral("修改"), this);
    DBGrid = new DeskGrid({QStringLiteral("考试日期"), QStringLiteral("考试科目"), QStringLiteral("考试车型"),
                           QStringLiteral("限制排号人数"), QStringLiteral("已排号人数")},
                          this);
    DBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QPushButton *b : {btnRefresh, btnAdd, btnMod}) {
        b->setAutoDefault(false);
        filters->addWidget(b);
    }
    filters->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addLayout(filters);
    main->addWidget(DBGrid);
    connect(btnRefresh, &QPushButton::clicked, this, &TFormUnMockLimit::QueryLimits);
    connect(btnAdd, &QPushButton::clicked, this, &TFormUnMockLimit::btnAddClick);
    connect(btnMod, &QPushButton::clicked, this, &TFormUnMockLimit::btnModClick);
    runEditor = [this](const QString &editingId) {
        TFormUnMockLimitAdd dlg(m_ctx, this);
        dlg.EditingID = editingId;
        dlg.exec();
        // OKFlag is the editor's result, and the callers reload the list only when it is true.
        return dlg.OKFlag;
    };
}

void TFormUnMockLimit::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    if (e->spontaneous())
        return;
    cbSub->setCurrentIndex(0);
    // Preselects C1; if C1 is missing, findText gives -1 and no item is selected, which
    // QueryLimits treats as all because only an index above 0 sets a car type.
    cbCarType->setCurrentIndex(cbCarType->findText(QStringLiteral("C1")));
    QueryLimits();
}

void TFormUnMockLimit::QueryLimits()
{
    LimitFilter f;
    f.from = DateB->date();
    f.to = DateE->date();
    // The subject is taken from the item's data, not from its index.
    f.testSub = cbSub->currentData().toInt();
    if (cbCarType->currentIndex() > 0)
        f.carType = cbCarType->currentText();
    try {
        const WaitCursor wait;
        m_rows = m_flow.QueryLimits(f);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("数据获取失败！"));
        // On failure the grid is emptied instead of keeping the old limits.
        m_rows.clear();
    }
    QList<QStringList> cells;
    for (const LimitRow &r : m_rows)
        cells.append({r.TestDate, r.Sub, r.CarTypeStr, QString::number(r.MaxNo), QString::number(r.SortNo)});
    DBGrid->setRows(cells);
}

void TFormUnMockLimit::btnAddClick()
{
    // An empty id opens the editor for a new limit.
    if (runEditor && runEditor(QString()))
        QueryLimits();
}

void TFormUnMockLimit::btnModClick()
{
    const int r = DBGrid->currentRecord();
    if (r < 0 || r >= m_rows.size())
        return;
    // The row's numeric id, as text, tells the editor which limit to change.
    if (runEditor && runEditor(QString::number(m_rows[r].id)))
        QueryLimits();
}

} // namespace desk
