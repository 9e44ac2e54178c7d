/*
 * Runs the fixed-number import dialog, which assigns a reserved block of queue numbers to the
 * candidates listed in an Excel sheet. The user picks a workbook through chooseFile, then chooses
 * the subject, car type, day and number range; block() gathers these into the FixedBlock that
 * every QueueFixedFlow step receives. btnImportClick goes in a set order: check the inputs, read
 * the workbook, look for earlier imports of the same block and confirm replacing them, reserve the
 * block, then import the rows. While rows are imported the hidden Panel is shown with Gauge as
 * progress, and the results go to MemoMsg and LabelCount.
 */
#include "UnitQueueFixed.h"

#include "EditRules.h"
#include "ImportFile.h"
#include "Prompter.h"
#include "TDMDesk.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace desk {
namespace {
// Builds one end of the number range. It starts at "1" and is limited through setDigitsOnly with a
// limit of 4, so both ends open as 1.
QLineEdit *numberEdit(QWidget *parent)
{
    auto *e = new QLineEdit(QStringLiteral("1"), parent);
    setDigitsOnly(e, 4);
    return e;
}
} // namespace

TFormQueueFixed::TFormQueueFixed(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("固定排号导入"));
    EditDocument = new QLineEdit(this);
    EditDocument->setReadOnly(true);
    EditDocumentButton = new QPushButton(QStringLiteral("..."), this);
    cbSub = new QComboBox(this);
    // Each item stores its 1-based subject number as data: index 0 holds 1 and index 3 holds 4.
    // cbSubChange and block() read that data back.
    for (int i = 0; i < 4; ++i)
        cbSub->addItem(QStringList{QStringLiteral("科目一"), QStringLiteral("科目二"), QStringLiteral("科目三"),
                                   QStringLiteral("科目四")}[i],
                       i + 1);
    // With no subject chosen, block() reports testSub 0 until the user picks one; the car type
    // combo below starts empty for the same reason.
    cbSub->setCurrentIndex(-1);
    cbCarType = new QComboBox(this);
    for (const QString &c : carTypeList())
        cbCarType->addItem(c, c);
    cbCarType->setCurrentIndex(-1);
    edtDate = new QDateEdit(QDate::currentDate(), this);
    edtDate->setCalendarPopup(true);
    EditMin = numberEdit(this);
    EditMax = numberEdit(this);
    btnImport = new QPushButton(QStringLiteral("导入"), this);
    MemoMsg = new QPlainTextEdit(this);
    MemoMsg->setReadOnly(true);
    LabelCount = new QLabel(this);
    Panel = new QFrame(this);
    // The progress bar sits inside Panel, and Panel is shown only while rows are being imported.
    Gauge = new QProgressBar(Panel);
    (new QVBoxLayout(Panel))->addWidget(Gauge);
    Panel->hide();
    // Auto-default is off on both buttons, so neither becomes a default button that Enter would
    // press.
    EditDocumentButton->setAutoDefault(false);
    btnImport->setAutoDefault(false);

    auto *file = new QHBoxLayout;
    file->addWidget(EditDocument);
    file->addWidget(EditDocumentButton);
    auto *range = new QHBoxLayout;
    range->addWidget(EditMin);
    range->addWidget(new QLabel(QStringLiteral("至"), this));
    range->addWidget(EditMax);
    auto *form = new QFormLayout;
    form->addRow(new QLabel(QStringLiteral("请选择要导入的考生信息Excel文档(请将考生信息按序号先后顺序排列)"), this));
    form->addRow(file);
    form->addRow(QStringLiteral("考试科目："), cbSub);
    form->addRow(QStringLiteral("考试车型："), cbCarType);
    form->addRow(QStringLiteral("考试日期："), edtDate);
    form->addRow(QStringLiteral("考试序号："), range);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(btnImport);
    main->addWidget(LabelCount);
    main->addWidget(Panel);
    main->addWidget(MemoMsg);

    // activated fires only on a user choice, so the programmatic setCurrentIndex(-1) above never
    // runs cbSubChange.
    connect(cbSub, &QComboBox::activated, this, &TFormQueueFixed::cbSubChange);
    connect(EditDocumentButton, &QPushButton::clicked, this, &TFormQueueFixed::EditDocumentButtonClick);
    connect(btnImport, &QPushButton::clicked, this, &TFormQueueFixed::btnImportClick);
    // The default chooser opens a file dialog limited to .xls files. Because it is a replaceable
    // member, EditDocumentButtonClick also copes with it being empty.
    chooseFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QStringLiteral("Microsoft Office Excel 文件(*.xls)"));
    };
}

