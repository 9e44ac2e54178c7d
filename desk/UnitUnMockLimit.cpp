#include "UnitUnMockLimit.h"

#include "DeskGrid.h"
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
    DateB = new QDateEdit(QDate::currentDate(), this);
    DateE = new QDateEdit(QDate::currentDate(), this);
    DateB->setCalendarPopup(true);
    DateE->setCalendarPopup(true);
    cbSub = new QComboBox(this);
    cbSub->addItem(QStringLiteral("全部"), 0);
    cbSub->addItem(QStringLiteral("科目二"), 2);
    cbSub->addItem(QStringLiteral("科目三"), 3);
    cbCarType = new QComboBox(this);
    cbCarType->addItem(QStringLiteral("全部"));
    cbCarType->addItems(carTypeList());
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnAdd = new QPushButton(QStringLiteral("添加"), this);
    btnMod = new QPushButton(QStringLiteral("修改"), this);
    DBGrid = new DeskGrid({QStringLiteral("考试日期"), QStringLiteral("考试科目"), QStringLiteral("考试车型"),
                           QStringLiteral("限制排号人数"), QStringLiteral("已排号人数")},
                          this);
    DBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("起始日期"), this));
    filters->addWidget(DateB);
    filters->addWidget(new QLabel(QStringLiteral("结束日期"), this));
    filters->addWidget(DateE);
    filters->addWidget(new QLabel(QStringLiteral("考试科目"), this));
    filters->addWidget(cbSub);
    filters->addWidget(new QLabel(QStringLiteral("考试车型"), this));
    filters->addWidget(cbCarType);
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
        return dlg.OKFlag;
    };
}

void TFormUnMockLimit::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    if (e->spontaneous())
        return;
    cbSub->setCurrentIndex(0);
    cbCarType->setCurrentIndex(cbCarType->findText(QStringLiteral("C1")));
    QueryLimits();
}

void TFormUnMockLimit::QueryLimits()
{
    LimitFilter f;
    f.from = DateB->date();
    f.to = DateE->date();
    f.testSub = cbSub->currentData().toInt();
    if (cbCarType->currentIndex() > 0)
        f.carType = cbCarType->currentText();
    try {
        const WaitCursor wait;
        m_rows = m_flow.QueryLimits(f);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("数据获取失败！"));
        m_rows.clear();
    }
    QList<QStringList> cells;
    for (const LimitRow &r : m_rows)
        cells.append({r.TestDate, r.Sub, r.CarTypeStr, QString::number(r.MaxNo), QString::number(r.SortNo)});
    DBGrid->setRows(cells);
}

void TFormUnMockLimit::btnAddClick()
{
    if (runEditor && runEditor(QString()))
        QueryLimits();
}

void TFormUnMockLimit::btnModClick()
{
    const int r = DBGrid->currentRecord();
    if (r < 0 || r >= m_rows.size())
        return;
    if (runEditor && runEditor(QString::number(m_rows[r].id)))
        QueryLimits();
}

} // namespace desk
