/*
 * Drives the flows behind the board's scrolling lines directly, with no forms, against rows seeded
 * through db(). BottomLineFlow cycles the call texts queued in CallState with the default text
 * from baseinfo_set. TopLineFlow joins today's non-empty notices of the board's subjects.
 * FullDisplayFlow polls fulldisplay_rec and scrolls the result as a memo.
 */
#include "BoardFixture.h"
#include "FullDisplayFlow.h"
#include "ScrollLines.h"

using namespace display;

namespace {

class ScrollLinesTest : public displaytest::BoardTest {
protected:
    // Runs the bottom line and returns the text of each pass, in order.
    QStringList bottomPasses(BottomLineFlow &flow, int passes, const std::function<void(int)> &afterPass = {})
    {
        // Ticks up to 10000 times; a label with no text is ticked with 0, any other with 10.
        QStringList out;
        for (int tick = 0; tick < 10000 && out.size() < passes; ++tick) {
            const vm::MovingLabel &l = flow.TimerMoveTimer(flow.label().text.isEmpty() ? 0 : 10);
            // Every pass shows its first step exactly once.
            if (l.left == cfg.W - vm::MovingLabel::kScrollStep) {
                out << l.text;
                // Lets a test change the queue between passes; the argument is the count of passes
                // so far.
                if (afterPass)
                    afterPass(int(out.size()));
            }
        }
        return out;
    }
};

TEST_F(ScrollLinesTest, BottomLineRunsCallTextsThenTheDefaultText)
{
    // CallTimes=2 shows each call text twice before the default text D.
    db().exec(QStringLiteral("update baseinfo_set set CallTimes=2, ContentBottom='D'"));
    CallState state;
    state.appendBottomText(QStringLiteral("A"));
    state.appendBottomText(QStringLiteral("B"));
    BottomLineFlow flow(cfg, state);
    const QStringList passes = bottomPasses(flow, 8, [&](int n) {
        // After the fifth pass (A, A, B, B, D) a new call text arrives, giving C, C and then D
        // again.
        if (n == 5)
            state.appendBottomText(QStringLiteral("C"));
    });
    EXPECT_EQ(passes, (QStringList{"A", "A", "B", "B", "D", "C", "C", "D"}));
    // Three call texts, A, B and C, have been taken from the state.
    EXPECT_EQ(flow.readPosition(), 3);
    EXPECT_TRUE(logText().contains(QStringLiteral("VMDisplay_TimerMoveTimer - TimerMoveTimer - 屏幕底部信息显示_开始")));
}

// A pass count no desk could have saved holds a call text for at most the
// desk's two digits of passes.
TEST_F(ScrollLinesTest, BottomLinePassesAreHeldToWhatTheDeskSaves)
{
    // CallTimes far beyond two digits is held to 99, so A runs 99 passes and D comes 100th.
    db().exec(QStringLiteral("update baseinfo_set set CallTimes=2000000000, ContentBottom='D'"));
    CallState state;
    state.appendBottomText(QStringLiteral("A"));
    BottomLineFlow flow(cfg, state);
    QStringList expected(99, QStringLiteral("A"));
    expected << QStringLiteral("D");
    EXPECT_EQ(bottomPasses(flow, 100), expected);
}

TEST_F(ScrollLinesTest, BottomLineShowsTheNetworkFaultAfterPendingCallTexts)
{
    // Port 1 makes the default-text query fail; the pending A still runs first.
    cfg.Port = 1;
    CallState state;
    state.appendBottomText(QStringLiteral("A"));
    BottomLineFlow flow(cfg, state);
    EXPECT_EQ(bottomPasses(flow, 2), (QStringList{"A", kNetworkFault}));
    EXPECT_TRUE(logText().contains(QStringLiteral("查询屏幕底部显示的参数出错：")));
}

TEST_F(ScrollLinesTest, TopLineJoinsTheNoticesOfTheBoardsSubjects)
{
    // Rows with an empty or NULL TopContent, the subject-1 row and yesterday's row are all
    // expected to be left out.
    db().exec(QStringLiteral("insert into call_param (TestDate, TestSub, CarType, TopContent, HasCall) values"
                             " (CURRENT_DATE, 2, 'C1', '科目二(C1): 一', 1), (CURRENT_DATE, 3, 'C1', '', 1),"
                             " (CURRENT_DATE, 3, 'C2', NULL, 1), (CURRENT_DATE, 3, 'A1', '科目三(A1): 二', 1),"
                             " (CURRENT_DATE, 1, '', '理论考试: 三', 1), (CURRENT_DATE - INTERVAL 1 DAY, 2, 'C1', '旧', 1)"));
    TopLineFlow flow(cfg);
    // The second argument is false, and the test expects a server time to come back and no
    // full-screen window.
    const TopLineFlow::Tick tick = flow.TimerTopContentTimer(0, false);
    EXPECT_FALSE(tick.openFullDisplay);
    ASSERT_TRUE(tick.serverTime.has_value()) << "a clock that was not running is started";
    // mid(5) drops the five-character prefix "温馨提示："; the parts are sorted because their order is
    // not checked.
    QStringList parts = flow.label().text.mid(5).split(QStringLiteral("; "));
    parts.sort();
    EXPECT_TRUE(flow.label().text.startsWith(QStringLiteral("温馨提示：")));
    EXPECT_EQ(parts, (QStringList{QStringLiteral("科目三(A1): 二"), QStringLiteral("科目二(C1): 一")}));
    // New top text starts one scroll step in from the right edge.
    EXPECT_EQ(flow.label().left, cfg.W - vm::MovingLabel::kScrollStep);
}

TEST_F(ScrollLinesTest, ActiveFullScreenNoticeOfTheBoardsSubjectsOpensTheWindow)
{
    // Matching goes by TestSubStr: "1" alone opens nothing, and "1,3" opens the window.
    db().exec(QStringLiteral("insert into fulldisplay_rec set TestSub=1, TestSubStr='1', DisplayContent='x', TestDate=CURRENT_DATE"));
    TopLineFlow flow(cfg);
    EXPECT_FALSE(flow.TimerTopContentTimer(0, true).openFullDisplay);
    db().exec(QStringLiteral("insert into fulldisplay_rec set TestSub=3, TestSubStr='1,3', DisplayContent='x', TestDate=CURRENT_DATE"));
    EXPECT_TRUE(flow.TimerTopContentTimer(0, true).openFullDisplay);
}

TEST_F(ScrollLinesTest, FullScreenNoticeTexts)
{
    // The same text in two rows is expected only once. The IsDel row and the row of the other
    // subject drop out, and the remaining texts are joined with CRLF.
    db().exec(QStringLiteral("insert into fulldisplay_rec (TestSub, TestSubStr, DisplayContent, TestDate, IsDel) values"
                             " (2, '2,3', '第一条', CURRENT_DATE, 0), (3, '2,3', '第一条', CURRENT_DATE, 0),"
                             " (2, '2', '第二条', CURRENT_DATE, 0), (2, '1,2', '删掉的', CURRENT_DATE, 1),"
                             " (1, '1', '别的科目', CURRENT_DATE, 0)"));
    FullDisplayFlow flow(cfg, cfg.SubjectList());
    QStringList texts = flow.poll().split(QStringLiteral("\r\n"));
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("第一条"), QStringLiteral("第二条")}));
    db().exec(QStringLiteral("update fulldisplay_rec set IsDel=1"));
    EXPECT_EQ(flow.poll(), QString());
    // foundPolls counts only polls that found a notice; the second poll found none.
    EXPECT_EQ(flow.foundPolls(), 1);

    cfg.Port = 1;
    // An unreachable server gives kNetworkFault as the text.
    EXPECT_EQ(FullDisplayFlow(cfg, cfg.SubjectList()).poll(), kNetworkFault);
}

