#pragma once
#include "SerialLine.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ptr516 {

using Bytes = std::vector<std::uint8_t>;

// A serial line in memory. Every call is logged as one text ("open 1",
// "setLine 1 13 0x1B", "write 1 11"...). Incoming bytes come in bursts: one
// read never runs past the end of a burst, as if the line then fell silent
// for longer than the read time-outs.
class MemoryLine final : public SerialLine {
public:
    int open(int port) override;
    int close(int port) override;
    int setLine(int port, int baudCode, int lineMode) override;
    int setFlowControl(int port, int mask) override;
    int setDtr(int port, int on) override;
    int setRts(int port, int on) override;
    int lineRate(int port) override;
    int setWriteTimeout(int port, int milliseconds) override;
    int setReadTimeouts(int port, int totalMs, int interByteMs) override;
    int flush(int port, int what) override;
    int write(int port, const std::uint8_t *data, int count) override;
    int read(int port, std::uint8_t *data, int count) override;

    // Queues bursts to arrive now (a flush before the next write drops them).
    void arrive(const std::vector<Bytes> &bursts);

    std::vector<std::string> calls;
    std::vector<Bytes> written;           // every frame the line took
    // Bursts the controller answers a written frame with; none: silence.
    std::function<std::vector<Bytes>(const Bytes &frame)> responder;
    // Scripted results, used up front to back; empty: success.
    std::deque<int> openResults;
    std::deque<int> setLineResults;
    std::deque<int> writeResults;
    int rate = 960;
    int readTotalMs = -1;
    int readInterByteMs = -1;

private:
    void log(const std::string &text) { calls.push_back(text); }
    static int next(std::deque<int> &scripted, int otherwise);

    std::set<int> m_open;
    std::deque<Bytes> m_incoming;
};

// Records sleeps and notices instead of waiting and showing them.
class RecordingHost final : public Host {
public:
    void sleepMs(int milliseconds) override { sleeps.push_back(milliseconds); }
    void notice(const char *text, const char *caption) override { notices.push_back(std::string(caption) + ": " + text); }

    std::vector<int> sleeps;
    std::vector<std::string> notices;
};

// Hex text "AA 00 6A" <-> bytes.
Bytes fromHex(const std::string &hex);
std::string toHex(const Bytes &bytes);

// One reply: 0x55, three zero bytes, the responder, byte 5, the status, N, the
// data and the check byte (XorSum of all before it unless one is given).
Bytes replyFrame(int status, const Bytes &data = {}, int responder = 1, int checkOverride = -1);

} // namespace ptr516
