/*
 * Lists the full-screen notices from NoticeFlow::loadFull in a two-column grid, with add, modify,
 * delete and refresh. m_rows holds the loaded notices in grid order, so the grid's current record
 * indexes m_rows. Add and modify open TFormFullAdd through runEditor and reload only when it
 * saved. guarded wraps every reload and the delete so that a DbError becomes a warning box.
 */
#include "UnitFullDisplay.h"

#include "DeskGrid.h"
#include "Prompter.h"
#include "TDMDesk.h"
#include "UnitFullAdd.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace desk {

TFormFullDisplay::TFormFullDisplay(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("全屏显示信息"));
    Grid = new DeskGrid({QStringLiteral("科目"), QStringLiteral("显示内容")}, this);
    btnAdd = new QPushButton(QStringLiteral("添加"), this);
    btnMod = new QPushButton(QStringLiteral("修改"), this);
    btnDel = new QPushButton(QStringLiteral("删除"), this);
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnQuit = new QPushButton(QStringLiteral("退出"), this);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnAdd, btnMod, btnDel, btnRefresh, btnQuit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addLayout(buttons);
    main->addWidget(Grid);

    connect(btnAdd, &QPushButton::clicked, this, &TFormFullDisplay::btnAddClick);
    connect(btnMod, &QPushButton::clicked, this, &TFormFullDisplay::btnModClick);
    connect(Grid, &QTableWidget::cellDoubleClicked, this, &TFormFullDisplay::btnModClick);
    connect(btnDel, &QPushButton::clicked, this, &TFormFullDisplay::btnDelClick);
    // Refresh goes through guarded, so a load error is shown to the user rather than passed on.
    connect(btnRefresh, &QPushButton::clicked, this, [this] { guarded([this] { LoadList(); }); });
    connect(btnQuit, &QPushButton::clicked, this, &QDialog::reject);

    // In edit mode the dialog gets the row's stored subject set and text. For add, row is null and
    // the dialog keeps its defaults.
    runEditor = [this](bool editing, const FullNotice *row) {
        TFormFullAdd dlg(m_ctx, this);
        dlg.Editing = editing;
        if (row) {
            dlg.Subjects = NoticeFlow::storedSet(row->TestSubStr, row->TestSubStrEX);
            dlg.Content = row->DisplayContent;
        }
        dlg.exec();
        return dlg.OKFlag;
    };
}

void TFormFullDisplay::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Only a show requested by the program reloads the list.
    if (!e->spontaneous())
        guarded([this] { LoadList(); });
}

void TFormFullDisplay::guarded(const std::function<void()> &action)
{
    try {
        action();
    } catch (const vm::DbError &e) {
        m_ctx.prompter.warn(this, kCaption, e.message());
    }
}

void TFormFullDisplay::LoadList()
{
    const WaitCursor wait;
    m_rows = m_flow.loadFull();
    QList<QStringList> cells;
    for (const FullNotice &n : m_rows)
        cells.append({n.TestSubStrEX, n.DisplayContent});
    Grid->setRows(cells);
}

void TFormFullDisplay::btnAddClick()
{
    if (runEditor && runEditor(false, nullptr))
        guarded([this] { LoadList(); });
}

void TFormFullDisplay::btnModClick()
{
    const int r = Grid->currentRecord();
    if (r < 0 || r >= m_rows.size())
        return;
    // The copy is passed by address and lives until runEditor returns.
    const FullNotice row = m_rows[r];
    if (runEditor && runEditor(true, &row))
        guarded([this] { LoadList(); });
}

void TFormFullDisplay::btnDelClick()
{
    const int r = Grid->currentRecord();
    if (r < 0 || r >= m_rows.size())
        return;
    if (!m_ctx.prompter.ask(this, kCaption, QStringLiteral("是否删除当前选中的显示信息？"), Prompter::Icon::Question))
        return;
    // The key is captured by value before the delete, because LoadList replaces m_rows.
    guarded([this, set = m_rows[r].TestSubStr] {
        m_flow.deleteFull(set);
        // The reload runs only if deleteFull did not throw.
        LoadList();
    });
}

} // namespace desk
