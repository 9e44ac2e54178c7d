/*
 * Runs one request and reply and turns the outcome into result codes: exchange reads only after a
 * send that allows it, sharedRules settles send and receive failures first, and statusMapping maps
 * the reply status.
 */
#include "Exchange.h"

namespace ptr516 {

Exchange exchange(int port, int address, int command, const FrameData &data, int area, int timeoutMs,
                  bool readAfterEmptySend)
{
    Exchange x;
    x.sent = SendFrame(port, address, command, data);
    // A zero-byte send reads only when the caller asks for it; a failed send never reads.
    if (x.sent > 0 || (x.sent == 0 && readAfterEmptySend))
        x.received = RecvFrame(port, x.record, area, timeoutMs);
    return x;
}

std::optional<int> sharedRules(const Exchange &x)
{
    if (x.sent < 0)
        return -1;
    if (x.sent == 0)
        return 0;
    if (x.received <= 0)
        return -1;
    return std::nullopt;
}

int statusMapping(int status)
{
    switch (status) {
    case 0:
    case 1: return 0;
    case 2: return 2;
    default: return -2;
    }
}

int doorExchange(int port, int address, int command, const FrameData &data, int area)
{
    const Exchange x = exchange(port, byteAddress(address), command, data, area, 100);
    if (const auto early = sharedRules(x))
        return *early;
    return statusMapping(x.record.status());
}

} // namespace ptr516
