/*
 * Resolves host names on detached threads so that a caller can give up at a deadline, and connects
 * sockets by trying the resolved addresses in turn. lookUpHost hands each look-up a shared state
 * block that the thread fills and then signals; a counter of running look-up threads caps how many
 * may be outstanding. connectWithin resolves first and then connects, drawing every wait from the
 * one deadline.
 */
#include "HostLookup.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QUrl>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace vm {
namespace {

constexpr int kMaxLookUpsLeft = 8;
std::atomic<int> g_lookUps{0};   // look-up threads still running

QList<QHostAddress> systemResolve(const QString &host, QString *error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // The name goes to the system in its ACE form, so names with non-ASCII characters resolve; on
    // failure the resolver's own message is reported.
    const int rc = ::getaddrinfo(QUrl::toAce(host).constData(), nullptr, &hints, &found);
    if (rc != 0) {
        *error = QString::fromLocal8Bit(::gai_strerror(rc));
        return {};
    }
    QList<QHostAddress> out;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        const QHostAddress address(a->ai_addr);
        // The list may name the same address more than once, so duplicates are dropped while the
        // system's order is kept.
        if (!address.isNull() && !out.contains(address))
            out << address;
    }
    ::freeaddrinfo(found);
    return out;
}

struct LookUp {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    QList<QHostAddress> addresses;
    QString error;
};

int waitMs(const QDeadlineTimer &deadline)
{
    const qint64 left = deadline.remainingTime();   // -1: no deadline
    // -1 is Qt's wait-forever; a longer wait is clamped to INT_MAX milliseconds.
    return left < 0 ? -1 : int(qMin<qint64>(left, INT_MAX));
}

} // namespace

QList<QHostAddress> lookUpHost(const QString &host, const QDeadlineTimer &deadline, QString *why,
                               const HostResolver &resolver)
{
    QHostAddress literal;
    // An address text needs no look-up and no thread.
    if (literal.setAddress(host))
        return {literal};
    // fetch_add returns the count before this call, so with 8 threads already running the ninth is
    // refused and its increment undone.
    if (g_lookUps.fetch_add(1) >= kMaxLookUpsLeft) {
        g_lookUps.fetch_sub(1);
        *why = QStringLiteral("%1: earlier name look-ups still unanswered").arg(host);
        return {};
    }
    // The thread owns its share of the state: it may outlive this call.
    const auto state = std::make_shared<LookUp>();
    // host and resolver are copied into the thread, which keeps running after a timed-out caller
    // has returned.
    std::thread([state, host, resolver] {
        QString error;
        QList<QHostAddress> addresses = resolver ? resolver(host, &error) : systemResolve(host, &error);
        {
            const std::lock_guard<std::mutex> hold(state->lock);
            state->addresses = std::move(addresses);
            state->error = error;
            state->finished = true;
        }
        state->done.notify_all();
        // Decremented only when the thread ends, so a look-up that outlived its caller still
        // counts against the cap.
        g_lookUps.fetch_sub(1);
    }).detach();

    std::unique_lock<std::mutex> hold(state->lock);
    const auto finished = [&] { return state->finished; };
    if (deadline.isForever())
        state->done.wait(hold, finished);
    else
        state->done.wait_for(hold, std::chrono::milliseconds(qMax<qint64>(deadline.remainingTime(), 0)), finished);
    if (!state->finished) {
        *why = QStringLiteral("%1: no address within the time allowed").arg(host);
        return {};
    }
    // A finished look-up with no addresses returns the empty list with `why` set.
    if (state->addresses.isEmpty())
        *why = host + QStringLiteral(": ")
               + (state->error.isEmpty() ? QStringLiteral("no address") : state->error);
    return state->addresses;
}

bool connectWithin(QAbstractSocket &socket, const QString &host, quint16 port, const QDeadlineTimer &deadline,
                   QString *why, const HostResolver &resolver)
{
    auto *ssl = qobject_cast<QSslSocket *>(&socket);
    const auto connectTo = [&](const QString &address, const QString &name) {
        if (ssl) {
            ssl->connectToHostEncrypted(address, port, name);
            return ssl->waitForEncrypted(waitMs(deadline));
        }
        socket.connectToHost(address, port);
        return socket.waitForConnected(waitMs(deadline));
    };
    const auto failed = [&] {
        *why = deadline.hasExpired() ? QStringLiteral("no connection within the time allowed") : socket.errorString();
        socket.abort();
        return false;
    };

    QNetworkProxy proxy = socket.proxy();
    if (proxy.type() == QNetworkProxy::DefaultProxy)
        proxy = QNetworkProxy::applicationProxy();
    // DefaultProxy after the swap means no application proxy is set; a real proxy has its name
    // resolved here within the deadline so that Qt does not look it up without a limit.
    if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy) {
        const QList<QHostAddress> at = lookUpHost(proxy.hostName(), deadline, why, resolver);
        if (at.isEmpty())
            return false;
        proxy.setHostName(at.first().toString());
        socket.setProxy(proxy);
        // The host name itself goes to the proxy, which resolves it.
        return connectTo(host, host) || failed();
    }

    const QList<QHostAddress> addresses = lookUpHost(host, deadline, why, resolver);
    for (const QHostAddress &address : addresses) {
        if (connectTo(address.toString(), host))
            return true;
        // abort() resets the socket for the next address; when every address fails, `why` holds
        // the last failure.
        failed();
        if (deadline.hasExpired())
            break;
    }
    return false;
}

} // namespace vm
