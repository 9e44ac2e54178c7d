/*
 * Manages staff recharges across two tabs: balances per staff member, with recharging and the
 * deduction price setting, and a report of recharge and consumption records over a date range and
 * type. guarded turns a vm::DbError from a query into a warning. m_balances keeps the rows behind
 * DBGrid in grid order, so cbAddClick can map the selected grid row back to its BalanceRow.
 * askAmount and askPrice are replaceable hooks that open the recharge and price dialogs. Export
 * writes the grid of whichever tab is current.
 */
#include "UnitRechargeMgr.h"

#include "DeskGrid.h"
#include "Prompter.h"
#include "TDMDesk.h"
#include "UnitRecharge.h"
#include "UnitSaveToExcel.h"
#include "SelectOnClick.h"
#include "UnitSetPrice.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace desk {
namespace {
// Right-aligns the given columns in every row and skips any cell that has no item.
void rightAlign(DeskGrid *grid, const QList<int> &columns)
{
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c : columns) {
            if (QTableWidgetItem *it = grid->item(r, c))
                it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
}
} // namespace

TFormRechargeMgr::TFormRechargeMgr(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm, ctx.op)
{
    setWindowTitle(QStringLiteral("充值消费管理"));
    // The minimum size is the primary screen's size. Without a primary screen, no minimum is set.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        setMinimumSize(s->size());
    PageControl = new QTabWidget(this);

    auto *page0 = new QWidget(PageControl);
    edtSearch = new QLineEdit(page0);
    edtSearch->setPlaceholderText(kStaffSearchHint);
    btnRefresh = new QPushButton(QStringLiteral("刷新"), page0);
    cbAdd = new QPushButton(QStringLiteral("充值"), page0);
    btnSet = new QPushButton(QStringLiteral("扣费标准设置"), page0);
    DBGrid = new DeskGrid({QStringLiteral("姓名"), QStringLiteral("身份证号"), QStringLiteral("员工卡编号"),
                           QStringLiteral("员工卡号"), QStringLiteral("充值总额"), QStringLiteral("消费总额"),
                           QStringLiteral("余额")},
                          page0);
    auto *t0 = new QHBoxLayout;
    t0->addWidget(new QLabel(QStringLiteral("查询条件"), page0));
    t0->addWidget(edtSearch);
    for (QPushButton *b : {btnRefresh, cbAdd, btnSet}) {
        b->setAutoDefault(false);
        t0->addWidget(b);
    }
    t0->addStretch();
    auto *l0 = new QVBoxLayout(page0);
    l0->addLayout(t0);
    l0->addWidget(DBGrid);
    PageControl->addTab(page0, QStringLiteral("员工充值"));

    auto *page1 = new QWidget(PageControl);
    // The report defaults to seven days, counting today: from six days ago up to today.
    DateB = new QDateEdit(QDate::currentDate().addDays(-6), page1);
    DateE = new QDateEdit(QDate::currentDate(), page1);
    DateB->setCalendarPopup(true);
    DateE->setCalendarPopup(true);
    cbType = new QComboBox(page1);
    // The combo index goes straight to QueryRechargeReport: 0 all, 1 recharge, 2 consumption.
    cbType->addItems({QStringLiteral("全部"), QStringLiteral("充值"), QStringLiteral("消费")});
    edtStr = new QLineEdit(page1);
    edtStr->setPlaceholderText(kStaffSearchHint);
    btnInit = new QPushButton(QStringLiteral("刷新"), page1);
    btnInit->setAutoDefault(false);
    DBGridRep = new DeskGrid({QStringLiteral("姓名"), QStringLiteral("身份证号"), QStringLiteral("员工卡编号"),
                              QStringLiteral("员工卡号"), QStringLiteral("时间"), QStringLiteral("操作人"),
                              QStringLiteral("类型"), QStringLiteral("金额")},
                             page1);
    auto *t1 = new QHBoxLayout;
    t1->addWidget(new QLabel(QStringLiteral("起始日期"), page1));
    t1->addWidget(DateB);
    t1->addWidget(new QLabel(QStringLiteral("截止日期"), page1));
    t1->addWidget(DateE);
    t1->addWidget(new QLabel(QStringLiteral("类型"), page1));
    t1->addWidget(cbType);
    t1->addWidget(edtStr);
    t1->addWidget(btnInit);
    t1->addStretch();
    auto *l1 = new QVBoxLayout(page1);
    l1->addLayout(t1);
    l1->addWidget(DBGridRep);
    PageControl->addTab(page1, QStringLiteral("充值/消费统计"));

    btnExport = new QPushButton(QStringLiteral("导出"), this);
    btnExport->setAutoDefault(false);
    auto *main = new QVBoxLayout(this);
    main->addWidget(PageControl);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnExport);
    main->addLayout(bottom);

    new SelectOnClick(edtSearch);
    new SelectOnClick(edtStr);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { guarded([this] { QueryBalances(); }); });
    connect(btnInit, &QPushButton::clicked, this, [this] { guarded([this] { QueryRechargeReport(); }); });
    // Switching tabs queries the page now shown again: page 0 balances, any other page the report.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int page) {
        guarded([this, page] { page == 0 ? QueryBalances() : QueryRechargeReport(); });
    });
    connect(cbAdd, &QPushButton::clicked, this, &TFormRechargeMgr::cbAddClick);
    connect(btnSet, &QPushButton::clicked, this, &TFormRechargeMgr::btnSetClick);
    connect(btnExport, &QPushButton::clicked, this, &TFormRechargeMgr::btnExportClick);

    // The default opens a modal TFormRecharge and returns its RechargeAmount, which is 0 unless
    // Save accepted a positive amount.
    askAmount = [this](const BalanceRow &row) {
        TFormRecharge dlg(m_ctx, row, this);
        dlg.exec();
        return dlg.RechargeAmount;
    };
    askPrice = [this](Money current) {
        TFormSetPrice dlg(m_ctx, current, this);
        dlg.exec();
        return dlg.PriceAmount;
    };
}

