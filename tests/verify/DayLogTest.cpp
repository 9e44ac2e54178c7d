#include "DayLog.h"

#include "VerifyTestSupport.h"

#include "TickClock.h"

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

TEST(DayLogTest, ControlCharactersAreWrittenEscaped)
{
    QTemporaryDir root;
    DayLog log(root.filePath(QStringLiteral("VMVerify.txt")));
    log.AddLog(QStringLiteral("1\r\n2001-01-01 00:00:00 - 验证结果：1\x7F"));
    EXPECT_EQ(verifytest::logTexts(verifytest::readGbkLines(log.fileName())),
              QStringList{QStringLiteral("1\\x0D\\x0A2001-01-01 00:00:00 - 验证结果：1\\x7F")});
}

// Repeated identical refusals are written when they start, counted while they
// last (the count written at most once a minute) and the count written when
// they end; acceptances are always written.
TEST(DayLogTest, IdenticalRefusalsAreCounted)
{
    QTemporaryDir root;
    vm::ManualTickClock clock(1000);
    DayLog log(root.filePath(QStringLiteral("VMVerify.txt")), &clock);
    auto request = [&](const QStringList &texts, bool refused) {
        log.beginRequest();
        for (const QString &t : texts)
            log.AddLog(t);
        log.endRequest(refused ? DayLog::Outcome::Refused : DayLog::Outcome::Changed);
    };
    const QStringList empty{QStringLiteral("证件号码为空"), QStringLiteral("发送验证结果：0")};
    const QStringList accepted{QStringLiteral("验证结果：1"), QStringLiteral("发送验证结果：1")};
    request(empty, true);
    request(empty, true);
    request(empty, true);
    clock.advance(DayLog::kRepeatSummaryMs - 1);
    request(empty, true);
    clock.advance(1);
    request(empty, true);   // a minute into the burst: the count so far
    request(empty, true);
    request(accepted, false);   // ends the burst
    request(accepted, false);
    request(empty, true);   // a new burst
    log.endBurst();         // nothing repeated: nothing to add
    request(empty, true);   // after an end the refusal is written again
    request(empty, true);
    log.endBurst();
    const QString n4 = QStringLiteral("以上请求又重复4次"), n1 = QStringLiteral("以上请求又重复1次");
    EXPECT_EQ(verifytest::logTexts(verifytest::readGbkLines(log.fileName())),
              (empty + QStringList{n4, n1} + accepted + accepted + empty + empty + QStringList{n1}));
}

// A line that cannot be written is lost, never thrown at the caller; the
// failure is reported when it starts, at most once a minute with a count, and
// when lines can be written again.
TEST(DayLogTest, UnwritableFileIsReportedByTheRepeatedFailureRule)
{
    QTemporaryDir root;
    vm::ManualTickClock clock(1000);
    QStringList reported;
    const QString name = root.filePath(QStringLiteral("VMVerify.txt"));
    ASSERT_TRUE(QDir().mkdir(name)) << "a folder where the file should be: not writable, also for root";
    DayLog log(name, &clock, [&](const QString &line) { reported << line; });
    for (int i = 0; i < 5; ++i)
        EXPECT_NO_THROW(log.AddLog(QStringLiteral("验证结果：1")));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith(QStringLiteral("写日志失败：") + name)) << reported[0].toStdString();
    clock.advance(DayLog::kRepeatSummaryMs);
    log.AddLog(QStringLiteral("验证结果：1"));
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[1], reported[0] + QStringLiteral("（又出现5次，仍未恢复）"));

    ASSERT_TRUE(QDir().rmdir(name));
    log.AddLog(QStringLiteral("发送验证结果：1"));
    ASSERT_EQ(reported.size(), 3);
    EXPECT_EQ(reported[2], reported[0] + QStringLiteral("（已恢复）"));
    EXPECT_EQ(verifytest::logTexts(verifytest::readGbkLines(name)), QStringList{QStringLiteral("发送验证结果：1")});
}

// A refusal the caller does not let be written is dropped and ends a burst of
// repeats; repeats are counted without asking.
TEST(DayLogTest, RefusalsTheCallerHoldsBackAreDropped)
{
    QTemporaryDir root;
    DayLog log(root.filePath(QStringLiteral("VMVerify.txt")));
    int asked = 0;
    auto request = [&](const QString &text, bool refused, bool may) {
        log.beginRequest();
        log.AddLog(text);
        return log.endRequest(refused ? DayLog::Outcome::Refused : DayLog::Outcome::Changed, [&] {
            ++asked;
            return may;
        });
    };
    EXPECT_EQ(request(QStringLiteral("a"), true, true), DayLog::Held::Written);
    EXPECT_EQ(request(QStringLiteral("a"), true, false), DayLog::Held::Counted);
    EXPECT_EQ(request(QStringLiteral("b"), true, false), DayLog::Held::Dropped);
    EXPECT_EQ(request(QStringLiteral("c"), false, false), DayLog::Held::Written);
    EXPECT_EQ(asked, 2) << "asked for new refusals only";
    EXPECT_EQ(verifytest::logTexts(verifytest::readGbkLines(log.fileName())),
              (QStringList{QStringLiteral("a"), QStringLiteral("以上请求又重复1次"), QStringLiteral("c")}));
}

// Requests that changed nothing (refusals, and acceptances the station let
// pass silently as repeats) are counted against the last few written, also
// when two of them take turns; a request that changed something is always
// written and starts anew. A count right under its request's lines says
// "以上"; any other names its request.
TEST(DayLogTest, RepeatsOfRequestsThatChangedNothingAreCountedEvenTakingTurns)
{
    QTemporaryDir root;
    vm::ManualTickClock clock(1000);
    DayLog log(root.filePath(QStringLiteral("VMVerify.txt")), &clock);
    const QStringList pass{QStringLiteral("收到证件号码：1，开始验证"), QStringLiteral("验证结果：1")};
    const QStringList refusal{QStringLiteral("收到证件号码：2，开始验证"), QStringLiteral("验证结果：0")};
    auto request = [&](const QStringList &texts, DayLog::Outcome outcome) {
        log.beginRequest();
        for (const QString &t : texts)
            log.AddLog(t);
        return log.endRequest(outcome);
    };
    using O = DayLog::Outcome;
    using H = DayLog::Held;
    EXPECT_EQ(request(pass, O::Changed), H::Written);   // the gate opened
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(request(pass, O::Unchanged), H::Counted);
    EXPECT_EQ(request(refusal, O::Refused), H::Written);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(request(pass, O::Unchanged), H::Counted);
        EXPECT_EQ(request(refusal, O::Refused), H::Counted);
    }
    EXPECT_EQ(request(pass, O::Changed), H::Written);   // the repeat filter's window passed: the gate opened again
    EXPECT_EQ(request(pass, O::Unchanged), H::Counted);
    log.endBurst();
    const QStringList expected = pass + QStringList{QStringLiteral("以上请求又重复3次")} + refusal
                                 + QStringList{QStringLiteral("以上请求又重复5次"),
                                               QStringLiteral("请求（收到证件号码：1，开始验证；验证结果：1）又重复5次")}
                                 + pass + QStringList{QStringLiteral("以上请求又重复1次")};
    EXPECT_EQ(verifytest::logTexts(verifytest::readGbkLines(log.fileName())), expected);
}

} // namespace
