/*
 * Drives the student import form. The user picks a file and one of three kinds, and the file is
 * read into BookingRecords on the GUI thread. A BookingImportRun thread then writes the records
 * while the progress bar follows it. m_run exists only while an import runs: it blocks a second
 * import and turns closing the form into a stop request. importFinished resets m_run and shows the
 * run's lines, count and outcome. A stop first asks the run to end and then cuts it after
 * cutAfterMs.
 */
#include "UnitStuImport.h"

#include "ImportFile.h"
#include "ImportFileChooser.h"
#include "Prompter.h"
#include "Spreadsheet.h"
#include "TDMDesk.h"
#include "UnitMockStuList.h"
#include "UnitQueueFixed.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitStuImport");
// The position in this list is the subject index passed to the sheet reader for VendorSheet, 0 to
// 3.
const QStringList kSubjects{QStringLiteral("科目一"), QStringLiteral("科目二"), QStringLiteral("科目三"),
                            QStringLiteral("安全文明")};
} // namespace

TFormStuImport::TFormStuImport(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("考生导入"));
    EditDocument = new QLineEdit(this);
    EditDocument->setReadOnly(true);
    EditDocumentButton = new QPushButton(QStringLiteral("..."), this);
    rb1 = new QRadioButton(QStringLiteral("旧版数据"), this);
    rb2 = new QRadioButton(QStringLiteral("车管所表格"), this);
    rb3 = new QRadioButton(QStringLiteral("多伦表格"), this);
    // Matches the initial m_kind, OfficeSheet.
    rb2->setChecked(true);
    LabelPrompt = new QLabel(QStringLiteral("请选择要导入的考生信息Excel表格"), this);
    edtDate = new QDateEdit(QDate::currentDate(), this);
    edtDate->setCalendarPopup(true);
    cbSub = new QComboBox(this);
    btnImport = new QPushButton(QStringLiteral("导入"), this);
    MemoMsg = new QPlainTextEdit(this);
    MemoMsg->setReadOnly(true);
    LabelCount = new QLabel(this);
    Panel = new QFrame(this);
    Panel->setFrameShape(QFrame::Box);
    Gauge = new QProgressBar(Panel);
    btnStop = new QPushButton(QStringLiteral("停止导入"), Panel);
    auto *progress = new QHBoxLayout(Panel);
    progress->addWidget(Gauge);
    progress->addWidget(btnStop);
    Panel->hide();
    btnQueue = new QPushButton(QStringLiteral("固定排号导入"), this);
    btnMock = new QPushButton(QStringLiteral("模拟学员导入"), this);
    for (QPushButton *b : {EditDocumentButton, btnImport, btnQueue, btnMock, btnStop})
        b->setAutoDefault(false);

    auto *kinds = new QHBoxLayout;
    kinds->addWidget(rb1);
    kinds->addWidget(rb2);
    kinds->addWidget(rb3);
    kinds->addStretch();
    auto *file = new QHBoxLayout;
    file->addWidget(EditDocument);
    file->addWidget(EditDocumentButton);
    auto *form = new QFormLayout;
    form->addRow(LabelPrompt);
    form->addRow(file);
    form->addRow(QStringLiteral("数据类型："), kinds);
    form->addRow(QStringLiteral("考试日期："), edtDate);
    form->addRow(QStringLiteral("考试科目："), cbSub);
    auto *note = new QLabel(QStringLiteral("注：旧版数据和车管所表格只需要选择考试日期，多伦表格需要选择考试科目"), this);
    note->setStyleSheet(QStringLiteral("color: red"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnImport);
    buttons->addStretch();
    buttons->addWidget(btnQueue);
    buttons->addWidget(btnMock);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(note);
    main->addLayout(buttons);
    main->addWidget(LabelCount);
    main->addWidget(Panel);
    main->addWidget(MemoMsg);

    for (QRadioButton *b : {rb1, rb2, rb3})
        connect(b, &QRadioButton::clicked, this, &TFormStuImport::rb1Click);
    connect(EditDocumentButton, &QPushButton::clicked, this, &TFormStuImport::EditDocumentButtonClick);
    connect(btnImport, &QPushButton::clicked, this, &TFormStuImport::btnImportClick);
    connect(btnQueue, &QPushButton::clicked, this, &TFormStuImport::btnQueueClick);
    connect(btnMock, &QPushButton::clicked, this, &TFormStuImport::btnMockClick);
    connect(btnStop, &QPushButton::clicked, this, &TFormStuImport::btnStopClick);

    chooseFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QStringLiteral("Excel表格(*.xls *.xlsx);;XML 文件(*.xml)"));
    };
}

