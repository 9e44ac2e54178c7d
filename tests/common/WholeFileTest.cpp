#include "FileFaults.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// A new file goes in whole; a link in its place is replaced, never followed.
TEST(WholeFileTest, WritesWholeAndReplacesALinkWithoutFollowingIt)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    QFile o(outside);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write("outside");
    o.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("f")));
    const QString target = dir.filePath(QStringLiteral("f/a.txt"));
    ASSERT_TRUE(QFile::link(outside, target));
    QString error;
    const QByteArray bytes(100000, 'x');
    ASSERT_TRUE(vm::writeFileWhole(target, bytes, &error)) << error.toStdString();
    EXPECT_EQ(contents(target), bytes);
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(contents(outside), "outside");
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("f"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("a.txt")});
}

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
    vmtest::FileFaults faults;
    faults.room = c.room;
    faults.closeError = c.closeError;
    faults.renameError = c.renameError;
    QString error;
    EXPECT_FALSE(vm::writeFileWhole(target, QByteArray(50000, 'n'), &error));
    EXPECT_TRUE(error.contains(target)) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("a.txt")});
}

INSTANTIATE_TEST_SUITE_P(Table, WholeFileFaultTest,
                         testing::Values(FaultCase{"DiskFullAtOnce", 0, 0, 0, "No space left on device"},
                                         FaultCase{"DiskFullHalfWay", 4096, 0, 0, "No space left on device"},
                                         FaultCase{"CloseFails", -1, EIO, 0, "Input/output error"},
                                         FaultCase{"RenameFails", -1, 0, EROFS, "Read-only file system"}),
                         [](const testing::TestParamInfo<FaultCase> &i) { return std::string(i.param.name); });

} // namespace
