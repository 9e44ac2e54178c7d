#include "Gbk.h"
#include "UnitDebugLog.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

TEST(DebugLogTest, AppendsOneGbkLinePerCallAndKeepsEarlierLines)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Log");
    setDebugLogFolder(folder);
    EXPECT_EQ(WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QStringLiteral("UnitMain"), QStringLiteral("程序异常：断开")), 0);
    setDebugLogFolder(folder);   // as after a restart
    EXPECT_EQ(WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QString(), QString()), 0);

    QFile f(folder + QStringLiteral("/DebugLog") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(".txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = fromGbk(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} - "));
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - VMQueue - UnitMain - 程序异常：断开")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" - VMQueue -  - ")));
}

TEST(DebugLogTest, UnwritableFolderIsReportedNotThrown)
{
    setDebugLogFolder(QStringLiteral("/proc/vmq-no-such-folder"));
    EXPECT_EQ(WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QStringLiteral("U"), QStringLiteral("x")), -1);
}
