#include "MemoryLine.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace ptr516 {

namespace {

// Puts a space before every value, so {1, 13} gives " 1 13" and the log reads "setLine 1 13"; an
// empty list gives an empty string.
std::string join(std::initializer_list<int> values)
{
    std::string s;
    for (const int v : values)
        s += " " + std::to_string(v);
    return s;
}

} // namespace

// Once a deque is used up, every call gets `otherwise`, so a test needs to script only the first
// few results.
int MemoryLine::next(std::deque<int> &scripted, int otherwise)
{
    if (scripted.empty())
        return otherwise;
    const int r = scripted.front();
    scripted.pop_front();
    return r;
}

int MemoryLine::open(int port)
{
    log("open" + join({port}));
    // A port counts as open only after a 0 result. A scripted failure leaves later setLine, write
    // and read calls on that port returning -1.
    const int r = next(openResults, 0);
    if (r == 0)
        m_open.insert(port);
    return r;
}

int MemoryLine::close(int port)
{
    log("close" + join({port}));
    // Reports 0 even for a port that was never opened.
    m_open.erase(port);
    return 0;
}

int MemoryLine::setLine(int port, int baudCode, int lineMode)
{
    char mode[8];
    // Two upper-case hex digits, so lineMode 27 logs as "0x1B".
    std::snprintf(mode, sizeof mode, "0x%02X", lineMode);
    log("setLine" + join({port, baudCode}) + " " + mode);
    // The default is 0 on an open port and -1 otherwise; a scripted value overrides both.
    return next(setLineResults, m_open.count(port) ? 0 : -1);
}

int MemoryLine::setFlowControl(int port, int mask)
{
    log("flow" + join({port, mask}));
    return 0;
}

int MemoryLine::setDtr(int port, int on)
{
    log("dtr" + join({port, on}));
    return 0;
}

int MemoryLine::setRts(int port, int on)
{
    log("rts" + join({port, on}));
    return 0;
}

int MemoryLine::lineRate(int port)
{
    log("rate" + join({port}));
    return rate;
}

int MemoryLine::setWriteTimeout(int port, int milliseconds)
{
    log("writeTimeout" + join({port, milliseconds}));
    return 0;
}

int MemoryLine::setReadTimeouts(int port, int totalMs, int interByteMs)
{
    log("readTimeouts" + join({port, totalMs, interByteMs}));
    readTotalMs = totalMs;
    readInterByteMs = interByteMs;
    return 0;
}

int MemoryLine::flush(int port, int what)
{
    log("flush" + join({port, what}));
    // Drops every queued burst whatever `what` is.
    m_incoming.clear();
    return 0;
}

int MemoryLine::write(int port, const std::uint8_t *data, int count)
{
    log("write" + join({port, count}));
    const int r = next(writeResults, m_open.count(port) ? count : -1);
    // On zero or a negative result nothing is stored and the responder is not asked. A smaller
    // positive scripted result still stores all `count` bytes.
    if (r <= 0)
        return r;
    const Bytes frame(data, data + count);
    written.push_back(frame);
    if (responder)
        arrive(responder(frame));
    return r;
}

int MemoryLine::read(int port, std::uint8_t *data, int count)
{
    log("read" + join({port, count}));
    if (!m_open.count(port))
        return -1;
    // Nothing queued reads as 0 bytes, the same as a time-out.
    if (m_incoming.empty())
        return 0;
    // Only the front burst: the line falls silent where it ends.
    Bytes &burst = m_incoming.front();
    const int n = std::min<int>(count, static_cast<int>(burst.size()));
    std::copy(burst.begin(), burst.begin() + n, data);
    // Leftover bytes stay at the front, so a 5-byte burst read with count 3 gives 3 bytes, then 2.
    burst.erase(burst.begin(), burst.begin() + n);
    if (burst.empty())
        m_incoming.pop_front();
    return n;
}

void MemoryLine::arrive(const std::vector<Bytes> &bursts)
{
    // Empty bursts are skipped, so a 0 from read only ever means nothing is queued.
    for (const Bytes &b : bursts)
        if (!b.empty())
            m_incoming.push_back(b);
}

Bytes fromHex(const std::string &hex)
{
    Bytes out;
    std::istringstream in(hex);
    std::string pair;
    // Reads whitespace-separated base-16 tokens, so "AA 00 6A" gives {0xAA, 0x00, 0x6A}. A token
    // that is not hex makes stoul throw, and values above 0xFF keep only their low byte.
    while (in >> pair)
        out.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    return out;
}

std::string toHex(const Bytes &bytes)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Every byte after the first gets a space in front; the 4-byte buffer holds the space, two
        // digits and the terminator.
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        s += buf;
    }
    return s;
}

Bytes replyFrame(int status, const Bytes &data, int responder, int checkOverride)
{
    Bytes r = {0x55, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(responder), 0x00,
               static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(data.size())};
    r.insert(r.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (const auto b : r)
        sum ^= b;
    // With status 0, no data and responder 1, the XOR is 0x55 ^ 0x01 = 0x54. A non-negative
    // override lets a test send a wrong check byte.
    r.push_back(static_cast<std::uint8_t>(checkOverride >= 0 ? checkOverride : sum));
    return r;
}

} // namespace ptr516
