#pragma once
#include <cstdint>

namespace ptr516 {

// The serial layer under the library, one call per step the link takes. Every
// call names the port first: the library writes to the port an operation
// names, which need not be the one it opened. Results follow one rule: 0 for
// done, negative for failure; write and read give byte counts.
class SerialLine {
public:
    virtual ~SerialLine() = default;

    virtual int open(int port) = 0;
    virtual int close(int port) = 0;
    // Rate from the baud code, framing from the line-mode byte.
    virtual int setLine(int port, int baudCode, int lineMode) = 0;
    virtual int setFlowControl(int port, int mask) = 0;
    virtual int setDtr(int port, int on) = 0;
    virtual int setRts(int port, int on) = 0;
    // Characters per second of the line; the write time-out is derived from it.
    virtual int lineRate(int port) = 0;
    virtual int setWriteTimeout(int port, int milliseconds) = 0;
    virtual int setReadTimeouts(int port, int totalMs, int interByteMs) = 0;
    // Discards what has arrived and not yet been read.
    virtual int flush(int port, int what) = 0;
    // Bytes written within the write time-out (0 or more), negative on failure.
    virtual int write(int port, const std::uint8_t *data, int count) = 0;
    // Bytes read within the read time-outs (0 to count), negative when the
    // port is not open.
    virtual int read(int port, std::uint8_t *data, int count) = 0;
};

// What the library needs of its process besides the line.
class Host {
public:
    virtual ~Host() = default;
    virtual void sleepMs(int milliseconds) = 0;
    // Tells the operator that the port is not open (UTF-8 texts); returns
    // when it has been seen (PTR516Notice.h).
    virtual void notice(const char *text, const char *caption) = 0;
};

} // namespace ptr516
