/*
 * Edits the exam slots, each with a name, a number, and begin and end times. LoadSessions fills
 * m_rows from KsccFlow, and showRows mirrors m_rows into the grid, so grid rows and m_rows share
 * indices. Add and delete write through the flow at once and then update m_rows locally. Save
 * sends the whole list to the flow, which answers Nothing, Failed, Changed or success; the list is
 * reloaded for Changed and for success. KsccFlow::checkAdd validates a new slot and is run again
 * after a duplicate-key error.
 */
#include "UnitKSCCSet.h"

#include "DeskGrid.h"
#include "EditRules.h"
#include "Prompter.h"
#include "TDMDesk.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitKSCCSet");
}

TFormKSCCSet::TFormKSCCSet(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("考试场次设置"));
    edtName = new QLineEdit(this);
    // Slot names are limited to 30 characters.
    edtName->setMaxLength(30);
    edtCC = new QLineEdit(QStringLiteral("1"), this);
    setDigitsOnly(edtCC, 1);
    // Filtered so that a click selects the whole number for overtyping; see eventFilter.
    edtCC->installEventFilter(this);
    TimeB = new QTimeEdit(QTime(9, 0), this);
    TimeE = new QTimeEdit(QTime(9, 0), this);
    btnAdd = new QPushButton(QStringLiteral("添加"), this);
    btnDel = new QPushButton(QStringLiteral("删除"), this);
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnQuit = new QPushButton(QStringLiteral("退出"), this);
    for (QPushButton *b : {btnAdd, btnDel, btnSave, btnQuit})
        b->setAutoDefault(false);
    Grid = new DeskGrid({QStringLiteral("场次名称"), QStringLiteral("场次序号"), QStringLiteral("开始时间"),
                         QStringLiteral("结束时间")},
                        this);

    auto *edits = new QHBoxLayout;
    edits->addWidget(new QLabel(QStringLiteral("场次名称："), this));
    edits->addWidget(edtName);
    edits->addWidget(new QLabel(QStringLiteral("场次序号："), this));
    edits->addWidget(edtCC);
    edits->addWidget(new QLabel(QStringLiteral("考试时间："), this));
    edits->addWidget(TimeB);
    edits->addWidget(new QLabel(QStringLiteral("至"), this));
    edits->addWidget(TimeE);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDel);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnQuit);
    auto *main = new QVBoxLayout(this);
    main->addLayout(edits);
    main->addLayout(buttons);
    main->addWidget(Grid);

    connect(btnAdd, &QPushButton::clicked, this, &TFormKSCCSet::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TFormKSCCSet::btnDelClick);
    connect(btnSave, &QPushButton::clicked, this, &TFormKSCCSet::btnSaveClick);
    connect(btnQuit, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormKSCCSet::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Only a show requested by the program reloads the slots.
    if (!e->spontaneous())
        LoadSessions();
}

bool TFormKSCCSet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtCC && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, edtCC, &QLineEdit::selectAll);
    return vm::TFormBaseForm::eventFilter(watched, event);
}

void TFormKSCCSet::showRows()
{
    QList<QStringList> cells;
    for (const KsccRow &r : m_rows)
        cells.append({r.CCName, QString::number(r.KSCC), r.BTime, r.ETime});
    Grid->setRows(cells);
}

void TFormKSCCSet::LoadSessions()
{
    try {
        // The wait cursor ends with the try block, before any warning box.
        const WaitCursor wait;
        m_rows = m_flow.LoadSessions();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("数据查询失败，请检查网络！"));
        // On failure the list is cleared, so the grid does not keep showing the old rows.
        m_rows.clear();
    }
    showRows();
}

void TFormKSCCSet::btnAddClick()
{
    // toInt returns 0 for empty or non-numeric text, and checkAdd then judges that 0.
    const int number = edtCC->text().toInt();
    // An empty refusal means the name and number passed the checks against the listed rows.
    const QString refusal = KsccFlow::checkAdd(m_rows, edtName->text(), number);
    if (!refusal.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, refusal);
        return;
    }
    try {
        // The flow returns the stored row. Appending it keeps m_rows in grid order without a
        // reload.
        m_rows.append(m_flow.add(edtName->text(), number, TimeB->time(), TimeE->time()));
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        // Another desk took the name or the number since this list was read:
        // show its slots and refuse as for a listed one.
        QString refusal;
        if (e.isDuplicateKey()) {
            // The list is reloaded and the check run again. If the clashing slot now appears, its
            // specific refusal is shown; otherwise the database message is shown.
            LoadSessions();
            refusal = KsccFlow::checkAdd(m_rows, edtName->text(), number);
        }
        m_ctx.prompter.warn(this, kCaption, refusal.isEmpty() ? e.message() : refusal);
        return;
    }
    showRows();
    // Selects the number column of the new last row.
    Grid->setCurrentCell(Grid->rowCount() - 1, 1);
}

void TFormKSCCSet::btnDelClick()
{
    const int r = Grid->currentRecord();
    if (r < 0 || r >= m_rows.size())
        return;
    try {
        // The slot is deleted in the database first. m_rows and the grid lose it only if that
        // succeeds.
        m_flow.remove(m_rows[r].Id);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        m_ctx.prompter.warn(this, kCaption, e.message());
        return;
    }
    m_rows.removeAt(r);
    showRows();
}

void TFormKSCCSet::btnSaveClick()
{
    // An empty list is never sent to the flow.
    if (m_rows.isEmpty())
        return;
    KsccSave result = KsccSave::Nothing;
    {
        // The wait cursor ends before any message box.
        const WaitCursor wait;
        result = m_flow.save(m_rows);
    }
    // Nothing returns silently and keeps the rows as they are.
    if (result == KsccSave::Nothing)
        return;
    if (result == KsccSave::Failed) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("操作失败，请重试！"));
        return;
    }
    // The flow's message is shown, then the list is reloaded so the grid shows what is now stored.
    if (result == KsccSave::Changed) {
        m_ctx.prompter.warn(this, kCaption, KsccFlow::changedText());
        LoadSessions();
        return;
    }
    m_ctx.prompter.show(this, kCaption, QStringLiteral("保存成功！"), Prompter::Icon::None);
    LoadSessions();
}

} // namespace desk
