/*
 * Tests the full-screen notice window against the test database that BoardTest's db() reaches.
 * With no notice row the window closes at its first poll. With a row for today the window scrolls
 * the text upward, and it closes once the row is flagged IsDel.
 */
#include "BoardFixture.h"
#include "UnitFullDisplay.h"

#include "RecordingPrompter.h"

#include <QTest>

using namespace display;

namespace {

class FullDisplayFormTest : public displaytest::BoardTest {
protected:
    void show(TFormFullDisplay &w)
    {
        w.setGeometry(0, 31, cfg.W + 1, cfg.H - 34);
        w.show();
    }
    vmtest::RecordingPrompter prompter;
};

TEST_F(FullDisplayFormTest, ClosesAtTheFirstPollWithoutANotice)
{
    TFormFullDisplay w(cfg, cfg.SubjectList(), prompter);
    show(w);
    // qWaitFor keeps the event loop running for up to 10 seconds, so the window's own timers drive
    // the poll.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000));
    EXPECT_EQ(w.flow().foundPolls(), 0);
    EXPECT_TRUE(w.flow().memo().text.isEmpty());
}

TEST_F(FullDisplayFormTest, ScrollsTheNoticeAndClosesWhenItIsWithdrawn)
{
    db().exec(QStringLiteral("insert into fulldisplay_rec set TestSub=2, TestSubStr='2', DisplayContent='今日考试暂停', TestDate=CURRENT_DATE"));
    TFormFullDisplay w(cfg, cfg.SubjectList(), prompter);
    show(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.flow().memo().text == QStringLiteral("今日考试暂停"); }, 10000));
    const int top = w.flow().memo().top;
    // The notice must move up from the first top seen, which shows the scroll timer is running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.flow().memo().top < top; }, 10000)) << "the notice moves up";
    EXPECT_TRUE(w.isVisible());
    db().exec(QStringLiteral("update fulldisplay_rec set IsDel=1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000));
}

} // namespace
