#pragma once
#include "DisplayConfig.h"
#include "UnitCallFunction.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace display {

inline constexpr int kScrollStep = 20;

// A text that scrolls from the right edge to the left.
struct MovingLabel {
    QString text;
    int left = 0;
    bool visible = false;   // hidden until it first moves
};

// The bottom line (TimerMoveTimer): every call text of the run CallTimes
// passes (at least one) in the order built, otherwise the default text for one
// pass, after which the settings are read again.
class BottomLineFlow {
public:
    BottomLineFlow(const DisplayConfig &cfg, CallState &state);

    // One tick; `labelWidth` is the width of the text shown now.
    const MovingLabel &TimerMoveTimer(int labelWidth);
    const MovingLabel &label() const { return m_label; }
    int readPosition() const { return m_readPos; }

private:
    void takeNextText();
    void move() { m_label.left -= kScrollStep; m_label.visible = true; }
    void log(const QString &text) const;

    const DisplayConfig &m_cfg;
    CallState &m_state;
    MovingLabel m_label;
    QString m_defaultText;   // ContentBottom
    int m_passesWanted = 0;  // CallTimes
    int m_passesDone = 0;
    bool m_idle = true;
    bool m_defaultFlag = false;
    int m_readPos = 0;       // next unread entry of BottomTextList
};

// The top line and the full-screen check (TimerTopContentTimer).
class TopLineFlow {
public:
    struct Tick {
        bool openFullDisplay = false;           // a full-screen notice is active
        std::optional<QDateTime> serverTime;    // read because the clock was not running
    };

    explicit TopLineFlow(const DisplayConfig &cfg);

    Tick TimerTopContentTimer(int labelWidth, bool clockValid);
    const MovingLabel &label() const { return m_label; }

private:
    void log(const QString &text) const;

    const DisplayConfig &m_cfg;
    MovingLabel m_label;
    bool m_idle = true;
};

// "select CURRENT_TIMESTAMP as SvrTime"; empty when it cannot be read.
std::optional<QDateTime> readServerTime(vm::DbConnection &conn);
// The title panel's clock: "yyyy年M月d日 H:mm " on wide boards, "yyyy年MM月dd日 H:mm " below 480 pixels.
QString clockText(const QDateTime &t, int boardWidth);
// The clock's first tick comes at the next full minute of the server time.
int firstClockInterval(const QDateTime &serverTime);

} // namespace display
