/*
 * A full-screen list of mock candidates, filtered by date range, subject, car type and car model.
 * QueryMockList builds a MockFilter, keeps the result in m_rows and mirrors it into DBGrid, so a
 * grid row index is also an index into m_rows. Import re-queries after its dialog closes, while
 * add and edit re-query only when runEditor reports a save. The limit button opens
 * TFormUnMockLimit without a refresh.
 */
#include "UnitMockStuList.h"

#include "DeskGrid.h"
#include "MockExamFields.h"
#include "Prompter.h"
#include "TDMDesk.h"
#include "UnitMockStuAdd.h"
#include "UnitMockStuImport.h"
#include "UnitUnMockLimit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitMockStuList");
}

TFormMockStuList::TFormMockStuList(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm, ctx.op)
{
    setWindowTitle(QStringLiteral("模拟学员导入"));
    if (const QScreen *s = QGuiApplication::primaryScreen())
        setMinimumSize(s->size());
    auto *filters = new QHBoxLayout;
    const MockListFilters chosen = addMockListFilters(this, filters);
    DateB = chosen.from;
    DateE = chosen.to;
    cbSub = chosen.subject;
    cbCarType = chosen.carType;
    cbCarModel = new QComboBox(this);
    // Item data -1, 0 and 1 goes straight into MockFilter::carModel.
    cbCarModel->addItem(QStringLiteral("全部"), -1);
    cbCarModel->addItem(QStringLiteral("老车型"), 0);
    cbCarModel->addItem(QStringLiteral("新车型"), 1);
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnImport = new QPushButton(QStringLiteral("批量导入"), this);
    cbAdd = new QPushButton(QStringLiteral("手动添加"), this);
    btnMod = new QPushButton(QStringLiteral("修改"), this);
    btnLimit = new QPushButton(QStringLiteral("非模拟学员排号限制"), this);
    DBGrid = new DeskGrid({QStringLiteral("学员姓名"), QStringLiteral("证件号码"), QStringLiteral("考试日期"),
                           QStringLiteral("考试科目"), QStringLiteral("考试车型"), QStringLiteral("导入时间"),
                           QStringLiteral("导入方式"), QStringLiteral("是否排号")},
                          this);
    DBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    filters->addWidget(new QLabel(QStringLiteral("教练车型"), this));
    filters->addWidget(cbCarModel);
    // The actions stand on a row of their own, so that the window fits a
    // 1024x768 screen.
    auto *actions = new QHBoxLayout;
    for (QPushButton *b : {btnRefresh, btnImport, cbAdd, btnMod, btnLimit}) {
        b->setAutoDefault(false);
        (b == btnRefresh ? filters : actions)->addWidget(b);
    }
    filters->addStretch();
    actions->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addLayout(filters);
    main->addLayout(actions);
    main->addWidget(DBGrid);

    connect(btnRefresh, &QPushButton::clicked, this, &TFormMockStuList::QueryMockList);
    connect(btnImport, &QPushButton::clicked, this, &TFormMockStuList::btnImportClick);
    connect(cbAdd, &QPushButton::clicked, this, &TFormMockStuList::cbAddClick);
    connect(btnMod, &QPushButton::clicked, this, &TFormMockStuList::btnModClick);
    connect(btnLimit, &QPushButton::clicked, this, &TFormMockStuList::btnLimitClick);
    // editingId 0 adds a new candidate; any other id edits that row. Returns the editor's OKFlag.
    runEditor = [this](int editingId) {
        TFormMockStuAdd dlg(m_ctx, this);
        dlg.EditingID = editingId;
        dlg.exec();
        return dlg.OKFlag;
    };
}

void TFormMockStuList::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TFormMockStuList::FormShow()
{
    // Resets the filters but does not query, so the grid stays empty until Refresh.
    DateB->setDate(QDate::currentDate());
    DateE->setDate(QDate::currentDate());
    cbSub->setCurrentIndex(0);
    cbCarType->setCurrentIndex(0);
    cbCarModel->setCurrentIndex(0);
}

void TFormMockStuList::QueryMockList()
{
    MockFilter f;
    f.from = DateB->date();
    f.to = DateE->date();
    // The subject's item data is passed as it is, while a car-type index of 0 leaves f.carType
    // empty.
    f.testSub = cbSub->currentData().toInt();
    if (cbCarType->currentIndex() > 0)
        f.carType = cbCarType->currentText();
    f.carModel = cbCarModel->currentData().toInt();
    try {
        // The wait cursor belongs to the try block, so it is gone before the catch shows its
        // warning. After a failure m_rows is cleared, which empties the grid.
        const WaitCursor wait;
        m_rows = m_flow.QueryMockList(f);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("数据获取失败！"));
        m_rows.clear();
    }
    QList<QStringList> cells;
    for (const MockRow &r : m_rows)
        cells.append({r.Name, r.IDCardNum, r.TestDate, r.Sub, r.CarTypeStr, r.InsTime, r.InsTypeStr, r.HasSortEX});
    DBGrid->setRows(cells);
}

void TFormMockStuList::btnImportClick()
{
    {
        // The dialog is destroyed before the list is re-queried, and the re-query runs whatever
        // the dialog did.
        TFormMockStuImport dlg(m_ctx, this);
        dlg.exec();
    }
    QueryMockList();
}

void TFormMockStuList::cbAddClick()
{
    if (runEditor && runEditor(0))
        QueryMockList();
}

void TFormMockStuList::btnModClick()
{
    const int r = DBGrid->currentRecord();
    // currentRecord() below 0, or past the last row, means there is nothing to edit.
    if (r < 0 || r >= m_rows.size())
        return;
    // A candidate whose HasSort is 1 cannot be edited.
    if (m_rows[r].HasSort == 1) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("学员已排号，不允许修改！"));
        return;
    }
    if (runEditor && runEditor(m_rows[r].id))
        QueryMockList();
}

void TFormMockStuList::btnLimitClick()
{
    // No re-query follows, because the list's rows are not reloaded here.
    TFormUnMockLimit screen(m_ctx, this);
    screen.exec();
}

} // namespace desk
