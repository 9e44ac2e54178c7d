#pragma once
#include "Link.h"

#include <optional>

namespace ptr516 {

// Record areas of the operations: the reader's settings, the plain door
// commands, and all others.
inline constexpr int kAreaReader = 20;
inline constexpr int kAreaDoor = 40;
inline constexpr int kAreaFull = kRecordAreaMax;

inline int byteAddress(int address) { return address & 0xFF; }
inline int wordAddress(int address) { return address & 0xFFFF; }

// One request and, when the send lets it go on, its reply.
struct Exchange {
    int sent = 0;
    int received = 0;
    ReplyRecord record;

    bool replied() const { return received > 0; }
    // The reply carries at least `n` data bytes.
    bool hasData(int n) const { return replied() && record.dataLength() >= n; }
};

Exchange exchange(int port, int address, int command, const FrameData &data, int area, int timeoutMs,
                  bool readAfterEmptySend = false);

// The shared send and receive rules: -1 for a failed send, 0 for a send of
// nothing, -1 for a failed reply; nothing when the reply is there to use.
std::optional<int> sharedRules(const Exchange &x);

// Status 1 and 0 are done (0), 2 stays 2, anything else is -2.
int statusMapping(int status);

// The plain door, relay and display pattern: send rule, receive rule, status mapping.
int doorExchange(int port, int address, int command, const FrameData &data, int area);

} // namespace ptr516
