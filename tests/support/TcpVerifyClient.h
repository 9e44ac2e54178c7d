#pragma once
#include <QByteArray>

namespace vmtest {

// A request of the TCP verification service for `number`, its two other
// header words zero.
QByteArray tcpRequest(const QByteArray &number);

// Asks the service on 127.0.0.1:`port` about `number` over a connection of
// its own, running the event loop while it waits: the 13 answer bytes, or
// what came of them when the answer did not come.
QByteArray askOverTcp(quint16 port, const QByteArray &number);

} // namespace vmtest
