#include "DayLog.h"

#include "VerifyTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using verify::DayLog;

TEST(DayLogTest, NamedAfterTheDayInTheSitesLogFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("log")));
    EXPECT_EQ(DayLog::fileNameFor(root.path(), QDate(2024, 3, 5)), root.path() + QStringLiteral("/log/VMVerify2024-03-05.txt"))
        << "an existing folder is found whatever its letter case";
}

TEST(DayLogTest, PrepareMakesFolderAndEmptyFileOnce)
{
    QTemporaryDir root;
    const DayLog log(DayLog::fileNameFor(root.path(), QDate(2024, 3, 5)));
    EXPECT_EQ(log.fileName(), root.path() + QStringLiteral("/Log/VMVerify2024-03-05.txt"));
    ASSERT_TRUE(log.prepare());
    EXPECT_EQ(QFile(log.fileName()).size(), 0);
}

TEST(DayLogTest, RestartOnTheSameDayKeepsTheEarlierLines)
{
    QTemporaryDir root;
    const QString name = DayLog::fileNameFor(root.path(), QDate::currentDate());
    {
        DayLog first(name);
        ASSERT_TRUE(first.prepare());
        first.AddLog(QStringLiteral("收到证件号码：1，开始验证"));
        first.AddLog(QStringLiteral("验证结果：0"));
    }
    DayLog second(name);
    ASSERT_TRUE(second.prepare());
    second.AddLog(QStringLiteral("包头长度：12"));
    const QStringList lines = verifytest::readGbkLines(name);
    EXPECT_EQ(verifytest::logTexts(lines), (QStringList{QStringLiteral("收到证件号码：1，开始验证"),
                                                        QStringLiteral("验证结果：0"), QStringLiteral("包头长度：12")}));
    for (const QString &line : lines)
        EXPECT_TRUE(line.contains(QStringLiteral(" - "))) << line.toStdString();
}

TEST(DayLogTest, UnwritableFileThrows)
{
    QTemporaryDir root;
    DayLog log(root.filePath(QStringLiteral("missing/VMVerify.txt")));
    EXPECT_THROW(log.AddLog(QStringLiteral("x")), verify::DayLogError);
}

} // namespace
