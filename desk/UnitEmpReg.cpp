/*
 * Registers or edits an employee: name, ID number, card number, card serial and the subjects whose
 * exam areas the employee may pass. When EditingID is 1 or more, the subject boxes are ticked on a
 * program show from EditingSubIDs. The card-number field takes input only through an event filter
 * that buffers digit keys in KeyBuffer and writes the whole number on Enter, as a card reader
 * types it. Save builds an EmployeeInput and passes it with EditingID to the flow, and on success
 * sets OKFlag and accepts the dialog.
 */
#include "UnitEmpReg.h"

#include "Prompter.h"
#include "TDMDesk.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace desk {

TFormEmpReg::TFormEmpReg(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("员工登记"));
    // The maximized flag is taken off the window state so the dialog opens at its normal size.
    setWindowState(windowState() & ~Qt::WindowMaximized);
    edtName = new QLineEdit(this);
    edtName->setMaxLength(50);
    edtIDCardNum = new QLineEdit(this);
    edtIDCardNum->setMaxLength(18);
    // Digits plus X or x, up to 18 characters, for an ID number ending in a check character.
    edtIDCardNum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9Xx]*")), edtIDCardNum));
    edtICNum = new QLineEdit(this);
    edtICNum->setMaxLength(20);
    edtICNo = new QLineEdit(this);
    edtICNo->setMaxLength(20);
    edtICNo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtICNo));
    auto *subjects = new QGridLayout;
    const QStringList items{QStringLiteral("科目一"), QStringLiteral("科目二"), QStringLiteral("科目三"),
                            QStringLiteral("科目四")};
    // Box i stands for subject i + 1; showEvent and btnSaveClick both rely on that order in cgSub.
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QCheckBox(items[i], this);
        cgSub.append(b);
        subjects->addWidget(b, 0, i);
    }
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnQuit = new QPushButton(QStringLiteral("退出"), this);
    btnSave->setAutoDefault(false);
    btnQuit->setAutoDefault(false);
    auto *hint = new QLabel(QStringLiteral("提示：登记员工卡号时请将光标定位到员工卡号栏后刷卡"), this);
    hint->setStyleSheet(QStringLiteral("color: red"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("姓名："), edtName);
    form->addRow(QStringLiteral("身份证号："), edtIDCardNum);
    form->addRow(QStringLiteral("员工卡号："), edtICNum);
    form->addRow(QStringLiteral("员工卡编号："), edtICNo);
    form->addRow(QStringLiteral("可通行考区科目："), subjects);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnQuit);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(hint);
    main->addLayout(buttons);

    edtICNum->installEventFilter(this);
    connect(btnSave, &QPushButton::clicked, this, &TFormEmpReg::btnSaveClick);
    connect(btnQuit, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormEmpReg::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    if (e->spontaneous() || EditingID < 1)
        return;
    // Boxes are only ticked, never unticked, and a subject is ticked when its number as text is
    // found in EditingSubIDs.
    for (int i = 0; i < cgSub.size(); ++i) {
        if (EditingSubIDs.contains(QString::number(i + 1)))
            cgSub[i]->setChecked(true);
    }
}

bool TFormEmpReg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != edtICNum)
        return vm::TFormBaseForm::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, edtICNum, &QLineEdit::selectAll);
    if (event->type() != QEvent::KeyPress)
        return vm::TFormBaseForm::eventFilter(watched, event);
    // A keyboard-wedge reader types digits and Enter: nothing shows until the
    // Enter, then the whole number at once.
    auto *k = static_cast<QKeyEvent *>(event);
    // Tab and Backtab are not swallowed, so focus can still leave the field.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
        return false;
    // Key_0 to Key_9 are consecutive codes, so for example Key_7 gives '7'; keypad digits carry
    // KeypadModifier and are dropped.
    if (k->key() >= Qt::Key_0 && k->key() <= Qt::Key_9 && !(k->modifiers() & Qt::KeypadModifier)) {
        KeyBuffer += QChar(QLatin1Char(static_cast<char>('0' + (k->key() - Qt::Key_0))));
    } else if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        // The buffer is cut to the field's 20 characters, so a 25-digit read keeps its first 20;
        // focus then moves to the card serial field.
        edtICNum->setText(KeyBuffer.left(edtICNum->maxLength()));
        KeyBuffer.clear();
        edtICNo->setFocus();
    }
    // Every other key is swallowed, including letters and Backspace, so the field changes only
    // through the Enter step above.
    return true;
}

void TFormEmpReg::btnSaveClick()
{
    // The subject list starts empty and gets the subject number of each ticked box.
    EmployeeInput in{edtName->text(), edtIDCardNum->text(), edtICNum->text(), edtICNo->text(), {}};
    for (int i = 0; i < cgSub.size(); ++i) {
        if (cgSub[i]->isChecked())
            in.subjects << i + 1;
    }
    EmployeeSaveOutcome o;
    {
        const WaitCursor wait;
        o = m_flow.save(EditingID, in);
    }
    // The number the flow accepted is written back even on failure, so the operator sees the form
    // it was checked in.
    if (!o.acceptedNumber.isEmpty())
        edtIDCardNum->setText(o.acceptedNumber);
    if (!o.ok) {
        m_ctx.prompter.warn(this, kCaption, o.message);
        return;
    }
    // OKFlag stays set after the dialog closes, for whoever opened it to read.
    OKFlag = true;
    m_ctx.prompter.show(this, kCaption, o.message, Prompter::Icon::None);
    accept();
}

} // namespace desk
