/*
 * Tests vm::MinuteClock driving a QTimer and a QLabel from a server time. start shows the time at
 * once and arms the timer for the rest of the minute, while follow arms a full minute without
 * showing anything. Each tick adds a minute, shows it and rearms for 60 s.
 */
#include "MinuteClock.h"

#include "ScreenText.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class MinuteClockTest : public testing::Test {
protected:
    QTimer timer;
    QLabel label;
    vm::MinuteClock clock{timer, label, vm::longClockText};
    const QDateTime serverTime{QDate(2024, 3, 5), QTime(9, 7, 45)};
};

TEST_F(MinuteClockTest, FirstTickAtTheServersNextMinuteThenEveryMinute)
{
    clock.start(serverTime);
    EXPECT_TRUE(clock.started());
    EXPECT_EQ(label.text(), QStringLiteral("2024年3月5日 9:07 "));
    EXPECT_TRUE(timer.isActive());
    // The server time 9:07:45 is 15 s short of 9:08:00, so the first interval is 15000 ms.
    EXPECT_EQ(timer.interval(), 15000);

    clock.tick();
    EXPECT_EQ(label.text(), QStringLiteral("2024年3月5日 9:08 "));
    EXPECT_EQ(timer.interval(), 60000);
    clock.tick();
    // Two ticks from 9:07:45 reach 9:09:45, 120 s on.
    EXPECT_EQ(clock.time(), serverTime.addSecs(120));
}

TEST_F(MinuteClockTest, LocalTimeShowsFromTheFirstTick)
{
    label.setText(QStringLiteral("before"));
    clock.follow(serverTime);
    EXPECT_FALSE(clock.started());
    EXPECT_EQ(label.text(), QStringLiteral("before"));
    EXPECT_EQ(timer.interval(), 60000);
    EXPECT_TRUE(timer.isActive());
    clock.tick();
    EXPECT_EQ(label.text(), QStringLiteral("2024年3月5日 9:08 "));
}

} // namespace
