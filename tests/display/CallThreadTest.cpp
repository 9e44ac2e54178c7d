/*
 * Starts the call thread with its settings table renamed away. It expects the fault to be logged
 * while the thread keeps running, then restores the table and adds a call. The test then checks
 * the spoken lines and the calling state shared through CallState, both during the call and once
 * it is idle.
 */
#include "BoardFixture.h"
#include "UnitCallThread.h"

#include "SpeechLog.h"
#include "WaitFor.h"

using namespace display;
using vmtest::waitFor;

namespace {

class CallThreadTest : public displaytest::BoardTest {
protected:
    QStringList spoken() const { return m_speech.lines(); }
    vmtest::SpeechLog m_speech;
};

TEST_F(CallThreadTest, SurvivesADatabaseFaultAndSpeaksTheNextCall)
{
    setCallSettings(2, 1, QStringLiteral("请[科目][车型][序号]号"));
    db().exec(QStringLiteral("rename table baseinfo_set to baseinfo_set_away"));
    CallState state;
    auto thread = std::make_unique<TCallThread>(TCallThread::Settings{boardDbSettings(cfg), cfg.SubjectList(), {}}, state);
    thread->start();
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("VMDisplay - TCallThread - 程序异常：")); }));
    EXPECT_TRUE(thread->isRunning());

    db().exec(QStringLiteral("rename table baseinfo_set_away to baseinfo_set"));
    addCall(3, QStringLiteral("C1"), 0, 17);
    ASSERT_TRUE(waitFor([&] { return !spoken().isEmpty(); }));
    EXPECT_FALSE(state.CallIdle());
    EXPECT_EQ(state.CallingSubject(), QStringLiteral("3"));
    EXPECT_EQ(state.CallingCarType(), QStringLiteral("C1"));
    ASSERT_TRUE(waitFor([&] { return state.CallIdle(); }));
    thread.reset();

    const QString line = QStringLiteral("sync\t请科目三C117号");
    // CallTimes 2 makes the thread speak the same line twice.
    EXPECT_EQ(spoken(), (QStringList{line, line}));
    EXPECT_EQ(state.bottomTextCount(), 1);
    EXPECT_TRUE(state.NewCallFlag());
    // Once idle, the calling subject reads "0" again, while the new-call flag stays set for the
    // board's table.
    EXPECT_EQ(state.CallingSubject(), QStringLiteral("0"));
}

} // namespace
