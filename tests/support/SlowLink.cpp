/*
 * Relays loopback TCP with a delay. The constructor binds a listening port and starts acceptLoop,
 * which dials the target for each client and starts two pump threads, one per direction. Sockets
 * and threads are collected under m_mutex. The destructor first stops accepting, then shuts every
 * socket so the pumps return, joins them and closes the descriptors.
 */
#include "SlowLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vmtest {
namespace {
sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void noDelay(int fd)
{
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}
} // namespace

SlowLink::SlowLink(int targetPort, std::chrono::microseconds delay)
    : m_targetPort(targetPort)
    , m_delay(delay)
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick the port; getsockname then reads it back for port().
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(m_listen, 16) != 0
        || getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        if (m_listen >= 0)
            close(m_listen);
        throw std::runtime_error("SlowLink: no listening socket");
    }
    m_port = ntohs(a.sin_port);
    m_accept = std::thread([this] { acceptLoop(); });
}

SlowLink::~SlowLink()
{
    m_stopping = true;
    // Makes the blocked accept4 fail, so acceptLoop returns and can be joined.
    shutdown(m_listen, SHUT_RDWR);
    m_accept.join();
    close(m_listen);
    {
        const std::lock_guard<std::mutex> hold(m_mutex);
        for (int fd : m_sockets)
            shutdown(fd, SHUT_RDWR);
    }
    for (std::thread &t : m_pumps)
        t.join();
    for (int fd : m_sockets)
        close(fd);
}

void SlowLink::acceptLoop()
{
    while (!m_stopping) {
        const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            // Any other failure, including the shutdown from the destructor, ends the loop.
            return;
        }
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopback(m_targetPort);
        if (server < 0 || connect(server, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
            close(client);
            if (server >= 0)
                close(server);
            // A refused target drops only this client, and accepting goes on.
            continue;
        }
        // With Nagle buffering off, each delayed chunk leaves at once, so the added latency stays
        // close to the delay.
        noDelay(client);
        noDelay(server);
        const std::lock_guard<std::mutex> hold(m_mutex);
        m_sockets.push_back(client);
        m_sockets.push_back(server);
        m_pumps.emplace_back([this, client, server] { pump(client, server); });
        m_pumps.emplace_back([this, client, server] { pump(server, client); });
    }
}

void SlowLink::pump(int from, int to)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // One sleep per chunk read: with a 5 ms delay, a request and its reply each wait about 5
        // ms, about 10 ms per round trip.
        std::this_thread::sleep_for(m_delay);
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t w = send(to, buf + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // When the target side is gone, this socket is shut too, so the opposite pump's
                // next send to it fails.
                shutdown(from, SHUT_RDWR);
                return;
            }
            sent += w;
        }
    }
    // Passes end of file on as a half-close; replies can still come back the other way.
    shutdown(to, SHUT_WR);
}

} // namespace vmtest
