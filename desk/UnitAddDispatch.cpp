/*
 * A dialog that edits the big-screen top prompt for one subject and car type. The constructor
 * builds two labels, an edit of at most 100 characters and two buttons. Each show started by the
 * program reloads the text through m_flow.loadTop and keeps the loaded text in m_shown. OK hands
 * the edited text and m_shown to saveTop, and closes the dialog only when no DbError occurred.
 */
#include "UnitAddDispatch.h"

#include "Prompter.h"
#include "SubjectName.h"
#include "TDMDesk.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitAddDispatch");
}

TFormAddDispatch::TFormAddDispatch(DeskContext &ctx, int testSub, const QString &carTypeText, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
    , m_testSub(testSub)
    , m_carType(carTypeText)
{
    setWindowTitle(QStringLiteral("大屏顶部提示"));
    // Drops any maximized flag from the window state.
    setWindowState(windowState() & ~Qt::WindowMaximized);
    LabelSub = new QLabel(this);
    LabelCarType = new QLabel(this);
    MemoTxt = new QLineEdit(this);
    MemoTxt->setMaxLength(100);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    // Neither button is pressed by Enter just because it holds the focus.
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("考试科目："), LabelSub);
    form->addRow(QStringLiteral("考试车型："), LabelCarType);
    form->addRow(QStringLiteral("大屏提示内容："), MemoTxt);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TFormAddDispatch::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormAddDispatch::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Shows from the window system, such as a restore, do not reload and overwrite what the
    // operator typed.
    if (!e->spontaneous())
        FormShow();
}

void TFormAddDispatch::FormShow()
{
    LabelSub->setText(vm::subjectName(m_testSub));
    LabelCarType->setText(m_carType);
    // Cleared first, so after a failed load m_shown has no value, and that is what saveTop is
    // handed.
    m_shown.reset();
    try {
        MemoTxt->setText(m_flow.loadTop(m_testSub, m_carType));
        m_shown = MemoTxt->text();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
    }
}

void TFormAddDispatch::btnOKClick()
{
    try {
        // Scoped inside the try, so the cursor is restored before the warning appears.
        const WaitCursor wait;
        m_flow.saveTop(m_testSub, m_carType, MemoTxt->text(), m_shown);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        // The dialog stays open for another try.
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("操作失败，请重试！"));
        return;
    }
    // Reached only after saveTop returned without error.
    accept();
}

} // namespace desk
