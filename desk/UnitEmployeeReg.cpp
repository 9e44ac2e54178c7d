/*
 * Builds and runs the staff list screen. The status combo, search box and refresh button fetch
 * rows through EmployeeFlow into m_rows. showRows copies m_rows into the grid, so a grid record
 * index is also an m_rows index. Changing the status clears the list and sets the text of the
 * enable/disable button and m_opTag, which btnOpClick uses to choose between disabling and
 * enabling. Register and modify both go through runEditor, and each reloads the list only when the
 * dialog reports a save. Each action catches its own DbError and either logs it or shows a
 * warning, so the form stays usable.
 */
#include "UnitEmployeeReg.h"

#include "DeskGrid.h"
#include "Prompter.h"
#include "TDMDesk.h"
#include "UnitEmpReg.h"
#include "UnitRechargeMgr.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitEmployeeReg");
}

TFormEmployeeReg::TFormEmployeeReg(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("员工登记"));
    // Makes the window at least as large as the primary screen. If there is no primary screen, no
    // minimum size is set.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        setMinimumSize(s->size());
    cbZT = new QComboBox(this);
    // The index order matters: cbZTChange switches on 1 and 2, and btnRefreshClick passes the
    // index straight to the flow's list call.
    cbZT->addItems({QStringLiteral("全部"), QStringLiteral("在用"), QStringLiteral("停用")});
    edtSearch = new QLineEdit(this);
    edtSearch->setPlaceholderText(kStaffSearchHint);
    // Filtered so that a click selects the whole search text; see eventFilter.
    edtSearch->installEventFilter(this);
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    cbAdd = new QPushButton(QStringLiteral("登记"), this);
    btnMod = new QPushButton(QStringLiteral("修改"), this);
    btnOp = new QPushButton(QStringLiteral("停用"), this);
    btnCharge = new QPushButton(QStringLiteral("充值消费管理"), this);
    // Stays hidden until FormShow asks the flow whether charging is enabled.
    btnCharge->hide();
    DBGrid = new DeskGrid({QStringLiteral("姓名"), QStringLiteral("身份证号"), QStringLiteral("员工卡编号"),
                           QStringLiteral("员工卡号"), QStringLiteral("可通行考区科目"), QStringLiteral("状态"),
                           QStringLiteral("备注")},
                          this);
    DBGrid->setColumnWidth(0, 30);
    DBGrid->setColumnHidden(7, true);
    DBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto *tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QStringLiteral("员工状态"), this));
    tools->addWidget(cbZT);
    tools->addWidget(new QLabel(QStringLiteral("查询条件"), this));
    tools->addWidget(edtSearch);
    // Auto-default is off on every toolbar button, so Enter in the search box does not press any
    // of them.
    for (QPushButton *b : {btnRefresh, cbAdd, btnMod, btnOp, btnCharge}) {
        b->setAutoDefault(false);
        tools->addWidget(b);
    }
    tools->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addLayout(tools);
    main->addWidget(DBGrid);

    // activated is emitted only for user choices, so FormShow calls cbZTChange itself after
    // setting the index.
    connect(cbZT, &QComboBox::activated, this, &TFormEmployeeReg::cbZTChange);
    connect(btnRefresh, &QPushButton::clicked, this, &TFormEmployeeReg::btnRefreshClick);
    connect(cbAdd, &QPushButton::clicked, this, &TFormEmployeeReg::cbAddClick);
    connect(btnMod, &QPushButton::clicked, this, &TFormEmployeeReg::btnModClick);
    // Double-clicking any cell edits the current row, the same as the modify button.
    connect(DBGrid, &QTableWidget::cellDoubleClicked, this, &TFormEmployeeReg::btnModClick);
    connect(btnOp, &QPushButton::clicked, this, &TFormEmployeeReg::btnOpClick);
    connect(btnCharge, &QPushButton::clicked, this, &TFormEmployeeReg::btnChargeClick);

    // The default editor runs a modal TFormEmpReg on the stack. prepare fills it before exec, and
    // the lambda returns its OKFlag.
    runEditor = [this](const std::function<void(TFormEmpReg &)> &prepare) {
        TFormEmpReg dlg(m_ctx, this);
        prepare(dlg);
        dlg.exec();
        return dlg.OKFlag;
    };
}

