#pragma once
#include <cstdint>

namespace vm {

// 32-bit millisecond tick counts of a monotonic clock since boot, compared by
// unsigned difference so that the wrap after 49 days does no harm.
class TickClock {
public:
    virtual ~TickClock() = default;
    virtual std::uint32_t now() const = 0;
};

class SystemTickClock final : public TickClock {
public:
    std::uint32_t now() const override;
};

// A clock that tests move by hand.
class ManualTickClock final : public TickClock {
public:
    explicit ManualTickClock(std::uint32_t start = 0) : m_now(start) {}
    std::uint32_t now() const override { return m_now; }
    void advance(std::uint32_t ms) { m_now += ms; }
    void set(std::uint32_t t) { m_now = t; }

private:
    std::uint32_t m_now;
};

inline std::uint32_t ticksSince(std::uint32_t then, std::uint32_t now) { return now - then; }

} // namespace vm
