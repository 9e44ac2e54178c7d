#include "TermiosLine.h"

#include "SerialDevicePath.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace ptr516 {

namespace {

std::int64_t nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for `events` on fd for at most `ms`: > 0 ready, 0 time-out, < 0 error
// or hang-up.
int waitFor(int fd, short events, std::int64_t ms)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(ms, 0, 1 << 30)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r;
        if (p.revents & events)
            return 1;
        return -1;   // POLLERR, POLLHUP or POLLNVAL without data
    }
}

// A pseudo-terminal keeps its exclusive mode past the last close of its
// slave side: it is switched off before the port is let go.
void release(int fd)
{
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

speed_t speedOf(int bitsPerSecond)
{
    switch (bitsPerSecond) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    default: return B115200;
    }
}

} // namespace

TermiosLine::~TermiosLine()
{
    for (auto &[port, p] : m_ports)
        if (p.fd >= 0)
            release(p.fd);
}

TermiosLine::Port *TermiosLine::find(int port)
{
    const auto it = m_ports.find(port);
    return it == m_ports.end() || it->second.fd < 0 ? nullptr : &it->second;
}

int TermiosLine::baudRate(int baudCode)
{
    // 13, the code the gate programs pass, is the site controllers' 9600 baud;
    // the neighbouring codes step through the usual rates.
    switch (baudCode) {
    case 10: return 1200;
    case 11: return 2400;
    case 12: return 4800;
    case 13: return 9600;
    case 14: return 19200;
    case 15: return 38400;
    case 16: return 57600;
    case 17: return 115200;
    default: return 0;
    }
}

int TermiosLine::open(int port)
{
    const std::string path = serialDevicePath(port);
    if (path.empty())
        return -1;
    close(port);   // a port opened twice is opened afresh, never leaked
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!::isatty(fd)) {
        ::close(fd);
        return -1;
    }
    // The port is this process's alone: two programs on one line would read
    // each other's replies. TIOCEXCL refuses later opens of the terminal (though
    // not for a privileged process); the lock refuses every other holder that
    // asks for it, privileged or not.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return -1;
    }
    m_ports[port] = Port{fd};
    return 0;
}


int TermiosLine::close(int port)
{
    const auto it = m_ports.find(port);
    if (it == m_ports.end())
        return 0;
    if (it->second.fd >= 0)
        release(it->second.fd);
    m_ports.erase(it);
    return 0;
}

int TermiosLine::setLine(int port, int baudCode, int /*lineMode*/)
{
    // Both line modes the library uses mean 8 data bits, no parity, 1 stop bit
    // here: the framing every device of the site speaks.
    Port *p = find(port);
    const int bps = baudRate(baudCode);
    if (!p || bps == 0)
        return -1;
    termios t{};
    if (tcgetattr(p->fd, &t) != 0)
        return -1;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD | CS8;
    t.c_cflag &= ~(PARENB | CSTOPB);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speedOf(bps));
    cfsetospeed(&t, speedOf(bps));
    if (tcsetattr(p->fd, TCSANOW, &t) != 0)
        return -1;
    p->bitsPerSecond = bps;
    return 0;
}

int TermiosLine::setFlowControl(int port, int mask)
{
    Port *p = find(port);
    termios t{};
    if (!p || mask != 0 || tcgetattr(p->fd, &t) != 0)
        return -1;
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    return tcsetattr(p->fd, TCSANOW, &t) == 0 ? 0 : -1;
}

int TermiosLine::modemLine(int port, int bit, int on)
{
    Port *p = find(port);
    if (!p)
        return -1;
    if (::ioctl(p->fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0)
        return 0;
    // A pseudo-terminal has no modem lines; there is nothing to switch.
    return errno == ENOTTY || errno == EINVAL ? 0 : -1;
}

int TermiosLine::setDtr(int port, int on) { return modemLine(port, TIOCM_DTR, on); }
int TermiosLine::setRts(int port, int on) { return modemLine(port, TIOCM_RTS, on); }

int TermiosLine::lineRate(int port)
{
    const Port *p = find(port);
    return p ? p->bitsPerSecond / 10 : -1;
}

int TermiosLine::setWriteTimeout(int port, int milliseconds)
{
    Port *p = find(port);
    if (!p)
        return -1;
    p->writeTimeoutMs = std::max(0, milliseconds);
    return 0;
}

int TermiosLine::setReadTimeouts(int port, int totalMs, int interByteMs)
{
    Port *p = find(port);
    if (!p)
        return -1;
    p->readTotalMs = std::max(0, totalMs);
    p->readInterByteMs = std::max(0, interByteMs);
    return 0;
}

int TermiosLine::flush(int port, int /*what*/)
{
    const Port *p = find(port);
    return p && tcflush(p->fd, TCIFLUSH) == 0 ? 0 : -1;
}

int TermiosLine::write(int port, const std::uint8_t *data, int count)
{
    const Port *p = find(port);
    if (!p || count < 0)
        return -1;
    const std::int64_t deadline = nowMs() + p->writeTimeoutMs;
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(p->fd, data + done, static_cast<std::size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return -1;
        const int w = waitFor(p->fd, POLLOUT, deadline - nowMs());
        if (w < 0)
            return -1;
        if (w == 0)
            break;
    }
    return done;
}

int TermiosLine::read(int port, std::uint8_t *data, int count)
{
    const Port *p = find(port);
    if (!p || count < 0)
        return -1;
    const std::int64_t deadline = nowMs() + p->readTotalMs;
    int done = 0;
    while (done < count) {
        const ssize_t n = ::read(p->fd, data + done, static_cast<std::size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A raw line without a minimum count answers 0 when nothing is there;
        // any other error (EIO after a hang-up, a vanished device) ends the read.
        if (n < 0 && errno != EAGAIN)
            break;
        std::int64_t wait = deadline - nowMs();
        if (done > 0)
            wait = std::min<std::int64_t>(wait, p->readInterByteMs);
        if (wait <= 0 || waitFor(p->fd, POLLIN, wait) <= 0)
            break;
    }
    return done;
}

} // namespace ptr516
