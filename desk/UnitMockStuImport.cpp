/*
 * Imports a batch of mock-exam candidates. The operator picks the source kind with two radio
 * buttons, a file through chooseFile, and the subject, car type, car model and date that apply to
 * every row. btnImportClick validates the choices, then sends a name ending exactly in ".xls" to
 * ImportMockFromExcel (readImportSheet, then MockFlow::importSheet) and any other file to
 * readDataPacket and MockFlow::importPacket. Both paths show the progress bar in Panel while the
 * import runs, list the per-row lines in Memo and end with a message. m_kind is changed only in
 * RadioButton1Click and picks the packet source and whether a subject is required.
 */
#include "UnitMockStuImport.h"

#include "DataPacket.h"
#include "ImportFile.h"
#include "ImportFileChooser.h"
#include "Prompter.h"
#include "TDMDesk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace desk {

TFormMockStuImport::TFormMockStuImport(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm, ctx.op)
{
    setWindowTitle(QStringLiteral("模拟学员导入"));
    RadioButton1 = new QRadioButton(QStringLiteral("考训场数据"), this);
    RadioButton2 = new QRadioButton(QStringLiteral("车管所数据"), this);
    // Matches m_kind's default, TrainingGround, until a radio button is clicked.
    RadioButton1->setChecked(true);
    EditDocument = new QLineEdit(this);
    EditDocument->setReadOnly(true);
    EditDocument->setPlaceholderText(QStringLiteral("请选择要导入的学员信息文档"));
    EditDocumentButton = new QPushButton(QStringLiteral("..."), this);
    cbSub = new QComboBox(this);
    cbCarType = new QComboBox(this);
    // Each item's data equals its text, so findData("C1") finds the C1 entry.
    for (const QString &c : carTypeList())
        cbCarType->addItem(c, c);
    cbNew = new QCheckBox(QStringLiteral("新捷达"), this);
    edtDate = new QDateEdit(QDate::currentDate(), this);
    edtDate->setCalendarPopup(true);
    btnImport = new QPushButton(QStringLiteral("导入"), this);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Panel = new QFrame(this);
    Gauge = new QProgressBar(Panel);
    (new QVBoxLayout(Panel))->addWidget(Gauge);
    // The progress panel is shown only while an import runs.
    Panel->hide();
    EditDocumentButton->setAutoDefault(false);
    btnImport->setAutoDefault(false);

    auto *kinds = new QHBoxLayout;
    kinds->addWidget(RadioButton1);
    kinds->addWidget(RadioButton2);
    kinds->addStretch();
    auto *file = new QHBoxLayout;
    file->addWidget(EditDocument);
    file->addWidget(EditDocumentButton);
    auto *form = new QFormLayout;
    form->addRow(kinds);
    form->addRow(file);
    form->addRow(QStringLiteral("考试科目"), cbSub);
    form->addRow(QStringLiteral("考试车型"), cbCarType);
    form->addRow(QStringLiteral("教练车型"), cbNew);
    form->addRow(QStringLiteral("考试日期"), edtDate);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(btnImport);
    main->addWidget(Panel);
    main->addWidget(Memo);

    connect(RadioButton1, &QRadioButton::clicked, this, &TFormMockStuImport::RadioButton1Click);
    // Both buttons share one slot, which reads RadioButton2's state, so either click recomputes
    // m_kind.
    connect(RadioButton2, &QRadioButton::clicked, this, &TFormMockStuImport::RadioButton1Click);
    connect(EditDocumentButton, &QPushButton::clicked, this, &TFormMockStuImport::EditDocumentButtonClick);
    connect(btnImport, &QPushButton::clicked, this, &TFormMockStuImport::btnImportClick);
    // The default picker lists every file and returns an empty string if the operator cancels.
    chooseFile = [this] { return QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("所有类型 (*)")); };
}

void TFormMockStuImport::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    if (e->spontaneous())
        return;
    // The subject list is rebuilt on each program-driven show, so its entries (data 2 and 3) never
    // pile up.
    cbSub->clear();
    cbSub->addItem(QStringLiteral("科目二"), 2);
    cbSub->addItem(QStringLiteral("科目三"), 3);
    cbSub->setCurrentIndex(0);
    // The subject stays locked until a radio button is clicked; no code in this file enables the
    // car type, so it stays at C1.
    cbSub->setEnabled(false);
    cbCarType->setCurrentIndex(cbCarType->findData(QStringLiteral("C1")));
    cbCarType->setEnabled(false);
    edtDate->setDate(QDate::currentDate());
}

