/*
 * Keeps the process-wide port state and moves frames over a replaceable serial line and host.
 * initCom opens and configures the port and sets the open mark that SendFrame checks before
 * writing; RecvFrame reads one reply, resyncing on its start byte, into a ReplyRecord. Until
 * setSerialLine or setHost installs others, function-local statics serve.
 */
#include "Link.h"

#include "PTR516Notice.h"
#include "TermiosLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dlfcn.h>

namespace ptr516 {

namespace {

class SystemHost final : public Host {
public:
    void sleepMs(int milliseconds) override
    {
        // After an interruption nanosleep writes the time still left into ts, so the loop sleeps
        // only the rest.
        timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    // The library has no window of its own: a program with windows shows the
    // notice through the function it exports; anywhere else it goes to stderr.
    void notice(const char *text, const char *caption) override
    {
        using Show = decltype(&ptr516ShowNotice);
        // Looks the hook up among the symbols already loaded in the process; without it, or on a
        // zero answer, stderr is used.
        const auto show = reinterpret_cast<Show>(dlsym(RTLD_DEFAULT, PTR516_NOTICE_HOOK));
        if (show && show(text, caption) != 0)
            return;
        std::fprintf(stderr, "%s: %s\n", caption, text);
    }
};

PortState g_state;
SerialLine *g_line = nullptr;
Host *g_host = nullptr;

SerialLine &defaultLine()
{
    static TermiosLine termios;
    return termios;
}

Host &defaultHost()
{
    static SystemHost system;
    return system;
}

int applyPortSettings(SerialLine &l, int port)
{
    // Any failing step returns -1; initCom then closes the port and leaves it unmarked.
    if (l.setLine(port, g_state.baudCode, kLineModeOpen) != 0)
        return -1;
    if (l.setFlowControl(port, 0) != 0)
        return -1;
    if (l.setDtr(port, 1) != 0)
        return -1;
    if (l.setRts(port, 1) != 0)
        return -1;
    l.setWriteTimeout(port, writeTimeoutFor(l.lineRate(port)));
    return 0;
}

// One read; a negative result (the port is gone) counts as nothing read.
int readSome(SerialLine &l, int port, std::uint8_t *to, int count)
{
    const int got = l.read(port, to, count);
    return std::clamp(got, 0, count);
}

} // namespace

PortState &portState() { return g_state; }
void resetPortState() { g_state = PortState{}; }

SerialLine &line() { return g_line ? *g_line : defaultLine(); }
Host &host() { return g_host ? *g_host : defaultHost(); }
void setSerialLine(SerialLine *l) { g_line = l; }
void setHost(Host *h) { g_host = h; }

void FrameData::put(int byte)
{
    const std::uint8_t b = static_cast<std::uint8_t>(byte);
    put(&b, 1);
}

void FrameData::put(const void *bytes, std::ptrdiff_t count)
{
    if (count <= 0)
        return;
    // Overflow is sticky: later appends are refused too, and SendFrame rejects the whole frame.
    if (m_overflow || count > kMaxFrameData - m_size) {
        m_overflow = true;
        return;
    }
    std::memcpy(m_bytes + m_size, bytes, static_cast<std::size_t>(count));
    m_size += static_cast<int>(count);
}

void FrameData::putZeros(std::ptrdiff_t count)
{
    if (count <= 0)
        return;
    if (m_overflow || count > kMaxFrameData - m_size) {
        m_overflow = true;
        return;
    }
    m_size += static_cast<int>(count);   // the area starts zeroed
}

std::uint8_t XorSum(const std::uint8_t *bytes, int n)
{
    std::uint8_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum ^= bytes[i];
    return sum;
}

int writeTimeoutFor(int rate)
{
    const int v = rate > 0 ? rate : 1;
    // At 960 characters per second, 1000 / 960 = 1, times 3 is 3, raised to 100 ms; at 5 per
    // second, 200 times 3 gives 600 ms.
    return std::max(100, 3 * std::max(1, 1000 / v));
}

int initCom(int port, int baud)
{
    SerialLine &l = line();
    if (g_state.open) {
        l.close(g_state.port);
        g_state.open = 0;
    }
    g_state.port = port;
    g_state.baudCode = baud & 0xFF;
    g_state.open = 0;
    if (l.open(port) != 0)
        return -1;
    if (applyPortSettings(l, port) != 0) {
        l.close(port);
        return -1;
    }
    g_state.open = 1;
    return port;
}

int closeCom(int port)
{
    line().close(port);
    g_state.open = 0;
    return 0;
}

int SendFrame(int port, int address, int command, const FrameData &data)
{
    // An oversized request is refused before anything is built or shown.
    if (data.overflow())
        return -1;
    // Start byte, two zeros, address high and low, 0x02, command, length, data, then the XOR of
    // all bytes before it: with 3 data bytes the frame is 12 bytes and the check covers 11.
    std::uint8_t frame[kMaxFrameData + 9];
    const int L = data.size();
    frame[0] = 0xAA;
    frame[1] = 0x00;
    frame[2] = 0x00;
    frame[3] = static_cast<std::uint8_t>(address >> 8);
    frame[4] = static_cast<std::uint8_t>(address);
    frame[5] = 0x02;
    frame[6] = static_cast<std::uint8_t>(command);
    frame[7] = static_cast<std::uint8_t>(L);
    std::memcpy(frame + 8, data.bytes(), static_cast<std::size_t>(L));
    frame[8 + L] = XorSum(frame, 8 + L);

    if (!g_state.open) {
        host().notice("串口没有打开", "提示");
        return -1;
    }
    SerialLine &l = line();
    // Each attempt re-applies the send line mode and drops unread input; any write of 0 or more
    // bytes is returned, and only a negative one leads to a re-open.
    for (int attempt = 0; attempt < 7; ++attempt) {
        l.setLine(port, g_state.baudCode, kLineModeSend);
        l.flush(port, 0);
        const int written = l.write(port, frame, L + 9);
        if (written >= 0)
            return written;
        host().sleepMs(100);
        l.close(port);
        if (l.open(port) != 0) {
            host().sleepMs(100);
            l.close(port);
            // Whatever the open answered, a failed re-open is a failed send:
            // a positive code here must never read as bytes written.
            if (l.open(port) != 0)
                return -1;
        }
    }
    return -1;
}

int RecvFrame(int port, ReplyRecord &record, int areaSize, int totalMs)
{
    SerialLine &l = line();
    l.setReadTimeouts(port, totalMs, g_state.interByteMs);

    std::uint8_t reply[9 + kMaxReplyData];
    if (readSome(l, port, reply, 9) < 9)
        return kRecvShort;
    // If 0x55 sits at index 2, the 7 bytes from there move to the front and 2 more are read to
    // refill the 9-byte header.
    const auto start = std::find(reply, reply + 9, std::uint8_t{0x55});
    if (start == reply + 9) {
        l.flush(port, 0);
        return kRecvNoStart;
    }
    const int i = static_cast<int>(start - reply);
    if (i > 0) {
        std::memmove(reply, reply + i, static_cast<std::size_t>(9 - i));
        if (readSome(l, port, reply + 9 - i, i) < i) {
            l.flush(port, 0);
            return kRecvResyncShort;
        }
    }

    const int n = reply[7];
    // With no data, byte 8 checks bytes 0 to 7; the responder is recorded before that check is
    // made.
    if (n == 0) {
        g_state.lastResponder = reply[4];
        if (XorSum(reply, 8) != reply[8])
            return kRecvBadCheck;
        std::memcpy(record.bytes, reply + 5, 4);
        record.size = 4;
        return 4;
    }
    if (n > kMaxReplyData)
        return kRecvTooLong;
    // N = 40 in the door area of 40 gives 44 > 40, so the reply is refused.
    if (n + 4 > std::min(areaSize, kRecordAreaMax))
        return kRecvAreaTooSmall;

    // A short data read gets one 5 ms pause and one more try.
    int got = readSome(l, port, reply + 9, n);
    if (got < n) {
        host().sleepMs(5);
        got += readSome(l, port, reply + 9 + got, n - got);
        if (got < n)
            return kRecvDataShort;
    }
    // The record holds header bytes 5 to 8 and the N bytes read after them: with N = 3, reply[5]
    // to reply[11], 7 bytes.
    std::memcpy(record.bytes, reply + 5, static_cast<std::size_t>(n + 4));
    record.size = n + 4;
    g_state.lastResponder = reply[4];
    return n + 4;
}

} // namespace ptr516