void TFormQueueFixed::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Only a programmatic show resets the day to today. A show sent by the window system keeps the
    // date the user chose.
    if (!e->spontaneous())
        edtDate->setDate(QDate::currentDate());
}

void TFormQueueFixed::cbSubChange()
{
    const int sub = cbSub->currentData().toInt();
    // Only subjects 2 and 3 take a car type. Any other subject clears and disables the combo, so
    // block() then reports an empty carType.
    if (sub == 2 || sub == 3) {
        cbCarType->setEnabled(true);
    } else {
        cbCarType->setCurrentIndex(-1);
        cbCarType->setEnabled(false);
    }
}

void TFormQueueFixed::EditDocumentButtonClick()
{
    // An empty result, from a cancelled dialog or a missing chooser, keeps the path already shown.
    const QString name = chooseFile ? chooseFile() : QString();
    if (!name.isEmpty())
        EditDocument->setText(name);
}

FixedBlock TFormQueueFixed::block() const
{
    FixedBlock b;
    // An index of -1 yields 0 or an empty string instead of reading the data of a missing item.
    b.testSub = cbSub->currentIndex() >= 0 ? cbSub->currentData().toInt() : 0;
    b.carType = cbCarType->currentIndex() >= 0 ? cbCarType->currentData().toString() : QString();
    b.day = edtDate->date();
    // toInt gives 0 for empty or non-numeric text, and that 0 is passed on to
    // QueueFixedFlow::check.
    b.start = EditMin->text().toInt();
    b.end = EditMax->text().toInt();
    return b;
}

void TFormQueueFixed::btnImportClick()
{
    // The output of the last run is cleared before validation, so a rejected attempt leaves no
    // stale results on screen.
    LabelCount->clear();
    MemoMsg->clear();
    const FixedBlock b = block();
    const QString file = EditDocument->text().trimmed();
    QString message = QueueFixedFlow::check(file, b);
    if (!message.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, message);
        return;
    }
    // Read before anything is reserved: a workbook that cannot be read leaves
    // no empty block behind and moves no counter.
    const ImportSheet read = readImportSheet(file);
    if (!read.message.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, read.message);
        return;
    }
    // A DbError here stops the import before the user is asked anything and before a block is
    // reserved.
    QList<int> earlier;
    try {
        earlier = m_flow.earlierImports(b);
    } catch (const vm::DbError &e) {
        m_ctx.prompter.warn(this, kCaption, e.message());
        return;
    }
    // Declining the question returns with nothing reserved. Accepting passes true as reserve's
    // second argument, which tells it that earlier imports exist.
    if (!earlier.isEmpty()
        && !m_ctx.prompter.ask(this, kCaption,
                               QStringLiteral("在此之前已进行过当前操作，是否清除上一次操作导入的数据并继续导入？"),
                               Prompter::Icon::Question))
        return;
    Reservation r;
    {
        // The wait cursor covers only the reservation, so it is restored before any warning
        // appears.
        const WaitCursor wait;
        r = m_flow.reserve(b, !earlier.isEmpty());
    }
    // A blockId of 0 means no block was reserved, and r.message gives the reason.
    if (r.blockId == 0) {
        m_ctx.prompter.warn(this, kCaption, r.message);
        return;
    }
    // The gauge runs from 0 to the sheet's row count, and importRows advances it through the
    // callback with the current row j.
    Gauge->setRange(0, read.sheet.rowCount());
    Gauge->setValue(0);
    Panel->show();
    const FixedImportResult res = m_flow.importRows(read.sheet, b, r.blockId, [this](int j) { Gauge->setValue(j); });
    // A non-empty stopped text is warned first. The collected lines and the count are still shown
    // afterwards.
    if (!res.stopped.isEmpty())
        m_ctx.prompter.warn(this, kCaption, res.stopped);
    for (const QString &line : res.lines)
        MemoMsg->appendPlainText(line);
    Panel->hide();
    LabelCount->setText(res.countLine());
    m_ctx.prompter.warn(this, kCaption, QStringLiteral("导入结束！"));
}

} // namespace desk
