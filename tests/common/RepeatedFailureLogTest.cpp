#include "RepeatedFailureLog.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace {

// One step of a script: the clock moves by `after` ms, then the action fails
// with `failure` (or, when it is empty, succeeds).
struct Step {
    std::uint32_t after;
    const char *failure;
};

struct LogCase {
    const char *name;
    std::vector<Step> steps;
    std::vector<const char *> lines;
};
void PrintTo(const LogCase &c, std::ostream *os) { *os << c.name; }

class RepeatedFailureLogTest : public testing::TestWithParam<LogCase> {};

TEST_P(RepeatedFailureLogTest, WritesStartRecurrencesAndEnd)
{
    // Near the 32-bit wrap, so that every case also crosses it.
    vm::ManualTickClock clock(0xFFFFFFFFu - 90000);
    QStringList written;
    vm::RepeatedFailureLog log(clock, [&](const QString &line) { written << line; });
    for (const Step &s : GetParam().steps) {
        clock.advance(s.after);
        if (*s.failure)
            log.failure(QString::fromUtf8(s.failure));
        else
            log.success();
    }
    QStringList expected;
    for (const char *l : GetParam().lines)
        expected << QString::fromUtf8(l);
    EXPECT_EQ(written, expected);
}

// A failure every 170 ms for a minute and a half: 530 failures.
std::vector<Step> outage(const char *text, int failures)
{
    return std::vector<Step>(failures, Step{170, text});
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RepeatedFailureLogTest,
    testing::Values(
        LogCase{"SuccessesAloneWriteNothing", {{170, ""}, {170, ""}}, {}},
        LogCase{"SingleFailureThenRecovery", {{0, "E：x"}, {170, ""}, {170, ""}}, {"E：x", "E：x（已恢复）"}},
        LogCase{"LongOutageOncePerMinute",
                outage("E：x", 530) + std::vector<Step>{{170, ""}},
                // 1 at the start; the 354th failure is the first a minute after it
                // (353 × 170 ms = 60010 ms); 176 more before the end.
                {"E：x", "E：x（又出现353次，仍未恢复）", "E：x（又出现176次，已恢复）"}},
        LogCase{"RecurrenceWrittenOnlyWhenItComes",
                {{0, "E：x"}, {59999, "E：x"}, {120000, "E：x"}, {1, "E：x"}, {0, ""}},
                {"E：x", "E：x（又出现2次，仍未恢复）", "E：x（又出现1次，已恢复）"}},
        LogCase{"AnotherFailureStartsAfresh",
                {{0, "E：x"}, {170, "E：x"}, {170, "E：y"}, {170, "E：y"}, {170, ""}},
                {"E：x", "E：x（又出现1次，仍未恢复）", "E：y", "E：y（又出现1次，已恢复）"}},
        LogCase{"AFailureAfterRecoveryIsNew",
                {{0, "E：x"}, {170, ""}, {170, "E：x"}, {170, ""}},
                {"E：x", "E：x（已恢复）", "E：x", "E：x（已恢复）"}}),
    [](const testing::TestParamInfo<LogCase> &i) { return std::string(i.param.name); });

// Failures whose texts name each request count as one while their key is the
// same; the lines repeat the first failure's text.
TEST(RepeatedFailureLogKeyTest, SameKeyIsOneFailure)
{
    vm::ManualTickClock clock(0);
    QStringList written;
    vm::RepeatedFailureLog log(clock, [&](const QString &line) { written << line; });
    log.failure(QStringLiteral("down"), QStringLiteral("InData--1; Exception--down"));
    clock.advance(170);
    log.failure(QStringLiteral("down"), QStringLiteral("InData--2; Exception--down"));
    clock.advance(170);
    log.failure(QStringLiteral("refused"), QStringLiteral("InData--3; Exception--refused"));
    log.success();
    EXPECT_EQ(written, (QStringList{QStringLiteral("InData--1; Exception--down"),
                                    QStringLiteral("InData--1; Exception--down（又出现1次，仍未恢复）"),
                                    QStringLiteral("InData--3; Exception--refused"),
                                    QStringLiteral("InData--3; Exception--refused（已恢复）")}));
}

} // namespace
