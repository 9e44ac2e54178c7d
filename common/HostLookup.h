#pragma once
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

class QAbstractSocket;

namespace vm {

// Turns a host name into its addresses, blocking; an empty list and `error`
// when it cannot. The system's resolver unless a test gives its own.
using HostResolver = std::function<QList<QHostAddress>(const QString &host, QString *error)>;

// The addresses of `host` (an address text is taken as it is) within
// `deadline`. Qt's own look-up inside waitForConnected() blocks in the system
// resolver without a time limit, so a name is looked up here on a thread of
// its own that is left behind when the deadline passes first; only a few such
// look-ups may be left running at a time, more fail at once.
QList<QHostAddress> lookUpHost(const QString &host, const QDeadlineTimer &deadline, QString *why,
                               const HostResolver &resolver = {});

// Connects `socket` (encrypted, for a QSslSocket) to host:port within
// `deadline`, the look-up included: the first of the host's addresses that
// answers. Through a proxy the proxy's name is looked up here and the host's by
// the proxy. Blocking: for worker threads only.
bool connectWithin(QAbstractSocket &socket, const QString &host, quint16 port, const QDeadlineTimer &deadline,
                   QString *why, const HostResolver &resolver = {});

} // namespace vm
