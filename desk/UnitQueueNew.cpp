/*
 * Runs the manual numbering dialog for a candidate who has no stored record. Each programmatic
 * show resets the subject, car type and slot mode, then loads the slot choices and mode from
 * QueueNewFlow::FormShow. If that load fails, the dialog closes. Clicks on the subject radios and
 * the car type buttons keep m_subject and m_carType current. ButtonOKClick packs the fields and
 * that state into a QueueNewInput for QueueNewFlow::ButtonOK. It warns with any message, and it
 * calls showSlip when the outcome asks for a slip.
 */
#include "UnitQueueNew.h"

#include "Prompter.h"
#include "TDMDesk.h"
#include "UnitQueueInfo.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace desk {
namespace {
// The unit name written by logFailure.
const QString kUnit = QStringLiteral("UnitQueueNew");
const QStringList kCarTypes{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("B1"),
                            QStringLiteral("B2"), QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3"),
                            QStringLiteral("C4"), QStringLiteral("C5"), QStringLiteral("C6"), QStringLiteral("D"),
                            QStringLiteral("E"),  QStringLiteral("F"),  QStringLiteral("M"),  QStringLiteral("N"),
                            QStringLiteral("P")};
// Widths of the student_info columns the two fields fill.
constexpr int kNameWidth = 100;
constexpr int kIdNumWidth = 50;
} // namespace

TFormQueueNew::TFormQueueNew(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("人工排号"));
    EditName = new QLineEdit(this);
    EditName->setMaxLength(kNameWidth);
    EditIDNum = new QLineEdit(this);
    EditIDNum->setMaxLength(kIdNumWidth);
    cbKSCC = new QComboBox(this);
    cbCarType = new QComboBox(this);
    // The first two entries both carry "0", so by value the flow cannot tell "none" from the old
    // training car model.
    cbCarType->addItem(QStringLiteral("无"), QStringLiteral("0"));
    cbCarType->addItem(QStringLiteral("老教练车型"), QStringLiteral("0"));
    cbCarType->addItem(QStringLiteral("新教练车型"), QStringLiteral("1"));

    auto *subjectBox = new QGroupBox(QStringLiteral("考试科目"), this);
    auto *subjectLayout = new QHBoxLayout(subjectBox);
    // The group makes the four radios exclusive. Every radio click runs btn1Click, which works out
    // m_subject again from whichever radio is checked.
    m_subjects = new QButtonGroup(this);
    btn1 = new QRadioButton(QStringLiteral("理论考试"), subjectBox);
    btn2 = new QRadioButton(QStringLiteral("科目二"), subjectBox);
    btn3 = new QRadioButton(QStringLiteral("科目三"), subjectBox);
    btn4 = new QRadioButton(QStringLiteral("安全文明考试"), subjectBox);
    for (QRadioButton *b : {btn1, btn2, btn3, btn4}) {
        m_subjects->addButton(b);
        subjectLayout->addWidget(b);
        connect(b, &QRadioButton::clicked, this, &TFormQueueNew::btn1Click);
    }

    auto *carBox = new QGroupBox(QStringLiteral("考试车型"), this);
    auto *carLayout = new QGridLayout(carBox);
    m_carTypes = new QButtonGroup(this);
    for (int i = 0; i < kCarTypes.size(); ++i) {
        auto *b = new QPushButton(kCarTypes[i], carBox);
        b->setCheckable(true);
        b->setAutoDefault(false);
        m_carTypes->addButton(b);
        // Buttons are laid out six per row. With 17 types, "C2" at index 6 lands at row 1, column
        // 0, and "P" at index 16 lands at row 2, column 4.
        carLayout->addWidget(b, i / 6, i % 6);
        carTypeButtons.append(b);
        // The lambda captures the button, so one handler serves all 17 and learns which one was
        // pressed.
        connect(b, &QPushButton::clicked, this, [this, b] { A1Click(b); });
    }

    auto *note = new QLabel(QStringLiteral("注：只允许没有信息的考生进行信息录入及排号"), this);
    note->setStyleSheet(QStringLiteral("color: red"));
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonQuit = new QPushButton(QStringLiteral("退出"), this);
    ButtonOK->setAutoDefault(false);
    ButtonQuit->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("考生姓名："), EditName);
    form->addRow(QStringLiteral("证件号码："), EditIDNum);
    form->addRow(QStringLiteral("考试场次："), cbKSCC);
    form->addRow(QStringLiteral("考试车车型："), cbCarType);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonQuit);
    auto *main = new QVBoxLayout(this);
    main->addWidget(new QLabel(QStringLiteral("人工排号"), this));
    main->addLayout(form);
    main->addWidget(subjectBox);
    main->addWidget(carBox);
    main->addWidget(note);
    main->addLayout(buttons);

    connect(ButtonOK, &QPushButton::clicked, this, &TFormQueueNew::ButtonOKClick);
    connect(ButtonQuit, &QPushButton::clicked, this, &QDialog::reject);

    // The slip is built on the stack with a 30-second countdown. Its fields are set before exec so
    // that its FormShow sees them, and exec blocks until the slip closes.
    showSlip = [this](int studentId, int alreadyNumbered) {
        TFormQueueInfo slip(m_ctx, this);
        slip.SecondsLeft = 30;
        slip.StudentID = studentId;
        slip.AlreadyNumbered = alreadyNumbered;
        slip.exec();
    };
}

