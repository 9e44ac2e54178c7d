/*
 * Decides whether an identification repeats the last shown success within five seconds.
 */
#include "RepeatFilter.h"

namespace vm {

bool RepeatFilter::accepts(PersonKind kind, const QString &id) const
{
    if (!m_lastShown || kind != m_lastKind || id != m_lastId)
        return true;
    return ticksSince(*m_lastShown, m_clock.now()) > kWindowMs;
}

} // namespace vm
