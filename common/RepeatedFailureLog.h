#pragma once
#include "TickClock.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace vm {

// Keeps one failing action from flooding a log. A timer that retries every
// few hundred milliseconds while a server is down would otherwise write the
// same line thousands of times an hour. The first failure is written as it is;
// while the same failure keeps coming back, at most one line per interval says
// how often it recurred since the last line; the first success after it writes
// one line that says it ended.
//
// Every line starts with the failure's own text, so that a search for that
// text finds the whole outage:
//   "<text>"                                  the failure starts
//   "<text>（又出现N次，仍未恢复）"            at most once per interval
//   "<text>（又出现N次，已恢复）"              the first success after it
//   "<text>（已恢复）"                         the same when nothing is unwritten
// A different failure text while one is running counts as a new failure: the
// old one's unwritten recurrences are written first.
//
// One instance per failing action (per timer, per thread); it is not thread-safe.
class RepeatedFailureLog {
public:
    static constexpr std::uint32_t kIntervalMs = 60000;
    using Write = std::function<void(const QString &line)>;

    RepeatedFailureLog(const TickClock &clock, Write write, std::uint32_t intervalMs = kIntervalMs);

    // The action failed with `text` (the caller's prefix and the error message).
    void failure(const QString &text);
    // The same, where failures count as one while their `key` is the same
    // although their texts differ (a text that names each request): the lines
    // while it lasts repeat the first failure's text.
    void failure(const QString &key, const QString &text);
    // The action went through; ends a running failure.
    void success();

    bool failing() const { return m_failing; }
    // Recurrences since the last line written.
    int unwritten() const { return m_unwritten; }

private:
    void writeRecurrences(const QString &state);

    const TickClock &m_clock;
    Write m_write;
    std::uint32_t m_intervalMs;
    bool m_failing = false;
    QString m_key;
    QString m_text;
    int m_unwritten = 0;
    std::uint32_t m_lastWritten = 0;
};

} // namespace vm
