/*
 * Checks that a workbook counts as in use, for busyFileMessage and readImportSheet alike, while
 * any of four holders keeps it. The holders are a LibreOffice-style lock file, an Office-style ~$
 * lock file, an exclusive flock in this process and an fcntl write lock in a child process. Each
 * holder returns a guard. Destroying the guard at the end of its block releases the hold, after
 * which both calls must find the file free.
 */
#include "ImportFile.h"
#include "XlsxWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

const QString kBusy = QStringLiteral("该文件已在其他地方打开，请关闭后再进行操作！");

// Something that holds the workbook the way an office suite does, for as long
// as the returned guard lives.
using Holder = std::function<std::shared_ptr<void>(const QString &path)>;

// Opening for writing creates an empty file at path, which is closed at once. The lock is the
// file's presence, and the guard's deleter removes it.
std::shared_ptr<void> lockFile(const QString &path)
{
    auto *f = new QFile(path);
    EXPECT_TRUE(f->open(QIODevice::WriteOnly));
    f->close();
    return std::shared_ptr<void>(f, [](void *p) {
        auto *file = static_cast<QFile *>(p);
        file->remove();
        delete file;
    });
}

// Another process holds a record lock on the whole file until it is told to go.
std::shared_ptr<void> fcntlByChild(const QString &path)
{
    // ready carries the child's lock result to the parent. release keeps the child, and with it
    // the lock, alive until the guard writes to it.
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0)
        return nullptr;
    const QByteArray name = QFile::encodeName(path);
    // fcntl record locks belong to a process and never conflict with the same process's own
    // access, so the lock is taken in a forked child.
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(name.constData(), O_RDWR);
        // A zeroed flock with SEEK_SET has start 0 and length 0, which covers the whole file
        // however long it grows.
        struct flock lk {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        // The child reports '1' only if both the open and the non-blocking F_SETLK succeed.
        char c = fd >= 0 && fcntl(fd, F_SETLK, &lk) == 0 ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // _exit keeps the child from running its copy of the test framework's and Qt's teardown.
        _exit(0);
    }
    char c = '0';
    // This read blocks until the child has tried its lock, so the checks never run before the lock
    // exists.
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, '1') << "the child could not lock the file";
    // The parent keeps only release[1], the end it writes the go signal to.
    close(ready[0]);
    close(ready[1]);
    close(release[0]);
    // The deleter signals the child, closes the pipe and reaps the child with waitpid, and the
    // child's exit drops the lock. The owned int just makes the guard non-null, which the test
    // asserts.
    return std::shared_ptr<void>(new int(0), [pid, out = release[1]](void *p) {
        const char go = 'x';
        (void)!write(out, &go, 1);
        close(out);
        waitpid(pid, nullptr, 0);
        delete static_cast<int *>(p);
    });
}

struct BusyCase {
    const char *label;
    Holder hold;
};

void PrintTo(const BusyCase &c, std::ostream *os) { *os << c.label; }

class ImportFileBusyTest : public testing::TestWithParam<BusyCase> {};

TEST_P(ImportFileBusyTest, AWorkbookHeldElsewhereIsInUseUntilReleased)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("名单.xlsx"));
    ASSERT_TRUE(desktest::writeXlsx(path, {{QStringLiteral("姓名")}, {QStringLiteral("张三")}}));
    {
        // A holder that fails returns nullptr, and the assertion below stops the case.
        const std::shared_ptr<void> held = GetParam().hold(path);
        ASSERT_TRUE(held);
        EXPECT_EQ(desk::busyFileMessage(path), kBusy);
        EXPECT_EQ(desk::readImportSheet(path).message, kBusy) << "the sheet import refuses it too";
    }
    EXPECT_TRUE(desk::busyFileMessage(path).isEmpty()) << "released, the file is free again";
    EXPECT_TRUE(desk::readImportSheet(path).message.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, ImportFileBusyTest, testing::Values(
    BusyCase{"LibreOfficeLockFile",
             [](const QString &path) {
                 // The two lock-file names sit beside the workbook: .~lock.<name># here, ~$<name>
                 // in the next case.
                 return lockFile(QFileInfo(path).absolutePath() + QStringLiteral("/.~lock.名单.xlsx#"));
             }},
    BusyCase{"MsOfficeLockFile",
             [](const QString &path) { return lockFile(QFileInfo(path).absolutePath() + QStringLiteral("/~$名单.xlsx")); }},
    BusyCase{"FlockExclusive",
             [](const QString &path) -> std::shared_ptr<void> {
                 // flock belongs to the open file: another descriptor conflicts even in this process.
                 const int fd = open(QFile::encodeName(path).constData(), O_RDONLY);
                 // LOCK_NB makes a conflicting lock fail at once instead of waiting.
                 if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
                     return nullptr;
                 return std::shared_ptr<void>(new int(fd), [](void *p) {
                     close(*static_cast<int *>(p));
                     delete static_cast<int *>(p);
                 });
             }},
    BusyCase{"FcntlByAnotherProcess", fcntlByChild}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
