#pragma once
#include "DisplayConfig.h"
#include "UnitCallFunction.h"

#include "MovingLabel.h"
#include "RepeatedFailureLog.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace display {

// The bottom line (TimerMoveTimer): every call text of the run CallTimes
// passes (at least one) in the order built, otherwise the default text for one
// pass, after which the settings are read again.
class BottomLineFlow {
public:
    BottomLineFlow(const DisplayConfig &cfg, CallState &state, const vm::TickClock &clock = boardTickClock());

    // One tick; `labelWidth` is the width of the text shown now.
    const vm::MovingLabel &TimerMoveTimer(int labelWidth);
    const vm::MovingLabel &label() const { return m_label; }
    int readPosition() const { return m_readPos; }

private:
    void takeNextText();
    void log(const QString &text) const;

    const DisplayConfig &m_cfg;
    CallState &m_state;
    vm::RepeatedFailureLog m_settingsFailure;
    vm::MovingLabel m_label;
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

    explicit TopLineFlow(const DisplayConfig &cfg, const vm::TickClock &clock = boardTickClock());

    Tick TimerTopContentTimer(int labelWidth, bool clockValid);
    const vm::MovingLabel &label() const { return m_label; }

private:
    void log(const QString &text) const;

    const DisplayConfig &m_cfg;
    // A tick runs every 170 ms: while the server is down each would log.
    vm::RepeatedFailureLog m_tickFailure;
    vm::RepeatedFailureLog m_fullDisplayFailure;
    vm::MovingLabel m_label;
    bool m_idle = true;
};

} // namespace display