// Runs one action and shows a vm::DbError as a warning, so a query failure does not leave the
// handler. Other exceptions pass through.
void TFormRechargeMgr::guarded(const std::function<void()> &action)
{
    try {
        action();
    } catch (const vm::DbError &e) {
        m_ctx.prompter.warn(this, kCaption, e.message());
    }
}

void TFormRechargeMgr::QueryBalances()
{
    const WaitCursor wait;
    // The list and grid are emptied before the query, so if it throws, both stay empty and
    // consistent and cbAddClick finds no row.
    m_balances.clear();
    DBGrid->setRows({});
    m_balances = m_flow.QueryBalances(edtSearch->text());
    QList<QStringList> cells;
    for (const BalanceRow &r : m_balances) {
        // The cells follow the header order, with ICCardNo placed before ICCardNum.
        cells.append({r.Name, r.IDCardNum, r.ICCardNo, r.ICCardNum, moneyText(r.ChargeTotal), moneyText(r.ConsumeTotal),
                      moneyText(r.Balance)});
    }
    DBGrid->setRows(cells);
    rightAlign(DBGrid, {5, 6, 7});
}

void TFormRechargeMgr::QueryRechargeReport()
{
    const WaitCursor wait;
    DBGridRep->setRows({});
    const QList<RechargeRecord> rows =
        m_flow.QueryRechargeReport(DateB->date(), DateE->date(), cbType->currentIndex(), edtStr->text());
    QList<QStringList> cells;
    for (const RechargeRecord &r : rows) {
        cells.append({r.Name, r.IDCardNum, r.ICCardNo, r.ICCardNum, r.InsTime, r.TrueName, r.TypeStr,
                      moneyText(r.Amount)});
    }
    DBGridRep->setRows(cells);
    rightAlign(DBGridRep, {8});
}

void TFormRechargeMgr::cbAddClick()
{
    // The grid row index is the m_balances index because the cells were built in the same order. A
    // row marked total is ignored.
    const int r = DBGrid->currentRecord();
    if (r < 0 || r >= m_balances.size() || m_balances[r].total)
        return;   // the total row belongs to nobody
    const BalanceRow row = m_balances[r];
    // With no hook, or with 0 from a quit dialog, nothing is recharged.
    const Money amount = askAmount ? askAmount(row) : 0;
    if (amount <= 0)
        return;
    QString message;
    {
        const WaitCursor wait;
        message = m_flow.recharge(row, amount);
    }
    if (!message.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, message);
        return;
    }
    m_ctx.prompter.show(this, kCaption, QStringLiteral("操作成功！"), Prompter::Icon::None);
    // After success the balances are queried again so the new amounts show, and a failure there is
    // reported through guarded.
    guarded([this] { QueryBalances(); });
}

void TFormRechargeMgr::btnSetClick()
{
    Money current = 0;
    // If the current price cannot be read, a warning is shown and the price dialog is not opened.
    try {
        current = m_flow.deductPrice();
    } catch (const vm::DbError &e) {
        m_ctx.prompter.warn(this, kCaption, e.message());
        return;
    }
    // Without a hook the price equals the current one. setDeductPrice receives both, and its
    // changed flag decides whether a success notice follows an empty message.
    const Money price = askPrice ? askPrice(current) : current;
    bool changed = false;
    const QString message = m_flow.setDeductPrice(current, price, &changed);
    if (!message.isEmpty())
        m_ctx.prompter.warn(this, kCaption, message);
    else if (changed)
        m_ctx.prompter.show(this, kCaption, QStringLiteral("操作成功！"), Prompter::Icon::None);
}

void TFormRechargeMgr::btnExportClick()
{
    // The grid exported is the one on the current tab: index 0 gives balances, any other index
    // gives the report.
    if (PageControl->currentIndex() == 0)
        ExportGridToExcel(m_ctx, this, *DBGrid, QStringLiteral("员工余额列表"));
    else
        ExportGridToExcel(m_ctx, this, *DBGridRep, QStringLiteral("充值/消费统计"));
}

} // namespace desk
