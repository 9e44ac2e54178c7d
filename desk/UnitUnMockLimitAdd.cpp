/*
 * A dialog that saves one quota of candidates off the mock list. The shared mock-exam fields give
 * the day, subject, car type and new-model flag, and a line edit holds the limit. Each show the
 * program asks for runs FormShow, which either readies a new entry or loads the row named by
 * EditingID and locks every field but the number. btnOKClick builds a LimitEntry from the widgets
 * and passes it to UnMockLimitFlow::save, whose empty message means success. EditingID must be set
 * before the dialog is shown.
 */
#include "UnitUnMockLimitAdd.h"

#include "EditRules.h"
#include "MockExamFields.h"
#include "Prompter.h"
#include "TDMDesk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace desk {

TFormUnMockLimitAdd::TFormUnMockLimitAdd(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("非模拟学员排号限制"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    auto *form = new QFormLayout;
    const MockExamFields exam = addMockExamFields(this, form);
    DateTest = exam.day;
    cbSub = exam.subject;
    cbCarType = exam.carType;
    cbNew = exam.newModel;
    edtNum = new QLineEdit(this);
    setDigitsOnly(edtNum, 5);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnNo = new QPushButton(QStringLiteral("取消"), this);
    // Neither button is an auto default, so pressing Enter in a field presses neither of them.
    btnOK->setAutoDefault(false);
    btnNo->setAutoDefault(false);
    form->addRow(QStringLiteral("限制人数"), edtNum);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnNo);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TFormUnMockLimitAdd::btnOKClick);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormUnMockLimitAdd::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Spontaneous shows come from the window system, such as restoring a minimized window;
    // skipping them keeps the values already typed.
    if (!e->spontaneous())
        FormShow();
}

void TFormUnMockLimitAdd::FormShow()
{
    DateTest->setDate(QDate::currentDate());
    cbCarType->setCurrentIndex(cbCarType->findData(QStringLiteral("C1")));
    cbCarType->setEnabled(false);   // a quota is always for C1; editing changes the number only
    if (EditingID.isEmpty()) {
        cbSub->setCurrentIndex(0);
        cbSub->setEnabled(false);
        return;
    }
    // A database error is swallowed and, like a missing row, leaves today's date and C1 with the
    // other fields still editable.
    std::optional<LimitEntry> row;
    try {
        row = m_flow.load(EditingID.toInt());
    } catch (const vm::DbError &) {
    }
    if (!row)
        return;
    DateTest->setDate(row->day);
    cbSub->setCurrentIndex(cbSub->findData(row->testSub));
    cbCarType->setCurrentIndex(cbCarType->findData(row->carType));
    // Any carModel above zero counts as a new model; saving writes 1 or 0 back.
    cbNew->setChecked(row->carModel > 0);
    edtNum->setText(QString::number(row->maxNo));
    DateTest->setEnabled(false);
    cbSub->setEnabled(false);
    cbNew->setEnabled(false);
}

void TFormUnMockLimitAdd::btnOKClick()
{
    const LimitEntry e{cbSub->currentIndex() >= 0 ? cbSub->currentData().toInt() : 0, DateTest->date(),
                       cbCarType->currentIndex() >= 0 ? cbCarType->currentText() : QString(),
                       cbNew->isChecked() ? 1 : 0, edtNum->text().toInt()};
    QString message;
    {
        // The wait cursor ends with this block, before any message box opens.
        const WaitCursor wait;
        message = m_flow.save(EditingID, e);
    }
    if (!message.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, message);
        return;
    }
    OKFlag = true;
    m_ctx.prompter.show(this, kCaption, QStringLiteral("保存成功！"), Prompter::Icon::None);
    accept();
}

} // namespace desk