void TFormStuImport::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // With VendorSheet chosen, the subject list survives a new show; any other kind starts with an
    // empty, disabled subject box.
    if (!e->spontaneous() && m_kind != ImportKind::VendorSheet) {
        cbSub->clear();
        cbSub->setEnabled(false);
    }
}

void TFormStuImport::rb1Click()
{
    if (rb1->isChecked())
        m_kind = ImportKind::DataFile;
    else if (rb2->isChecked())
        m_kind = ImportKind::OfficeSheet;
    else if (rb3->isChecked())
        m_kind = ImportKind::VendorSheet;
    LabelPrompt->setText(m_kind == ImportKind::DataFile ? QStringLiteral("请选择要导入的考生信息xml文档")
                                                        : QStringLiteral("请选择要导入的考生信息Excel表格"));
    if (m_kind == ImportKind::VendorSheet) {
        // The count check keeps a second click on the same button from resetting the choice; a new
        // list starts with nothing selected, so the user has to pick a subject.
        if (cbSub->count() == 0) {
            cbSub->addItems(kSubjects);
            cbSub->setCurrentIndex(-1);
        }
        cbSub->setEnabled(true);
    } else {
        cbSub->clear();
        cbSub->setEnabled(false);
    }
}

void TFormStuImport::EditDocumentButtonClick()
{
    chooseImportFile(m_ctx, this, EditDocument, chooseFile);
}

void TFormStuImport::btnImportClick()
{
    // A click while an import is running is ignored.
    if (m_run)
        return;
    MemoMsg->clear();
    LabelCount->clear();
    const QString file = EditDocument->text().trimmed();
    if (file.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("请选择需要导入的数据文件！"));
        return;
    }
    if (!QFile::exists(file)) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("要导入的文档不存在，请重新选择！"));
        return;
    }
    if (m_kind == ImportKind::VendorSheet && cbSub->currentIndex() < 0) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("请选择考试科目！"));
        return;
    }
    // The file may have been swapped since it was chosen; the readers refuse
    // such a file too, but this says what is wrong with it.
    if (openChosenFile(file).message == notAWorkbookMessage()) {
        m_ctx.prompter.warn(this, kCaption, notAWorkbookMessage());
        return;
    }
    const QDate chosen = edtDate->date();

    QList<BookingRecord> records;
    QStringList missing;
    // Only the data-file reader fills missing; for the sheet kinds it stays empty.
    if (m_kind == ImportKind::DataFile) {
        try {
            records = BookingImportFlow::readDataFile(file, &missing);
        } catch (const vm::SpreadsheetError &e) {
            logFailure(kUnit, QStringLiteral("程序异常："), e.message());
            m_ctx.prompter.warn(this, kCaption, e.message());
            return;
        }
    } else {
        try {
            records = BookingImportFlow::ReadExcelToDataSet(file, m_kind, chosen, cbSub->currentIndex());
        } catch (const vm::SpreadsheetError &e) {
            // Unlike the data-file branch, this failure is shown but not logged.
            m_ctx.prompter.warn(this, kCaption, QStringLiteral("操作异常：") + e.message());
            return;
        }
    }
    // An empty read starts no run and shows no message.
    if (records.isEmpty())
        return;
    startImport(std::move(records), std::move(missing), chosen);
}

