#pragma once
#include "TickClock.h"

#include <cstdint>
#include <optional>

namespace vm {

// Gate stations leave at least 3000 ms between two gate openings: before a
// pulse the caller sleeps out what waitBeforePulse() returns (on the GUI
// thread, as the stations do), pulses, then calls pulsed().
class GateSpacing {
public:
    static constexpr std::uint32_t kMinGapMs = 3000;

    explicit GateSpacing(const TickClock &clock) : m_clock(clock) {}

    // Milliseconds left of the gap since the last opening; 0 before the first.
    std::uint32_t waitBeforePulse() const
    {
        if (!m_lastPulse)
            return 0;
        const std::uint32_t since = ticksSince(*m_lastPulse, m_clock.now());
        return since < kMinGapMs ? kMinGapMs - since : 0;
    }
    void pulsed() { m_lastPulse = m_clock.now(); }

private:
    const TickClock &m_clock;
    std::optional<std::uint32_t> m_lastPulse;
};

} // namespace vm
