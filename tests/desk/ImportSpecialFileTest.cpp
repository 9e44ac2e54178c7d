// Whatever an operator picks as a workbook (a named pipe, a socket, a folder, a
// link to a device, a file of gigabytes), every import refuses it at once and
// the desk goes on: nothing opens a pipe and waits for a writer, nothing reads a
// device without end.
#include "BookingImportFlow.h"
#include "DataPacket.h"
#include "DeskFormFixture.h"
#include "DeskTestSupport.h"
#include "ImportFile.h"
#include "SpecialEntry.h"
#include "UnitMockStuImport.h"
#include "UnitQueueFixed.h"
#include "UnitStuImport.h"
#include "XlsxWriter.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {
using desktest::DeskFormTest;
using desktest::intOf;

const QString kNotAWorkbook = QStringLiteral("请选择EXCEL电子表格！");

// Runs `call` (on a thread of its own when `onWorker`) and says whether it
// returned within a second. Past that the watchdog frees a reader blocked on
// the pipe at `path`; a call that still has not returned after a long while
// ends the test program. Either way a regression fails here instead of
// hanging the suite.
bool returnsWithinASecond(const std::function<void()> &call, bool onWorker, const QString &path)
{
    vmtest::PipeWatchdog watchdog({path}, 1000, 30000);
    if (onWorker)
        std::thread(call).join();
    else
        call();
    watchdog.stop();
    return !watchdog.late();
}

// The entry, then what meets it.
const auto caseName = [](const auto &i) {
    return std::string(vmtest::specialEntryName(std::get<0>(i.param))) + "_" + std::get<1>(i.param).name;
};

// The imports' own reading of a chosen file, as each import calls it; they
// hold no widget and run on a worker thread.
struct Read {
    const char *name;
    const char *fileName;
    std::function<void(const QString &path)> run;
    friend void PrintTo(const Read &r, std::ostream *os) { *os << r.name; }
};

const Read kReads[] = {
    {"ChosenFile", "w.xls", [](const QString &p) { EXPECT_EQ(desk::busyFileMessage(p), kNotAWorkbook); }},
    {"ImportSheet", "w.xls", [](const QString &p) { EXPECT_EQ(desk::readImportSheet(p).message, kNotAWorkbook); }},
    {"BookingSheet", "w.xlsx",
     [](const QString &p) {
         const QDate today = QDate::currentDate();
         EXPECT_THROW(desk::BookingImportFlow::ReadExcelToDataSet(p, desk::ImportKind::OfficeSheet, today, 0),
                      vm::SpreadsheetError);
     }},
    {"BookingDataFile", "w.xml",
     [](const QString &p) { EXPECT_THROW(desk::BookingImportFlow::readDataFile(p, nullptr), vm::SpreadsheetError); }},
    {"MockDataFile", "w.xml", [](const QString &p) { EXPECT_THROW(vm::readDataPacket(p), vm::SpreadsheetError); }},
};

class SpecialWorkbookReadTest : public testing::TestWithParam<std::tuple<vmtest::SpecialEntry, Read>> {};

TEST_P(SpecialWorkbookReadTest, RefusedAtOnce)
{
    const auto &[entry, read] = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(read.fileName));
    const QString made = vmtest::makeSpecialEntry(entry, path);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    EXPECT_TRUE(returnsWithinASecond([&] { read.run(path); }, true, path));
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialWorkbookReadTest,
                         testing::Combine(testing::ValuesIn(vmtest::kSpecialEntries), testing::ValuesIn(kReads)),
                         caseName);

// Each import screen as the operator drives it, with the entry chosen in its
// file dialog or put in place of the file chosen before; `timed` runs the
// handler that meets the entry. `shown` is the refusal the screen must give.
using Timed = std::function<void(const std::function<void()> &handler)>;

struct Screen {
    const char *name;
    const char *fileName;
    QString shown;
    std::function<void(desk::DeskContext &ctx, const QString &path, const Timed &timed)> drive;
    friend void PrintTo(const Screen &s, std::ostream *os) { *os << s.name; }
};

