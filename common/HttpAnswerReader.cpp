#include "HttpAnswerReader.h"

#include <QAbstractSocket>

#include <cerrno>
#include <climits>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

namespace vm {
namespace {
// A chunk's size line is a few hex digits and perhaps an extension.
constexpr qsizetype kMaxChunkLine = 1024;

int waitMs(const QDeadlineTimer &deadline)
{
    const qint64 left = deadline.remainingTime();   // -1: no deadline
    return left < 0 ? -1 : int(qMin<qint64>(left, INT_MAX));
}
} // namespace

HttpAnswerReader::HttpAnswerReader(QAbstractSocket &socket, qint64 maxHeaderBytes, qint64 maxBodyBytes,
                                   QDeadlineTimer deadline)
    : m_socket(socket), m_maxHeaderBytes(maxHeaderBytes), m_maxBodyBytes(maxBodyBytes), m_deadline(deadline)
{
    m_socket.setReadBufferSize(kReadAhead);
}

void HttpAnswerReader::fail(HttpReadFault fault, const QString &why) const { throw HttpReadError{fault, why}; }

void HttpAnswerReader::tooLarge(const QString &what, qint64 bound) const
{
    fail(HttpReadFault::TooLarge, QStringLiteral("%1 larger than %2 bytes").arg(what).arg(bound));
}

// More bytes into the buffer; false once the server closed in order and all is read.
bool HttpAnswerReader::more()
{
    for (;;) {
        if (m_socket.bytesAvailable() > 0) {
            m_buffer += m_socket.read(m_socket.bytesAvailable());
            return true;
        }
        if (m_closed)
            return false;
        if (m_deadline.hasExpired())
            fail(HttpReadFault::TimedOut, QStringLiteral("no answer in time"));
        waitForBytes();
    }
}

// Qt reports a reset as the server closing (both read as no bytes), so the
// connection is looked at before Qt reads it: a peek tells an orderly close
// (no bytes) from a failure (an error); only then does Qt take the bytes.
void HttpAnswerReader::waitForBytes()
{
    const qintptr fd = m_socket.socketDescriptor();
    if (fd < 0 || m_socket.state() != QAbstractSocket::ConnectedState) {
        // Qt met the end while reading ahead (a TLS layer does): take its word.
        if (m_socket.error() == QAbstractSocket::RemoteHostClosedError) {
            m_closed = true;
            return;
        }
        fail(HttpReadFault::Broken, m_socket.errorString());
    }
    pollfd p{int(fd), POLLIN, 0};
    const int ready = ::poll(&p, 1, waitMs(m_deadline));
    if (ready <= 0) {
        if (ready < 0 && errno != EINTR)
            fail(HttpReadFault::Broken, QString::fromLocal8Bit(std::strerror(errno)));
        return;   // the caller checks the deadline
    }
    char c;
    const ssize_t n = ::recv(int(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) {
        m_closed = true;
    } else if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            fail(HttpReadFault::Broken, QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        m_socket.waitForReadyRead(waitMs(m_deadline));
    }
}

HttpHead HttpAnswerReader::readHead()
{
    HttpHead head;
    do
        head = oneHead();
    while (head.status < 200);   // an interim answer: the real one follows
    m_chunked = false;
    m_length = -1;
    for (const auto &[name, value] : head.fields) {
        if (name == "transfer-encoding") {
            m_chunked = value.toLower().contains("chunked");
        } else if (name == "content-length") {
            bool ok = false;
            m_length = value.toLongLong(&ok);
            if (!ok || m_length < 0)
                fail(HttpReadFault::Malformed, QStringLiteral("an invalid length"));
        }
    }
    if (head.status == 204 || head.status == 304)
        m_length = 0;
    return head;
}

// The status line and header fields of one answer, taken off the buffer.
HttpHead HttpAnswerReader::oneHead()
{
    qsizetype end;
    while ((end = m_buffer.indexOf("\r\n\r\n")) < 0) {
        if (m_headBytes + m_buffer.size() > m_maxHeaderBytes)
            tooLarge(QStringLiteral("headers"), m_maxHeaderBytes);
        if (!more())
            fail(HttpReadFault::CutShort, QStringLiteral("the connection closed before a whole answer"));
    }
    m_headBytes += end + 4;
    if (m_headBytes > m_maxHeaderBytes)
        tooLarge(QStringLiteral("headers"), m_maxHeaderBytes);
    const QList<QByteArray> raw = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end + 4);

    HttpHead head;
    for (const QByteArray &r : raw) {
        const QByteArray l = r.endsWith('\r') ? r.chopped(1) : r;
        if (head.lines.size() > 1 && (l.startsWith(' ') || l.startsWith('\t')))
            head.lines.last() += ' ' + l.trimmed();
        else
            head.lines << l;
    }
    const QList<QByteArray> status = head.lines.value(0).trimmed().split(' ');
    bool ok = false;
    head.status = status.value(1).toInt(&ok);
    if (!status.value(0).startsWith("HTTP/") || !ok || head.status < 100 || head.status > 999)
        fail(HttpReadFault::Malformed, QStringLiteral("not an HTTP answer"));
    m_status = head.status;
    for (const QByteArray &l : head.lines.mid(1)) {
        const qsizetype colon = l.indexOf(':');
        if (colon > 0)
            head.fields.append({l.left(colon).trimmed().toLower(), l.mid(colon + 1).trimmed()});
    }
    return head;
}

QByteArray HttpAnswerReader::readBody()
{
    if (m_chunked)
        return chunkedBody();
    if (m_length >= 0)
        return sizedBody();
    return bodyUntilClose();
}

QByteArray HttpAnswerReader::sizedBody()
{
    if (m_length > m_maxBodyBytes)
        tooLarge(QStringLiteral("an answer announced"), m_maxBodyBytes);
    while (m_buffer.size() < m_length) {
        if (!more())
            fail(HttpReadFault::CutShort, QStringLiteral("the connection closed before a whole answer"));
    }
    return m_buffer.left(m_length);
}

QByteArray HttpAnswerReader::bodyUntilClose()
{
    do {
        if (m_buffer.size() > m_maxBodyBytes)
            tooLarge(QStringLiteral("an answer"), m_maxBodyBytes);
    } while (more());
    return m_buffer;
}

// One CRLF-ended line off the buffer, at most `limit` bytes.
QByteArray HttpAnswerReader::line(qsizetype limit)
{
    qsizetype end;
    while ((end = m_buffer.indexOf("\r\n")) < 0) {
        if (m_buffer.size() > limit)
            fail(HttpReadFault::Malformed, QStringLiteral("a damaged chunked answer"));
        if (!more())
            fail(HttpReadFault::CutShort, QStringLiteral("the connection closed before a whole answer"));
    }
    if (end > limit)
        fail(HttpReadFault::Malformed, QStringLiteral("a damaged chunked answer"));
    const QByteArray out = m_buffer.left(end);
    m_buffer.remove(0, end + 2);
    return out;
}

QByteArray HttpAnswerReader::chunkedBody()
{
    QByteArray body;
    for (;;) {
        bool ok = false;
        const qint64 size = line(kMaxChunkLine).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            fail(HttpReadFault::Malformed, QStringLiteral("a damaged chunked answer"));
        if (size == 0)
            break;
        if (size > m_maxBodyBytes - body.size())
            tooLarge(QStringLiteral("an answer"), m_maxBodyBytes);
        while (m_buffer.size() < size + 2) {
            if (!more())
                fail(HttpReadFault::CutShort, QStringLiteral("the connection closed before a whole answer"));
        }
        body += m_buffer.left(size);
        m_buffer.remove(0, size + 2);
    }
    // Trailer fields up to the empty line, within what is left of the header bound.
    for (QByteArray l = line(m_maxHeaderBytes); !l.isEmpty(); l = line(m_maxHeaderBytes)) {
        m_headBytes += l.size() + 2;
        if (m_headBytes > m_maxHeaderBytes)
            tooLarge(QStringLiteral("headers"), m_maxHeaderBytes);
    }
    return body;
}

} // namespace vm
