/*
 * Opens a non-blocking TCP listening socket on every address, preferring one IPv6 socket that also
 * takes IPv4 clients and falling back to IPv4 alone. A QSocketNotifier on the listening descriptor
 * calls the owner's callback while watching is on; hasWaiting polls the queue without taking
 * anything. Each call to next accepts at most one connection, so connections not asked for stay in
 * the system's backlog. listen closes any earlier socket first.
 */
#include "TcpListener.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace verify {

namespace {
// Connections that wait for a place; more are turned away by the system.
constexpr int kBacklog = 128;

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// A socket bound to every address of the family, or -1 with errno set.
int boundSocket(int family, quint16 port)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1, off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int bound = -1;
    if (family == AF_INET6) {
        // IPv4 clients come in as mapped addresses on the same socket.
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(port);
        bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    if (bound != 0 || ::listen(fd, kBacklog) != 0) {
        // errno is saved across close so that listen's IPv4 fallback and its error text see the
        // failure of bind or listen, not of close.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

quint16 boundPort(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    // 0 when the address cannot be read; with port 0 asked for, this is where the port the system
    // chose comes from.
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
}
} // namespace

TcpListener::TcpListener(std::function<void()> waiting, QObject *parent)
    : QObject(parent)
    , m_waiting(std::move(waiting))
{
}

TcpListener::~TcpListener() { close(); }

bool TcpListener::listen(quint16 port)
{
    close();
    // Only a missing IPv6 family or address leads to the IPv4 try; other failures, such as a port
    // in use, are reported as they are.
    int fd = boundSocket(AF_INET6, port);
    // A machine without IPv6 still serves IPv4.
    if (fd < 0 && (errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL))
        fd = boundSocket(AF_INET, port);
    if (fd < 0) {
        m_error = systemError(errno);
        return false;
    }
    m_fd = fd;
    m_port = boundPort(fd);
    m_error.clear();
    m_note = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_note.get(), &QSocketNotifier::activated, this, [this] { m_waiting(); });
    return true;
}

void TcpListener::close()
{
    // The notifier goes before the descriptor is closed, so it never watches a closed descriptor.
    m_note.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_port = 0;
}

void TcpListener::setWatching(bool watching)
{
    if (m_note)
        m_note->setEnabled(watching);
}

bool TcpListener::hasWaiting() const
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    // A zero timeout makes this return at once; a poll error counts as nothing waiting.
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

int TcpListener::next(QString &error)
{
    while (m_fd >= 0) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0)
            return fd;
        // A client that gave up while waiting, a fault of its network, or a
        // signal: the next one.
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO || errno == ENETDOWN || errno == ENETUNREACH
            || errno == EHOSTDOWN || errno == EHOSTUNREACH || errno == ENONET)
            continue;
        // An empty queue returns -1 and leaves `error` as the caller passed it.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            error = systemError(errno);
        return -1;
    }
    // Reached only when not listening, with no error set.
    return -1;
}

} // namespace verify
