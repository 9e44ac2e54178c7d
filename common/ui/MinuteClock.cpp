/*
 * Advances a shown time by whole minutes: start shows the server time and times its first tick to
 * the next full minute, follow sets the time without showing it, and tick adds 60 seconds and
 * shows the result.
 */
#include "MinuteClock.h"

#include "../ScreenText.h"

#include <QLabel>
#include <QTimer>

namespace vm {

namespace {
constexpr int kMinuteMs = 60000;
} // namespace

MinuteClock::MinuteClock(QTimer &timer, QLabel &label, Text text)
    : m_timer(timer)
    , m_label(label)
    , m_text(std::move(text))
{
}

void MinuteClock::start(const QDateTime &serverTime)
{
    m_time = serverTime;
    m_started = true;
    m_label.setText(m_text(m_time));
    m_timer.start(firstClockInterval(m_time));
}

void MinuteClock::follow(const QDateTime &localTime)
{
    m_time = localTime;
    m_timer.start(kMinuteMs);
}

void MinuteClock::tick()
{
    m_time = m_time.addSecs(60);
    m_label.setText(m_text(m_time));
    // This puts the timer back to a full minute after start's shorter first interval.
    m_timer.setInterval(kMinuteMs);
}

} // namespace vm
