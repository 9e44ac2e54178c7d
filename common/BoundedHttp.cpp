/*
 * Performs one HTTP/1.1 request over a raw TCP socket with blocking waits. It checks the URL, then
 * connects and sends under one deadline, then hands the socket to HttpAnswerReader under a second
 * deadline for the reply. Every failure, the reader's included, becomes a SoapError beginning with
 * the address. A timeout is worded by which of the two deadlines ran out.
 */
#include "BoundedHttp.h"

#include "HostLookup.h"
#include "HttpAnswerReader.h"
#include "SoapClient.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace vm {

HttpAnswer boundedHttpExchange(const QUrl &url, const QByteArray &method,
                               const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                               const HttpBounds &bounds)
{
    const QString address = url.toString();
    // Only http with a host goes on; https or a relative address is refused before any connection
    // is tried.
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        throw SoapError(address + QStringLiteral(": not a plain web address"));
    // This deadline covers connecting and sending; the reply deadline starts only once the last
    // request byte is written.
    const QDeadlineTimer sending(bounds.connectMs);
    QTcpSocket socket;
    socket.setReadBufferSize(HttpAnswerReader::kReadAhead);   // an answer may come while the request is sent
    QString why;
    // On a failed connect, an expired deadline is reported as a timeout; otherwise connectWithin's
    // reason is used.
    if (!connectWithin(socket, url.host(), quint16(url.port(80)), sending, &why)) {
        if (sending.hasExpired())
            throw SoapError(address + QStringLiteral(": no connection within %1 ms").arg(bounds.connectMs));
        throw SoapError(address + QStringLiteral(": ") + why);
    }
    const auto notSent = [&] {
        if (sending.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError)
            return SoapError(address + QStringLiteral(": no connection within %1 ms").arg(bounds.connectMs));
        return SoapError(address + QStringLiteral(": ") + socket.errorString());
    };

    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 literal host needs brackets in the Host header.
    if (host.contains(':'))
        host = '[' + host + ']';
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + host;
    // The port appears in Host only when it is not 80.
    if (url.port(80) != 80)
        request += ':' + QByteArray::number(url.port());
    request += "\r\n";
    for (const auto &h : headers)
        request += h.first + ": " + h.second + "\r\n";
    // Only POST announces a body length; other methods send the body without one.
    if (method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n" + body;
    socket.write(request);
    // Loops until the whole request has left the socket's buffer. Each wait is bounded by what
    // remains of the send deadline, clamped at 0.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(qMax<qint64>(sending.remainingTime(), 0))))
            throw notSent();
    }
    HttpAnswerReader reader(socket, bounds.maxHeaderBytes, bounds.maxBodyBytes, QDeadlineTimer(bounds.replyMs));
    try {
        HttpAnswer answer;
        answer.status = reader.readHead().status;
        answer.body = reader.readBody();
        return answer;
    } catch (const HttpReadError &e) {
        if (e.fault == HttpReadFault::TimedOut)
            throw SoapError(address + QStringLiteral(": no reply within %1 ms").arg(bounds.replyMs));
        throw SoapError(address + QStringLiteral(": ") + e.why);
    }
}

} // namespace vm