void TFormMockStuImport::RadioButton1Click()
{
    // The Office kind clears the subject, so choices().testSub becomes 0. TrainingGround restores
    // the first subject if none is selected.
    m_kind = RadioButton2->isChecked() ? MockSource::Office : MockSource::TrainingGround;
    if (m_kind == MockSource::Office) {
        cbSub->setCurrentIndex(-1);
        cbSub->setEnabled(false);
    } else {
        if (cbSub->currentIndex() < 0)
            cbSub->setCurrentIndex(0);
        cbSub->setEnabled(true);
    }
}

void TFormMockStuImport::EditDocumentButtonClick()
{
    // The chooser is passed along so that a test's replacement for chooseFile is the one used.
    chooseImportFile(m_ctx, this, EditDocument, chooseFile);
}

// A fresh snapshot of the widgets on each call. An unselected combo gives 0 or an empty string,
// which btnImportClick reads as "not chosen".
MockEntry TFormMockStuImport::choices() const
{
    MockEntry e;
    e.testSub = cbSub->currentIndex() >= 0 ? cbSub->currentData().toInt() : 0;
    e.day = edtDate->date();
    e.carType = cbCarType->currentIndex() >= 0 ? cbCarType->currentText() : QString();
    e.carModel = cbNew->isChecked() ? 1 : 0;
    return e;
}

void TFormMockStuImport::btnImportClick()
{
    // The log is cleared even when the checks below stop the import.
    Memo->clear();
    const QString file = EditDocument->text().trimmed();
    if (file.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("请选择需要导入的数据文件！"));
        return;
    }
    if (!QFile::exists(file)) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("要导入的文档不存在，请重新选择！"));
        return;
    }
    const bool sheet = file.endsWith(QLatin1String(".xls"));   // exactly: ".XLS" and ".xlsx" are data files
    // A sheet carries no subject of its own, so it needs the dialog's whatever the kind.
    if ((m_kind == MockSource::TrainingGround || sheet) && choices().testSub == 0) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("请选择考试科目！"));
        return;
    }
    if (sheet) {
        ImportMockFromExcel(file);
        return;
    }
    // The car type is checked only for data files, because sheets have already left above.
    if (choices().carType.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("请选择考试车型！"));
        return;
    }
    vm::DataPacket packet;
    try {
        packet = vm::readDataPacket(file);
    } catch (const vm::SpreadsheetError &) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("无法打开选择的文件！"));
        return;
    }
    // An empty packet ends silently, with no message.
    if (packet.recordCount() == 0)
        return;
    // The callback sets the gauge to each record index, from 0 up to recordCount.
    Gauge->setRange(0, packet.recordCount());
    Panel->show();
    const MockImportResult res =
        m_flow.importPacket(packet, m_kind, choices(), [this](int i) { Gauge->setValue(i); });
    Panel->hide();
    // An import-wide error is shown on its own, and no per-row lines are listed.
    if (!res.error.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, res.error);
        return;
    }
    for (const QString &line : res.lines)
        Memo->appendPlainText(line);
    // A stop shows its own message as a warning. Otherwise the closing text gets no icon when
    // there are no per-row lines and a warning icon when there are some.
    if (res.stop.stopped())
        m_ctx.prompter.warn(this, kCaption, res.stop.message());
    else
        m_ctx.prompter.show(this, kCaption, res.closing(QStringLiteral("导入完成！")),
                            res.lines.isEmpty() ? Prompter::Icon::None : Prompter::Icon::Warning);
}

void TFormMockStuImport::ImportMockFromExcel(const QString &file)
{
    const ImportSheet read = readImportSheet(file);
    if (!read.message.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, read.message);
        return;
    }
    // The gauge range is one less than the sheet's row count, and the callback moves it as rows
    // are processed.
    Gauge->setRange(0, read.sheet.rowCount() - 1);
    Panel->show();
    const MockImportResult res = m_flow.importSheet(read.sheet, choices(), [this](int i) { Gauge->setValue(i); });
    Panel->hide();
    for (const QString &line : res.lines)
        Memo->appendPlainText(line);
    // Unlike the packet path, a sheet import always ends in a warning box, even when nothing went
    // wrong.
    m_ctx.prompter.warn(this, kCaption,
                        res.stop.stopped() ? res.stop.message() : res.closing(QStringLiteral("导入结束！")));
}

} // namespace desk
