#pragma once
#include <QDateTime>
#include <QString>

#include <functional>

class QLabel;
class QTimer;

namespace vm {

// The clock of a kiosk, station or board: a time read once, shown on `label`
// and moved on by one minute per tick of `timer`. The form keeps its timer and
// handler and calls tick() from there.
class MinuteClock {
public:
    using Text = std::function<QString(const QDateTime &)>;

    MinuteClock(QTimer &timer, QLabel &label, Text text);

    // Shows the server's time; the first tick comes at the server's next full
    // minute, every further one a minute later.
    void start(const QDateTime &serverTime);
    // Runs from `localTime` without showing it: the first tick (and text) a
    // minute from now. For a kiosk that could not read the server's time.
    void follow(const QDateTime &localTime);
    void tick();

    bool started() const { return m_started; }   // from a server time
    const QDateTime &time() const { return m_time; }

private:
    QTimer &m_timer;
    QLabel &m_label;
    Text m_text;
    QDateTime m_time;
    bool m_started = false;
};

} // namespace vm
