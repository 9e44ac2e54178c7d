#include "BoundedHttp.h"

#include "SoapClient.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace vm {
namespace {
// A chunk's size line is a few hex digits and perhaps an extension.
constexpr qsizetype kMaxChunkLine = 1024;

class AnswerReader {
public:
    AnswerReader(QTcpSocket &socket, const QString &url, const HttpBounds &bounds)
        : m_socket(socket), m_url(url), m_bounds(bounds), m_deadline(bounds.replyMs)
    {
    }

    [[noreturn]] void fail(const QString &why) const { throw SoapError(m_url + QStringLiteral(": ") + why); }
    [[noreturn]] void tooLarge(const QString &what, qint64 bound) const
    {
        fail(QStringLiteral("%1 larger than %2 bytes").arg(what).arg(bound));
    }

    HttpAnswer read()
    {
        HttpAnswer answer;
        QList<QByteArray> fields;
        do {
            fields = header();
            const QList<QByteArray> status = fields.value(0).split(' ');
            if (!status.value(0).startsWith("HTTP/"))
                fail(QStringLiteral("not an HTTP answer"));
            bool ok = false;
            answer.status = status.value(1).toInt(&ok);
            if (!ok || answer.status < 100 || answer.status > 999)
                fail(QStringLiteral("not an HTTP answer"));
        } while (answer.status < 200);   // an interim answer: the real one follows
        QByteArray length;
        bool chunked = false;
        for (const QByteArray &f : fields.mid(1)) {
            const qsizetype colon = f.indexOf(':');
            const QByteArray name = f.left(colon).trimmed().toLower();
            const QByteArray value = f.mid(colon + 1).trimmed();
            if (name == "transfer-encoding")
                chunked = value.toLower().contains("chunked");
            else if (name == "content-length")
                length = value;
        }
        if (chunked)
            answer.body = chunkedBody();
        else if (!length.isNull())
            answer.body = sizedBody(length);
        else
            answer.body = bodyUntilClose();
        return answer;
    }

private:
    // More bytes into the buffer; false once the server closed and all is read.
    bool more()
    {
        if (m_socket.bytesAvailable() == 0 && !m_closed) {
            if (!m_socket.waitForReadyRead(int(qMax<qint64>(m_deadline.remainingTime(), 0)))) {
                if (m_socket.state() != QAbstractSocket::ConnectedState)
                    m_closed = true;
                else if (m_socket.bytesAvailable() == 0 && m_deadline.hasExpired())
                    fail(QStringLiteral("no reply within %1 ms").arg(m_bounds.replyMs));
                else if (m_socket.bytesAvailable() == 0)
                    fail(m_socket.errorString());
            }
        }
        const QByteArray got = m_socket.read(qMax<qint64>(m_socket.bytesAvailable(), 0));
        if (got.isEmpty() && m_closed)
            return false;
        m_buffer += got;
        if (m_deadline.hasExpired())
            fail(QStringLiteral("no reply within %1 ms").arg(m_bounds.replyMs));
        return true;
    }

    // The status line and header fields of one answer, taken off the buffer.
    QList<QByteArray> header()
    {
        qsizetype end;
        while ((end = m_buffer.indexOf("\r\n\r\n")) < 0) {
            if (m_buffer.size() > m_bounds.maxHeaderBytes)
                tooLarge(QStringLiteral("headers"), m_bounds.maxHeaderBytes);
            if (!more())
                fail(QStringLiteral("the connection closed before a whole answer"));
        }
        if (end + 4 > m_bounds.maxHeaderBytes)
            tooLarge(QStringLiteral("headers"), m_bounds.maxHeaderBytes);
        const QList<QByteArray> fields = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 4);
        return fields;
    }

    QByteArray sizedBody(const QByteArray &lengthText)
    {
        bool ok = false;
        const qint64 length = lengthText.toLongLong(&ok);
        if (!ok || length < 0)
            fail(QStringLiteral("an invalid length"));
        if (length > m_bounds.maxBodyBytes)
            tooLarge(QStringLiteral("an answer announced"), m_bounds.maxBodyBytes);
        while (m_buffer.size() < length) {
            if (!more())
                fail(QStringLiteral("the connection closed before a whole answer"));
        }
        return m_buffer.left(length);
    }

    QByteArray bodyUntilClose()
    {
        while (more()) {
            if (m_buffer.size() > m_bounds.maxBodyBytes)
                tooLarge(QStringLiteral("an answer"), m_bounds.maxBodyBytes);
        }
        return m_buffer;
    }

    // One CRLF-ended line off the buffer, at most `limit` bytes.
    QByteArray line(qsizetype limit)
    {
        qsizetype end;
        while ((end = m_buffer.indexOf("\r\n")) < 0) {
            if (m_buffer.size() > limit)
                fail(QStringLiteral("a damaged chunked answer"));
            if (!more())
                fail(QStringLiteral("the connection closed before a whole answer"));
        }
        if (end > limit)
            fail(QStringLiteral("a damaged chunked answer"));
        const QByteArray out = m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        return out;
    }

    QByteArray chunkedBody()
    {
        QByteArray body;
        for (;;) {
            bool ok = false;
            const qint64 size = line(kMaxChunkLine).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                fail(QStringLiteral("a damaged chunked answer"));
            if (size == 0)
                break;
            if (size > m_bounds.maxBodyBytes - body.size())
                tooLarge(QStringLiteral("an answer"), m_bounds.maxBodyBytes);
            while (m_buffer.size() < size + 2) {
                if (!more())
                    fail(QStringLiteral("the connection closed before a whole answer"));
            }
            body += m_buffer.left(size);
            m_buffer.remove(0, size + 2);
        }
        // Trailer fields up to the empty line, within the header bound.
        qint64 trailer = 0;
        for (QByteArray l = line(m_bounds.maxHeaderBytes); !l.isEmpty(); l = line(m_bounds.maxHeaderBytes)) {
            trailer += l.size() + 2;
            if (trailer > m_bounds.maxHeaderBytes)
                tooLarge(QStringLiteral("headers"), m_bounds.maxHeaderBytes);
        }
        return body;
    }

    QTcpSocket &m_socket;
    QString m_url;
    const HttpBounds &m_bounds;
    QDeadlineTimer m_deadline;
    QByteArray m_buffer;
    bool m_closed = false;
};
} // namespace

HttpAnswer boundedHttpExchange(const QUrl &url, const QByteArray &method,
                               const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                               const HttpBounds &bounds)
{
    const QString address = url.toString();
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        throw SoapError(address + QStringLiteral(": not a plain web address"));
    const QDeadlineTimer sending(bounds.connectMs);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    const auto notSent = [&] {
        if (sending.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError)
            return SoapError(address + QStringLiteral(": no connection within %1 ms").arg(bounds.connectMs));
        return SoapError(address + QStringLiteral(": ") + socket.errorString());
    };
    if (!socket.waitForConnected(int(qMax<qint64>(sending.remainingTime(), 0))))
        throw notSent();

    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + host;
    if (url.port(80) != 80)
        request += ':' + QByteArray::number(url.port());
    request += "\r\n";
    for (const auto &h : headers)
        request += h.first + ": " + h.second + "\r\n";
    if (method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n" + body;
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(qMax<qint64>(sending.remainingTime(), 0))))
            throw notSent();
    }
    return AnswerReader(socket, address, bounds).read();
}

} // namespace vm