void TFormStuImport::startImport(QList<BookingRecord> records, QStringList missing, const QDate &chosen)
{
    // The bar goes from 0 to the record count, and each progressed value is set on it directly.
    Gauge->setRange(0, static_cast<int>(records.size()));
    Gauge->setValue(0);
    m_run = std::make_unique<BookingImportRun>(m_ctx.dm.settings(), std::move(records), std::move(missing), chosen);
    connect(m_run.get(), &BookingImportRun::progressed, Gauge, &QProgressBar::setValue);
    // finished is emitted from the worker thread, but the receiver lives on the GUI thread, so the
    // call arrives queued there.
    connect(m_run.get(), &QThread::finished, this, &TFormStuImport::importFinished);
    setInputsEnabled(false);
    btnStop->setEnabled(true);
    btnStop->setText(QStringLiteral("停止导入"));
    Panel->show();
    m_run->start();
}

void TFormStuImport::importFinished()
{
    // Nothing to collect once the run has already been reset.
    if (!m_run)
        return;
    // The signal comes as the thread ends: the wait is for its last steps only.
    m_run->wait();
    const ImportResult res = m_run->result();
    // Reset before reporting, so importing() is false and the inputs are enabled while the message
    // box is open.
    m_run.reset();
    setInputsEnabled(true);
    for (const QString &line : res.lines)
        MemoMsg->appendPlainText(line);
    LabelCount->setText(res.countLine());
    Panel->hide();
    // Three outcomes: completed, stopped with the stop's message, or failed with the run's error.
    if (res.completed)
        m_ctx.prompter.show(this, kCaption, QStringLiteral("考生信息导入完成！"), Prompter::Icon::None);
    else if (res.stop.stopped())
        m_ctx.prompter.warn(this, kCaption, res.stop.message());
    else
        m_ctx.prompter.warn(this, kCaption, res.error);
}

void TFormStuImport::btnStopClick()
{
    if (!m_run)
        return;
    m_run->requestStop();
    // A record takes milliseconds on a server that answers; the timer dies with the run.
    BookingImportRun *const run = m_run.get();
    // cut() is called only if the run still exists after cutAfterMs; with the default of 3000, a
    // stop clicked now cuts the connection 3 seconds later.
    QTimer::singleShot(cutAfterMs, run, [run] { run->cut(); });
    // Disabled so the stop is requested only once; startImport enables it again for the next run.
    btnStop->setEnabled(false);
    btnStop->setText(QStringLiteral("正在停止…"));
}

void TFormStuImport::reject()
{
    if (m_run) {
        // Closing, for example with Escape, stops the running import but leaves the form open; it
        // closes normally once the run has ended.
        btnStopClick();
        return;
    }
    vm::TFormBaseForm::reject();
}

void TFormStuImport::setInputsEnabled(bool enabled)
{
    // cbSub is handled separately below, because it depends on the kind as well.
    for (QWidget *w : std::initializer_list<QWidget *>{EditDocumentButton, rb1, rb2, rb3, edtDate, btnImport, btnQueue,
                                                      btnMock})
        w->setEnabled(enabled);
    // The subject stays as the kind left it.
    cbSub->setEnabled(enabled && m_kind == ImportKind::VendorSheet);
}

void TFormStuImport::btnQueueClick()
{
    // Hidden while the block dialog runs and shown again however it ends. A
    // dialog's own hide would also end its modal run, so only the window is
    // hidden.
    QWidget::setVisible(false);
    // The guard's destructor shows the form again when the function leaves, even by an exception
    // from exec.
    struct ShowAgain {
        TFormStuImport *form;
        ~ShowAgain() { form->show(); }
    } again{this};
    TFormQueueFixed screen(m_ctx, this);
    screen.exec();
}

void TFormStuImport::btnMockClick()
{
    // Unlike the queue dialog, this one opens over the form without hiding it.
    TFormMockStuList screen(m_ctx, this);
    screen.exec();
}

} // namespace desk
