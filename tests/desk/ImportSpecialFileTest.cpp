// Whatever an operator picks as a workbook (a named pipe, a socket, a folder, a
// link to a device, a file of gigabytes), every import refuses it at once and
// the desk goes on: nothing opens a pipe and waits for a writer, nothing reads a
// device without end.
#include "BookingImportFlow.h"
#include "DataPacket.h"
#include "DeskFormFixture.h"
#include "DeskTestSupport.h"
#include "ImportFile.h"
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

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {
using desktest::DeskFormTest;
using desktest::intOf;
using namespace std::chrono_literals;

const QString kNotAWorkbook = QStringLiteral("请选择EXCEL电子表格！");

// Makes the entry at `path`; false when it could not be made.
struct Entry {
    const char *name;
    std::function<bool(const QString &path)> make;
    friend void PrintTo(const Entry &e, std::ostream *os) { *os << e.name; }
};

// The socket file stays when its descriptor is closed.
bool makeSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    if (name.size() >= qsizetype(sizeof addr.sun_path))
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

const Entry kEntries[] = {
    {"NamedPipe", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0644) == 0; }},
    {"Socket", makeSocket},
    {"Folder", [](const QString &p) { return ::mkdir(QFile::encodeName(p).constData(), 0755) == 0; }},
    {"LinkToDevZero", [](const QString &p) { return ::symlink("/dev/zero", QFile::encodeName(p).constData()) == 0; }},
    {"SparseFileOfGigabytes",
     [](const QString &p) {
         QFile f(p);
         return f.open(QIODevice::WriteOnly) && f.resize(qint64(4) << 30);
     }},
};

// Runs `call` (on a thread of its own when `onWorker`) and says whether it
// returned within a second. Past that a watchdog opens the write side of a pipe
// at `path`, which frees a reader blocked on opening it; a call that still has
// not returned after a long while ends the test program. Either way a
// regression fails here instead of hanging the suite.
bool returnsWithinASecond(const std::function<void()> &call, bool onWorker, const QString &path)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool late = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, 1s, [&] { return done; }))
            return;
        late = true;
        const QByteArray name = QFile::encodeName(path);
        for (int i = 0; i < 300; ++i) {
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            if (cv.wait_for(lock, 100ms, [&] { return done; }))
                return;
        }
        std::fprintf(stderr, "an import still blocks after 30 s: giving up\n");
        std::abort();
    });
    const auto finish = [&] {
        call();
        const std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    };
    if (onWorker)
        std::thread(finish).join();
    else
        finish();
    watchdog.join();
    return !late;
}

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

class SpecialWorkbookReadTest : public testing::TestWithParam<std::tuple<Entry, Read>> {};

TEST_P(SpecialWorkbookReadTest, RefusedAtOnce)
{
    const auto &[entry, read] = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(read.fileName));
    ASSERT_TRUE(entry.make(path)) << std::strerror(errno);
    EXPECT_TRUE(returnsWithinASecond([&] { read.run(path); }, true, path));
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialWorkbookReadTest,
                         testing::Combine(testing::ValuesIn(kEntries), testing::ValuesIn(kReads)),
                         [](const auto &i) {
                             return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
                         });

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

class SpecialWorkbookFormTest : public DeskFormTest, public testing::WithParamInterface<std::tuple<Entry, Screen>> {};

TEST_P(SpecialWorkbookFormTest, RefusedAtOnceAndNothingWritten)
{
    const auto &[entry, screen] = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(screen.fileName));
    ASSERT_TRUE(entry.make(path)) << std::strerror(errno);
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
                         testing::Combine(testing::ValuesIn(kEntries), testing::ValuesIn(kScreens)),
                         [](const auto &i) {
                             return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
                         });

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
