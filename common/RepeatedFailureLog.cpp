/*
 * Implements the throttled failure log. Its state holds the running failure's key and first text,
 * the recurrences not yet written and when the last line went out.
 */
#include "RepeatedFailureLog.h"

namespace vm {

RepeatedFailureLog::RepeatedFailureLog(const TickClock &clock, Write write, std::uint32_t intervalMs)
    : m_clock(clock)
    , m_write(std::move(write))
    , m_intervalMs(intervalMs)
{
}

void RepeatedFailureLog::failure(const QString &text) { failure(text, text); }

void RepeatedFailureLog::failure(const QString &key, const QString &text)
{
    if (m_failing && key == m_key) {
        ++m_unwritten;
        // With a 60000 ms interval and a failure every 500 ms, about 120 recurrences gather before
        // one "又出现120次，仍未恢复" line.
        if (ticksSince(m_lastWritten, m_clock.now()) >= m_intervalMs)
            writeRecurrences(QStringLiteral("仍未恢复"));
        return;
    }
    // The old failure's pending count is written before the new text takes over.
    if (m_failing && m_unwritten > 0)
        writeRecurrences(QStringLiteral("仍未恢复"));
    m_failing = true;
    m_key = key;
    m_text = text;
    m_unwritten = 0;
    m_lastWritten = m_clock.now();
    m_write(text);
}

void RepeatedFailureLog::success()
{
    if (!m_failing)
        return;
    writeRecurrences(QStringLiteral("已恢复"));
    m_failing = false;
    m_key.clear();
    m_text.clear();
}

void RepeatedFailureLog::writeRecurrences(const QString &state)
{
    if (m_unwritten == 0)
        m_write(m_text + QStringLiteral("（%1）").arg(state));
    else
        m_write(m_text + QStringLiteral("（又出现%1次，%2）").arg(m_unwritten).arg(state));
    m_unwritten = 0;
    m_lastWritten = m_clock.now();
}

} // namespace vm