void TFormQueueNew::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Reset and loading happen only on a programmatic show, not on one sent by the window system.
    if (!e->spontaneous())
        FormShow();
}

void TFormQueueNew::FormShow()
{
    m_subject = 0;
    // No subject is checked when the dialog opens.
    m_subjects->setExclusive(false);
    for (QAbstractButton *b : m_subjects->buttons())
        b->setChecked(false);
    m_subjects->setExclusive(true);
    // C1 is checked here and m_carType is set to match, because A1Click runs only on a click.
    for (QPushButton *b : carTypeButtons) {
        if (b->text() == QLatin1String("C1"))
            b->setChecked(true);
    }
    m_carType = QStringLiteral("C1");
    // The mode and slot list are reset before loading, so a failed load leaves mode 0 and an empty
    // slot list.
    m_slotMode = 0;
    cbKSCC->clear();
    cbCarType->setCurrentIndex(0);

    QueueNewSetup s;
    try {
        s = m_flow.FormShow();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        // Without its settings the screen cannot number anyone: it closes.
        closeAfterOpening([this, text = e.message()] { m_ctx.prompter.warn(this, kCaption, text); });
        return;
    }
    m_slotMode = s.slotMode;
    for (const SlotChoice &c : s.choices)
        cbKSCC->addItem(c.text, QString::number(c.value));
    cbKSCC->setCurrentIndex(0);
    // When slots are disabled, the first choice stays selected but cannot be changed.
    cbKSCC->setEnabled(s.slotsEnabled);
}

void TFormQueueNew::btn1Click()
{
    // m_subject stays 0 after FormShow until a radio is clicked. With exactly one radio checked,
    // the order of these tests does not matter.
    if (btn1->isChecked())
        m_subject = 1;
    else if (btn2->isChecked())
        m_subject = 2;
    else if (btn3->isChecked())
        m_subject = 3;
    else if (btn4->isChecked())
        m_subject = 4;
}

void TFormQueueNew::A1Click(QPushButton *button)
{
    // In the exclusive group a click leaves the button checked, so m_carType follows the last
    // button pressed.
    if (button->isChecked())
        m_carType = button->text();
}

void TFormQueueNew::ButtonOKClick()
{
    QueueNewInput in;
    in.name = EditName->text();
    in.idNum = EditIDNum->text();
    // With no slot items, currentData is invalid and slotValue becomes an empty string.
    in.slotValue = cbKSCC->currentData().toString();
    in.subject = m_subject;
    in.carType = m_carType;
    in.carModelValue = cbCarType->currentData().toString();
    in.slotMode = m_slotMode;

    QueueNewOutcome o;
    {
        // The wait cursor covers only the flow call, so it is gone before a warning or the slip
        // appears.
        const WaitCursor wait;
        o = m_flow.ButtonOK(in);
    }
    // A message and a slip can both happen: the warning is shown first, then the slip still opens
    // if the outcome asks for it.
    if (!o.message.isEmpty())
        m_ctx.prompter.warn(this, kCaption, o.message);
    if (o.showSlip() && showSlip)
        showSlip(o.studentId, o.alreadyNumbered);
}

} // namespace desk
