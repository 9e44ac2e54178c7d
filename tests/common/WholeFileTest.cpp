/*
 * Tests for vm::writeFileWhole, which puts a byte array into a file in one piece and reports
 * failures through an optional error string. The tests cover writing through a symbolic link or
 * replacing the link, keeping the owner and mode of the file written through, and refusing links
 * that end in a pipe, a folder or a loop. A vmtest::FileFaults object makes the writes under it
 * run out of room, fail at close or fail at rename. Every failure must leave the old contents and
 * no extra file behind. Each test works in its own QTemporaryDir, so the folder listings see only
 * what the test made.
 */
#include "FileFaults.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// A new file goes in whole. A link in its place is written through (the link
// stays, the file it names gets the bytes) or, where asked, replaced and never
// followed.
TEST(WholeFileTest, WritesWholeThroughALinkOrReplacesIt)
{
    // The same layout is built and checked once for each link mode, each time in a fresh folder.
    for (const vm::AtLink atLink : {vm::AtLink::WriteThrough, vm::AtLink::Replace}) {
        SCOPED_TRACE(atLink == vm::AtLink::Replace ? "Replace" : "WriteThrough");
        QTemporaryDir dir;
        const QString outside = dir.filePath(QStringLiteral("outside.txt"));
        QFile o(outside);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("outside");
        o.close();
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("f")));
        const QString target = dir.filePath(QStringLiteral("f/a.txt"));
        // The link target is relative, so from f/ it resolves to outside.txt one folder up,
        // outside the written folder.
        ASSERT_TRUE(QFile::link(QStringLiteral("../outside.txt"), target));
        QString error;
        const QByteArray bytes(100000, 'x');
        ASSERT_TRUE(vm::writeFileWhole(target, bytes, &error, atLink)) << error.toStdString();
        EXPECT_EQ(contents(target), bytes);
        const bool through = atLink == vm::AtLink::WriteThrough;
        EXPECT_EQ(QFileInfo(target).isSymLink(), through);
        EXPECT_EQ(contents(outside), through ? bytes : QByteArray("outside"));
        // The listings include hidden and system entries, so a passing file left in either folder
        // would show up next to the one expected name.
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("f"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("a.txt")});
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("outside.txt")});
    }
}

// A file written through a link keeps its owner and mode: a managed settings
// file may be private to its owner. A new file is readable by all.
TEST(WholeFileTest, KeepsTheOwnerAndModeOfTheFileItReplaces)
{
    QTemporaryDir dir;
    const QString managed = dir.filePath(QStringLiteral("managed.conf"));
    const QString link = dir.filePath(QStringLiteral("a.conf"));
    ASSERT_TRUE(vm::writeFileWhole(managed, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(managed).constData(), 0600), 0);
    // Only root can give the file to other user and group ids; without root the owner checks are
    // skipped and only the mode is checked.
    const bool root = ::geteuid() == 0;
    if (root)
        ASSERT_EQ(::chown(QFile::encodeName(managed).constData(), 1234, 1235), 0);
    ASSERT_TRUE(QFile::link(managed, link));
    ASSERT_TRUE(vm::writeFileWhole(link, "new"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(managed).constData(), &st), 0);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 1235u);
    }
    EXPECT_EQ(contents(managed), "new");
    const QString fresh = dir.filePath(QStringLiteral("fresh.conf"));
    ASSERT_TRUE(vm::writeFileWhole(fresh, "x"));
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A link that ends in anything but a regular file (or a missing one), or that
// never ends, is not written through: the entry it names stays, and the error
// says why.
TEST(WholeFileTest, ALinkToNoRegularFileIsNotWrittenThrough)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // A named pipe is an entry that is neither a regular file nor a folder, for the first case.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    struct Case {
        const char *name;
        QString linkTo;
        const char *why;
    };
    const Case cases[] = {{"pipe", fifo, "named pipe"},
                          {"folder", dir.path(), "folder"},
                          {"loop", dir.filePath(QStringLiteral("loop")), "Too many levels of symbolic links"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = dir.filePath(QString::fromLatin1(c.name));
        // The loop case is a link that names itself, so resolving it never ends and the system
        // reports too many levels of links. The other cases link to the pipe or the folder.
        if (QString::fromLatin1(c.name) != QLatin1String("loop"))
            ASSERT_TRUE(QFile::link(c.linkTo, link));
        else
            ASSERT_TRUE(QFile::link(link, link));
        QString error;
        EXPECT_FALSE(vm::writeFileWhole(link, "new", &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
        // The refused write must leave the link as a link, not replace it with a file.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    // The pipe itself is untouched: it still exists and is still not a regular file.
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
}

// room is how many bytes can be written before the disk reports full; the cases use -1 where they
// set no such limit. closeError and renameError are errno values injected at those steps, 0 for
// none. reason is the system text the error must contain.
struct FaultCase {
    const char *name;
    long long room;
    int closeError, renameError;
    const char *reason;
    friend void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }
};
class WholeFileFaultTest : public testing::TestWithParam<FaultCase> {};

// A failure anywhere leaves the old file as it was, no passing file, and
// says why.
TEST_P(WholeFileFaultTest, OldFileStaysAndNothingIsLeft)
{
    const FaultCase c = GetParam();
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(vm::writeFileWhole(target, "old"));
    // The faults are armed only after the old file has been written normally.
    vmtest::FileFaults faults;
    faults.room = c.room;
    faults.closeError = c.closeError;
    faults.renameError = c.renameError;
    QString error;
    // 50000 bytes is more than the 4096 bytes of room in the half-way case, so that write fails
    // partway through.
    EXPECT_FALSE(vm::writeFileWhole(target, QByteArray(50000, 'n'), &error));
    EXPECT_TRUE(error.contains(target)) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("a.txt")});
}

// The reason texts are the C library's messages for ENOSPC, EIO and EROFS.
INSTANTIATE_TEST_SUITE_P(Table, WholeFileFaultTest,
                         testing::Values(FaultCase{"DiskFullAtOnce", 0, 0, 0, "No space left on device"},
                                         FaultCase{"DiskFullHalfWay", 4096, 0, 0, "No space left on device"},
                                         FaultCase{"CloseFails", -1, EIO, 0, "Input/output error"},
                                         FaultCase{"RenameFails", -1, 0, EROFS, "Read-only file system"}),
                         [](const testing::TestParamInfo<FaultCase> &i) { return std::string(i.param.name); });

} // namespace