void TFormEmployeeReg::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show requested by the program runs FormShow.
    if (!e->spontaneous())
        FormShow();
}

bool TFormEmployeeReg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtSearch && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, edtSearch, &QLineEdit::selectAll);
    return vm::TFormBaseForm::eventFilter(watched, event);
}

void TFormEmployeeReg::FormShow()
{
    // The form opens on status 1. The grid stays empty until a refresh, because cbZTChange clears
    // the rows.
    cbZT->setCurrentIndex(1);
    cbZTChange();
    try {
        // If this check throws, the error is only logged and the button keeps its current
        // visibility, which is hidden on the first show.
        btnCharge->setVisible(m_flow.chargeEnabled());
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
    }
}

void TFormEmployeeReg::showRows()
{
    QList<QStringList> cells;
    for (const EmployeeRow &r : m_rows)
        cells.append({r.Name, r.IDCardNum, r.ICCardNo, r.ICCardNum, r.SubIDs, r.ZTStr, r.Remark});
    DBGrid->setRows(cells);
}

void TFormEmployeeReg::btnRefreshClick()
{
    try {
        // WaitCursor lives only inside the try block, so the normal cursor is back before any
        // warning box appears.
        const WaitCursor wait;
        m_rows = m_flow.list(cbZT->currentIndex(), edtSearch->text());
    } catch (const vm::DbError &e) {
        // On failure the grid is emptied rather than left showing the previous rows.
        m_rows.clear();
        m_ctx.prompter.warn(this, kCaption, e.message());
    }
    showRows();
}

void TFormEmployeeReg::cbZTChange()
{
    // Rows from the previous status are dropped, so btnOp never acts on a row loaded under another
    // filter.
    m_rows.clear();
    showRows();
    switch (cbZT->currentIndex()) {
    case 1:
        btnOp->setText(QStringLiteral("停用"));
        m_opTag = 0;
        btnOp->show();
        break;
    case 2:
        btnOp->setText(QStringLiteral("启用"));
        m_opTag = 1;
        btnOp->show();
        break;
    // For status 0 the button is hidden and m_opTag keeps its last value.
    default: btnOp->hide(); break;
    }
}

void TFormEmployeeReg::btnOpClick()
{
    const int r = DBGrid->currentRecord();
    // A negative record means nothing is selected. The upper bound also covers a grid that is out
    // of step with m_rows.
    if (r < 0 || r >= m_rows.size())
        return;
    const EmployeeRow row = m_rows[r];
    const QString q = (m_opTag == 1 ? QStringLiteral("是否启用当前选中员工：") : QStringLiteral("是否停用当前选中员工："))
                      + row.Name + QStringLiteral("？");
    if (!m_ctx.prompter.ask(this, kCaption, q, Prompter::Icon::Question))
        return;
    try {
        // With m_opTag 0 (active list) the employee is disabled; with 1 (disabled list) it is
        // re-enabled.
        m_flow.setDisabled(row.id, m_opTag == 0);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("操作失败，请重试！"));
        return;
    }
    // The reload drops the changed employee from the current status filter.
    btnRefreshClick();
}

void TFormEmployeeReg::cbAddClick()
{
    // The empty prepare leaves EditingID at its default of 0, so the dialog opens for a new entry.
    if (runEditor && runEditor([](TFormEmpReg &) {}))
        btnRefreshClick();
}

void TFormEmployeeReg::btnModClick()
{
    const int r = DBGrid->currentRecord();
    if (r < 0 || r >= m_rows.size())
        return;
    const EmployeeRow row = m_rows[r];
    // row is captured by reference. This works because runEditor runs the dialog to completion
    // before returning.
    const bool saved = runEditor && runEditor([&row](TFormEmpReg &dlg) {
        dlg.EditingID = row.id;
        dlg.EditingSubIDs = row.SubIDs;
        dlg.edtName->setText(row.Name);
        dlg.edtIDCardNum->setText(row.IDCardNum);
        dlg.edtICNum->setText(row.ICCardNum);
        dlg.edtICNo->setText(row.ICCardNo);
    });
    if (saved)
        btnRefreshClick();
}

void TFormEmployeeReg::btnChargeClick()
{
    // The dialog is modal, and the staff list is not reloaded after it closes.
    TFormRechargeMgr screen(m_ctx, this);
    screen.exec();
}

} // namespace desk
