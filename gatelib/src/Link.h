#pragma once
#include "SerialLine.h"

#include <cstddef>
#include <cstdint>

namespace ptr516 {

inline constexpr int kMaxFrameData = 247;       // a 256-byte frame area less the 9 framing bytes
inline constexpr int kMaxReplyData = 128;
inline constexpr int kRecordAreaMax = kMaxReplyData + 4;
inline constexpr int kLineModeOpen = 0x3B;
inline constexpr int kLineModeSend = 0x1B;
inline constexpr const char kVersionText[] = "Ver252";

// Results of recvFrame below zero.
enum RecvResult : int {
    kRecvShort = -1,          // fewer than 9 bytes came
    kRecvBadCheck = -2,       // reply without data, check byte wrong
    kRecvDataShort = -3,      // the data part stayed short after the second read
    kRecvTooLong = -5,        // N above 128
    kRecvAreaTooSmall = -6,   // N + 4 exceeds the operation's record area
    kRecvNoStart = -9,        // no 0x55 among the first 9 bytes
    kRecvResyncShort = -10,   // the bytes after a late 0x55 did not come
};

// The process-wide port state.
struct PortState {
    int open = 0;
    int port = 0;
    int baudCode = 0;
    int interByteMs = 30;
    std::uint8_t lastResponder = 0;
};

PortState &portState();
// Back to the state of a freshly loaded library.
void resetPortState();

// The line and host the library uses; nullptr restores the real ones
// (termios, real sleeps, notices in the program's box or on stderr).
SerialLine &line();
Host &host();
void setSerialLine(SerialLine *line);
void setHost(Host *host);

// The data part of one frame. Appends past kMaxFrameData copy nothing and mark
// the frame as too long, so an oversized request can never overrun the area.
class FrameData {
public:
    void put(int byte);
    void put(const void *bytes, std::ptrdiff_t count);
    void putZeros(std::ptrdiff_t count);
    bool overflow() const { return m_overflow; }
    int size() const { return m_size; }
    const std::uint8_t *bytes() const { return m_bytes; }

private:
    std::uint8_t m_bytes[kMaxFrameData] = {};
    int m_size = 0;
    bool m_overflow = false;
};

// What recvFrame hands the operation: reply byte 5, status, N, the data and
// the check byte.
struct ReplyRecord {
    std::uint8_t at(int k) const { return bytes[k]; }
    int status() const { return bytes[1]; }
    int dataLength() const { return bytes[2]; }
    const std::uint8_t *data() const { return bytes + 3; }
    // The status byte as a signed 8-bit number.
    int statusValue() const { return static_cast<std::int8_t>(bytes[1]); }

    std::uint8_t bytes[kRecordAreaMax] = {};
    int size = 0;
};

std::uint8_t XorSum(const std::uint8_t *bytes, int n);
// t = 3 x max(1, 1000 div v) ms, at least 100; a rate of 0 or less counts as 1.
int writeTimeoutFor(int rate);

int initCom(int port, int baud);
int closeCom(int port);

// Builds and writes one frame. The bytes written (0 or more), or -1: frame too
// long, port not open, seven failed writes, or a re-open that failed twice.
int SendFrame(int port, int address, int command, const FrameData &data);
// Reads one reply into `record`, refusing one whose record would not fit in
// `areaSize` bytes. The record length (4 or N + 4) or a RecvResult.
int RecvFrame(int port, ReplyRecord &record, int areaSize, int totalMs);

} // namespace ptr516
