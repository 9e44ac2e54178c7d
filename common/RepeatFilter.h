#pragma once
#include "TickClock.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vm {

// Who a station identified. Staff and candidates live in different tables, so
// an id (or a presented number) means nothing without its kind.
enum class PersonKind { Candidate = 0, Staff = 1 };

// The repeat filter of the gate stations: a success for the same person that
// follows the last shown success within 5000 ms is not shown, spoken or let
// through again. The person is remembered with its kind, so that a staff
// member and a candidate who happen to share an id never suppress each other.
class RepeatFilter {
public:
    static constexpr std::uint32_t kWindowMs = 5000;

    explicit RepeatFilter(const TickClock &clock) : m_clock(clock) {}

    // True unless this is the person remembered last and the last shown
    // success lies at most kWindowMs ago (unsigned tick difference).
    bool accepts(PersonKind kind, const QString &id) const;
    // The success was shown: the window starts now.
    void shown() { m_lastShown = m_clock.now(); }
    // When the last shown success was; empty before the first.
    std::optional<std::uint32_t> lastShown() const { return m_lastShown; }
    // Every identification with a person, shown or not.
    void remember(PersonKind kind, const QString &id)
    {
        m_lastKind = kind;
        m_lastId = id;
    }

private:
    const TickClock &m_clock;
    std::optional<std::uint32_t> m_lastShown;
    PersonKind m_lastKind = PersonKind::Candidate;
    QString m_lastId;
};

} // namespace vm
