#pragma once
#include "SerialLine.h"

#include <map>

namespace ptr516 {

// The serial layer on a POSIX terminal device: raw 8N1 lines, time-outs
// kept with poll() on a monotonic clock, so no call blocks past its time-out
// even when the device disappears.
class TermiosLine final : public SerialLine {
public:
    TermiosLine() = default;
    ~TermiosLine() override;
    TermiosLine(const TermiosLine &) = delete;
    TermiosLine &operator=(const TermiosLine &) = delete;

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

    // Bits per second of a baud code; 0 for a code this layer does not know.
    static int baudRate(int baudCode);

private:
    struct Port {
        int fd = -1;
        int bitsPerSecond = 0;
        int writeTimeoutMs = 100;
        int readTotalMs = 100;
        int readInterByteMs = 30;
    };
    Port *find(int port);
    int modemLine(int port, int bit, int on);

    std::map<int, Port> m_ports;
};

} // namespace ptr516
