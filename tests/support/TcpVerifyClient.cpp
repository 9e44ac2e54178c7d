/*
 * Plays a client of the verification service: a request is a 12-byte header with the number's
 * length in its second big-endian word, then the number, and the answer is 13 bytes.
 */
#include "TcpVerifyClient.h"

#include <QTcpSocket>
#include <QtEndian>
#include <QtCore/qtestsupport_core.h>

namespace vmtest {

QByteArray tcpRequest(const QByteArray &number)
{
    QByteArray h(12, '\0');
    // For an 18-byte number, bytes 4 to 7 are 00 00 00 12.
    qToBigEndian<qint32>(qint32(number.size()), h.data() + 4);
    return h + number;
}

QByteArray askOverTcp(quint16 port, const QByteArray &number)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 10000))
        return {};
    client.write(tcpRequest(number));
    if (!QTest::qWaitFor([&] { return client.bytesAvailable() >= 13; }, 30000))
        return client.readAll();
    return client.read(13);
}

} // namespace vmtest
