/*
 * Reads CLOCK_MONOTONIC as milliseconds, cut to 32 bits so the count wraps.
 */
#include "TickClock.h"

#include <time.h>

namespace vm {
std::uint32_t SystemTickClock::now() const
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}
} // namespace vm