TEST_F(ScrollLinesTest, ChangedNoticeIsTakenUpOnlyAtTheStartOfAPass)
{
    db().exec(QStringLiteral("insert into fulldisplay_rec set TestSub=2, TestSubStr='2', DisplayContent='X', TestDate=CURRENT_DATE"));
    FullDisplayFlow flow(cfg, cfg.SubjectList());
    // Every text counts as one line; with it the memo is expected to start at top 101 and be 10
    // high.
    const auto oneLine = [](const QString &) { return 1; };
    flow.poll();
    flow.scroll(100, 9, oneLine);
    EXPECT_EQ(flow.memo().text, QStringLiteral("X"));
    EXPECT_EQ(flow.memo().top, 101);
    EXPECT_EQ(flow.memo().height, 10);
    db().exec(QStringLiteral("update fulldisplay_rec set DisplayContent='Y'"));
    flow.poll();
    int ticks = 0;
    // Scrolls until the memo is wholly above 0, capped at 100 ticks; the polled Y must not replace
    // X during this pass.
    while (flow.memo().top + flow.memo().height > 0 && ticks++ < 100) {
        flow.scroll(100, 9, oneLine);
        EXPECT_EQ(flow.memo().text, QStringLiteral("X"));
    }
    flow.scroll(100, 9, oneLine);   // the pass is over
    flow.scroll(100, 9, oneLine);   // the next one starts with the new text
    EXPECT_EQ(flow.memo().text, QStringLiteral("Y"));
    EXPECT_EQ(flow.memo().top, 101);
}

} // namespace