const Screen kScreens[] = {
    {"BookingChosen", "w.xls", kNotAWorkbook,
     [](desk::DeskContext &ctx, const QString &path, const Timed &timed) {
         desk::TFormStuImport form(ctx);
         form.show();
         form.chooseFile = [&] { return path; };
         timed([&] { form.EditDocumentButtonClick(); });
         EXPECT_TRUE(form.EditDocument->text().isEmpty());
     }},
    {"BookingDataFileSwapped", "w.xml", kNotAWorkbook,
     [](desk::DeskContext &ctx, const QString &path, const Timed &timed) {
         desk::TFormStuImport form(ctx);
         form.show();
         form.rb1->click();
         form.EditDocument->setText(path);
         timed([&] { form.btnImport->click(); });
         EXPECT_FALSE(form.importing());
     }},
    {"FixedSequence", "w.xls", kNotAWorkbook,
     [](desk::DeskContext &ctx, const QString &path, const Timed &timed) {
         desk::TFormQueueFixed form(ctx);
         form.show();
         form.chooseFile = [&] { return path; };
         form.EditDocumentButtonClick();
         form.cbSub->setCurrentIndex(0);
         timed([&] { form.btnImport->click(); });
     }},
    {"MockChosen", "w.xls", kNotAWorkbook,
     [](desk::DeskContext &ctx, const QString &path, const Timed &timed) {
         desk::TFormMockStuImport form(ctx);
         form.show();
         form.chooseFile = [&] { return path; };
         timed([&] { form.EditDocumentButtonClick(); });
         EXPECT_TRUE(form.EditDocument->text().isEmpty());
     }},
    {"MockSheetSwapped", "w.xls", kNotAWorkbook,
     [](desk::DeskContext &ctx, const QString &path, const Timed &timed) {
         desk::TFormMockStuImport form(ctx);
         form.show();
         form.EditDocument->setText(path);
         timed([&] { form.btnImport->click(); });
     }},
    {"MockDataFileSwapped", "w.xml", QStringLiteral("无法打开选择的文件！"),
     [](desk::DeskContext &ctx, const QString &path, const Timed &timed) {
         desk::TFormMockStuImport form(ctx);
         form.show();
         form.EditDocument->setText(path);
         timed([&] { form.btnImport->click(); });
     }},
};

class SpecialWorkbookFormTest : public DeskFormTest,
                                public testing::WithParamInterface<std::tuple<vmtest::SpecialEntry, Screen>> {};

TEST_P(SpecialWorkbookFormTest, RefusedAtOnceAndNothingWritten)
{
    const auto &[entry, screen] = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(screen.fileName));
    const QString made = vmtest::makeSpecialEntry(entry, path);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    int handlers = 0;
    screen.drive(*m_ctx, path, [&](const std::function<void()> &handler) {
        ++handlers;
        EXPECT_TRUE(returnsWithinASecond(handler, false, path));
    });
    EXPECT_EQ(handlers, 1);
    EXPECT_EQ(m_prompter.lastText(), screen.shown);
    for (const char *table : {"student_info", "student_mocklist", "student_sort", "student_fixed_sort_rec"})
        EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 0) << table;
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialWorkbookFormTest,
                         testing::Combine(testing::ValuesIn(vmtest::kSpecialEntries), testing::ValuesIn(kScreens)),
                         caseName);

// The reader reads the file that was checked, not what its path names by the
// time the reader runs: a pipe put in its place meanwhile is never opened.
TEST(ChosenWorkbookTest, TheCheckedFileIsReadEvenWhenItsPathChangesHands)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("名单.xlsx"));
    ASSERT_TRUE(desktest::writeXlsx(path, {{QStringLiteral("姓名")}, {QStringLiteral("张三")}}));
    const desk::ChosenFile chosen = desk::openChosenFile(path);
    ASSERT_TRUE(chosen.message.isEmpty());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    // A reader that opened the path would wait on the pipe until its time is up.
    vm::SpreadsheetLimits limits = vm::kSpreadsheetLimits;
    limits.seconds = 5;
    EXPECT_EQ(vm::readFirstSheet(chosen.file, path, limits).cell(2, 1), QStringLiteral("张三"));
}

} // namespace
