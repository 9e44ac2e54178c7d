/*
 * A modal form for one mock-exam candidate. With EditingID 0 it starts a new entry with today's
 * date, the first subject and car type C1, and locks both combos. With a non-zero EditingID,
 * FormShow loads the row through MockFlow, fills the fields and locks date, car type, name and ID
 * number, so only the subject and the car-model checkbox can change; a failed load closes the form
 * with a warning. btnOKClick passes the fields to MockFlow::save, where an empty returned message
 * means success; it then sets OKFlag and accepts.
 */
#include "UnitMockStuAdd.h"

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
namespace {
const QString kUnit = QStringLiteral("UnitMockStuAdd");
}

TFormMockStuAdd::TFormMockStuAdd(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm, ctx.op)
{
    setWindowTitle(QStringLiteral("模拟学员添加"));
    // Clears only the maximized bit and keeps the other window states.
    setWindowState(windowState() & ~Qt::WindowMaximized);
    auto *form = new QFormLayout;
    // The exam fields are built into the form layout by addMockExamFields, and this form keeps
    // pointers to them.
    const MockExamFields exam = addMockExamFields(this, form);
    DateTest = exam.day;
    cbSub = exam.subject;
    cbCarType = exam.carType;
    cbNew = exam.newModel;
    edtName = new QLineEdit(this);
    edtName->setMaxLength(40);
    edtIDNo = new QLineEdit(this);
    edtIDNo->setMaxLength(50);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnNo = new QPushButton(QStringLiteral("取消"), this);
    btnOK->setAutoDefault(false);
    btnNo->setAutoDefault(false);
    form->addRow(QStringLiteral("学员姓名"), edtName);
    form->addRow(QStringLiteral("证件号码"), edtIDNo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnNo);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TFormMockStuAdd::btnOKClick);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormMockStuAdd::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Only program-driven shows, such as exec(), reset the fields; a spontaneous show from the
    // window system leaves the operator's input alone.
    if (!e->spontaneous())
        FormShow();
}

void TFormMockStuAdd::FormShow()
{
    if (EditingID == 0) {
        DateTest->setDate(QDate::currentDate());
        cbSub->setCurrentIndex(0);
        cbSub->setEnabled(false);
        // findData gives -1 if "C1" is not among the items, which leaves no selection, and
        // btnOKClick then sends an empty car type.
        cbCarType->setCurrentIndex(cbCarType->findData(QStringLiteral("C1")));
        cbCarType->setEnabled(false);
        return;
    }
    std::optional<MockEntry> row;
    try {
        // A DbError is logged and leaves row empty, so a throw and an empty result both end at the
        // same warning below.
        row = m_flow.load(EditingID);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
    }
    if (!row) {
        closeAfterOpening([this] { m_ctx.prompter.warn(this, kCaption, QStringLiteral("信息获取失败！")); });
        return;
    }
    DateTest->setDate(row->day);
    cbSub->setCurrentIndex(cbSub->findData(row->testSub));
    cbCarType->setCurrentIndex(cbCarType->findData(row->carType));
    edtName->setText(row->name);
    edtIDNo->setText(row->idCardNum);
    // carModel 1 checks the box; any other value leaves it unchecked.
    cbNew->setChecked(row->carModel == 1);
    for (QWidget *w : std::initializer_list<QWidget *>{DateTest, cbCarType, edtName, edtIDNo})
        w->setEnabled(false);
}

void TFormMockStuAdd::btnOKClick()
{
    // The braces follow MockEntry's member order: name, ID number, subject, day, car type, car
    // model. A combo with no selection gives 0 or an empty string.
    MockEntry e{edtName->text(), edtIDNo->text(), cbSub->currentIndex() >= 0 ? cbSub->currentData().toInt() : 0,
                DateTest->date(), cbCarType->currentIndex() >= 0 ? cbCarType->currentText() : QString(),
                cbNew->isChecked() ? 1 : 0};
    QString message;
    {
        // The wait cursor lasts only for the save and ends before any message box opens.
        const WaitCursor wait;
        message = m_flow.save(EditingID, e);
    }
    if (!message.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, message);
        return;
    }
    // Set before accept() so the caller can read it after exec() returns.
    OKFlag = true;
    m_ctx.prompter.show(this, kCaption, QStringLiteral("保存成功！"), Prompter::Icon::None);
    accept();
}

} // namespace desk
