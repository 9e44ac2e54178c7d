// While the server is down the board's timers fail on every tick; the log
// gets a failure's start, at most a line a minute while it lasts, and its end.
#include "BoardFixture.h"
#include "BoardTable.h"
#include "ScrollLines.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

using namespace display;

namespace {

using Tick = std::function<void()>;

// Each case names one timer flow, the interval it is ticked at and the text its failure lines
// start with.
struct OutageCase {
    const char *name;
    // Simulated milliseconds added to the manual clock after each tick.
    std::uint32_t tickMs;
    const char *failure;   // the text every failure line starts with
    // Builds the flow on the board's settings, state and clock; returns its tick.
    Tick (*make)(const DisplayConfig &, CallState &, const vm::TickClock &);
    bool onlyFailureLines;  // nothing else is written while the server is down
};
void PrintTo(const OutageCase &c, std::ostream *os) { *os << c.name; }

class OutageLogTest : public displaytest::BoardTest, public testing::WithParamInterface<OutageCase> {
protected:
    // The log as trimmed, non-empty lines.
    QStringList lines() const
    {
        QStringList out;
        for (const QString &l : logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << l.trimmed();
        return out;
    }
    // Counts the lines that contain text anywhere, not only the lines that equal it.
    static int count(const QStringList &lines, const QString &text)
    {
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(text); }));
    }
};

TEST_P(OutageLogTest, StartOncePerMinuteAndEnd)
{
    const OutageCase &c = GetParam();
    const QString failure = QString::fromUtf8(c.failure);
    // Time moves only through advance(), so 70 simulated seconds pass without waiting.
    vm::ManualTickClock clock(1000);
    CallState state;
    // The flows get cfg by reference; port 1 makes every query fail.
    cfg.Port = 1;   // nothing listens there
    const Tick tick = c.make(cfg, state, clock);
    // Just over one minute: at 170 ms a tick this is 412 ticks, which is expected to give the
    // start line plus one "still not recovered" line.
    const std::uint32_t outageMs = 70000;
    for (std::uint32_t t = 0; t < outageMs; t += c.tickMs) {
        tick();
        clock.advance(c.tickMs);
    }
    const QStringList during = lines();
    // Exactly two failure lines over 70 seconds, however many ticks failed.
    ASSERT_EQ(count(during, failure), 2) << logText().toStdString();
    const auto first = std::find_if(during.begin(), during.end(), [&](const QString &l) { return l.contains(failure); });
    // The first line carries the error as it came, without the parenthesised note the later lines
    // add.
    EXPECT_FALSE(first->contains(QStringLiteral("（"))) << "the failure as it came";
    // The one later line within the outage is the once-a-minute reminder.
    EXPECT_EQ(count(during, QStringLiteral("，仍未恢复）")), 1);
    if (c.onlyFailureLines)
        EXPECT_EQ(during.size(), 2) << logText().toStdString();

    // Back on the test port, ticks go on for at most 500 more rounds until the recovery line shows
    // up.
    cfg.Port = vmtest::testDbPort();
    for (int n = 0; n < 500 && count(lines(), QStringLiteral("，已恢复）")) == 0; ++n) {
        tick();
        clock.advance(c.tickMs);
    }
    const QStringList after = lines();
    EXPECT_EQ(count(after, QStringLiteral("，已恢复）")), 1);
    // The recovery line starts with the same failure text, so the count goes from two to three.
    EXPECT_EQ(count(after, failure), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutageLogTest,
    testing::Values(
        OutageCase{"TopLine", 170, "VMDisplay_TimerTopContent - TimerTopContentTimer - 查询并显示顶部信息异常：",
                   [](const DisplayConfig &cfg, CallState &, const vm::TickClock &clock) -> Tick {
                       // The shared_ptr keeps the flow alive inside the copyable std::function
                       // returned as the tick.
                       auto flow = std::make_shared<TopLineFlow>(cfg, clock);
                       return [flow] { flow->TimerTopContentTimer(0, true); };
                   },
                   true},
        OutageCase{"Table", 1000, "VMDisplay - TimerPaintTimer - 查询大屏显示内容异常：",
                   [](const DisplayConfig &cfg, CallState &state, const vm::TickClock &clock) -> Tick {
                       auto flow = std::make_shared<BoardTableFlow>(cfg, state, clock);
                       return [flow] { flow->TimerPaintTimer(); };
                   },
                   true},
        OutageCase{"BottomLine", 170, "VMDisplay_TimerMoveTimer - TimerMoveTimer - 查询屏幕底部显示的参数出错：",
                   [](const DisplayConfig &cfg, CallState &state, const vm::TickClock &clock) -> Tick {
                       auto flow = std::make_shared<BottomLineFlow>(cfg, state, clock);
                       // Passes 0 while the bottom label is empty and 200 once it holds text.
                       return [flow] { flow->TimerMoveTimer(flow->label().text.isEmpty() ? 0 : 200); };
                   },
                   false}),
    [](const testing::TestParamInfo<OutageCase> &i) { return std::string(i.param.name); });

} // namespace
