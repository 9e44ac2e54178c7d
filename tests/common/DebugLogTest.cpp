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

// A text quoted from a service or a client, whatever it holds, stays on the
// entry's own line, after its time and program.
struct EscapeCase {
    const char *label;
    QString program, unit, text;
    QString written;   // the line after its time stamp
};

class DebugLogEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(DebugLogEscapeTest, OneCallWritesOneLine)
{
    const EscapeCase &c = GetParam();
    QTemporaryDir dir;
    setDebugLogFolder(dir.path());
    ASSERT_EQ(WriteDebugLog(nullptr, c.program, c.unit, c.text), 0);
    QFile f(dir.path() + QStringLiteral("/DebugLog") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(".txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.count('\n'), 1);
    EXPECT_EQ(bytes.count('\r'), 1);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(fromGbk(bytes.chopped(2)).mid(22), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DebugLogEscapeTest,
    testing::Values(
        EscapeCase{"ReplyWithLineBreaks", "VMEntrance", "StuYYCheck",
                   QStringLiteral("InData--{}; OutData--{\"code\":\"0\",\r\n\"message\":\"预约\"}\n2026-01-01 00:00:00 - 伪造"),
                   QStringLiteral("VMEntrance - StuYYCheck - InData--{}; OutData--{\"code\":\"0\",\\x0D\\x0A\"message\":"
                                  "\"预约\"}\\x0A2026-01-01 00:00:00 - 伪造")},
        EscapeCase{"LoneCarriageReturn", "VMSort", "UnitMain", QStringLiteral("a\rb"), QStringLiteral("VMSort - UnitMain - a\\x0Db")},
        EscapeCase{"OtherControls", "VMQueue", "U", QStringLiteral("\x1b[2J\t\x7f") + QChar(0x85) + QStringLiteral("x"),
                   QStringLiteral("VMQueue - U - \\x1B[2J\\x09\\x7F\\x85x")},
        EscapeCase{"UnicodeLineSeparators", "VMQueue", "U", QStringLiteral("a") + QChar(0x2028) + QChar(0x2029),
                   QStringLiteral("VMQueue - U - a\\u2028\\u2029")},
        EscapeCase{"ProgramAndUnitToo", "VM\nQueue", "Unit\r\nMain", QStringLiteral("x"),
                   QStringLiteral("VM\\x0AQueue - Unit\\x0D\\x0AMain - x")},
        EscapeCase{"PlainTextUnchanged", "VMQueue", "UnitMain", QStringLiteral("程序异常：a\\b"),
                   QStringLiteral("VMQueue - UnitMain - 程序异常：a\\b")}),
    [](const testing::TestParamInfo<EscapeCase> &i) { return std::string(i.param.label); });
