#pragma once

namespace ptr516 {

// Nothing may unwind through the C boundary: whatever a body throws becomes
// the operation's failure result.
template <class Body>
int guarded(int failure, Body &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

} // namespace ptr516
