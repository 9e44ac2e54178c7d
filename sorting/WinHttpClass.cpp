#include "WinHttpClass.h"

#include "Gbk.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTextCodec>

#include <QLoggingCategory>

#include <cstring>

namespace sorting {
namespace {
// The traces are for a developer at the kiosk (QT_LOGGING_RULES="vmq.sort.http.debug=true"):
// off by default, since a service that is down would otherwise write one
// line per post.
Q_LOGGING_CATEGORY(lcHttp, "vmq.sort.http", QtInfoMsg)

constexpr qsizetype kMaxChunkLine = 1024;
constexpr int kMaxHost = 256;
constexpr int kMaxPath = 2048;
constexpr int kPiece = 4096;
// What the socket may hold beyond what the reply has taken: without a bound it
// takes in all a fast sender offers while the reply is read.
constexpr qint64 kSocketBuffer = 64 * 1024;
} // namespace

THTTP::THTTP(const QString &proxy, const QString &proxyUser, const QString &proxyPassword, const QString &userAgent)
    : m_userAgent(userAgent.isEmpty() ? QString::fromLatin1(kDefaultUserAgent) : userAgent)
{
    if (!proxy.isEmpty()) {
        const int colon = int(proxy.lastIndexOf(QLatin1Char(':')));
        const QString host = colon > 0 ? proxy.left(colon) : proxy;
        const quint16 port = colon > 0 ? proxy.mid(colon + 1).toUShort() : 80;
        m_proxy = QNetworkProxy(QNetworkProxy::HttpProxy, host, port, proxyUser, proxyPassword);
    }
}

THTTP::~THTTP()
{
    m_abort = true;
    Close();
}

QUrl THTTP::requestUrl(const QString &address, bool *secure)
{
    QUrl url(address);
    const int port = url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    const bool s = port == 443 || port == 8009;
    url.setScheme(s ? QStringLiteral("https") : QStringLiteral("http"));
    url.setPort(port);
    if (secure)
        *secure = s;
    return url;
}

void THTTP::DebugTrace(const QString &message) const
{
    const QAbstractSocket::SocketError error = m_socket ? m_socket->error() : QAbstractSocket::UnknownSocketError;
    const int code = int(error);
    if (error != QAbstractSocket::UnknownSocketError)
        qCDebug(lcHttp).noquote() << message + QStringLiteral(" error:%1").arg(code);
    else
        qCDebug(lcHttp).noquote() << message;
}

void THTTP::Close()
{
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    m_pending.clear();
}

bool THTTP::OpenRequest(const QString &address, const QByteArray &verb, qint64 bodyLength)
{
    m_headers.clear();
    m_location.clear();
    m_bytesRead = 0;
    m_charsetMode = 0;
    m_status = 0;
    m_headBytes = 0;
    m_abort = false;
    m_broken = false;
    m_complete = false;
    m_tooLong = false;
    Close();
    bool secure = false;
    const QUrl url = requestUrl(address, &secure);
    const QString host = url.host();
    if (!url.isValid() || host.isEmpty() || host.size() > kMaxHost)
        return false;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    if (target.size() > kMaxPath)
        return false;
    if (FollowRedirects) {
        const int slash = int(address.indexOf(QLatin1Char('/'), 8));
        m_baseAddress = slash >= 0 ? address.left(slash) : address;
    }

    m_deadline = QDeadlineTimer(RequestTimeoutMs);
    const quint16 port = quint16(url.port());
    if (secure) {
        auto ssl = std::make_unique<QSslSocket>();
        ssl->setProxy(m_proxy);
        ssl->setReadBufferSize(kSocketBuffer);
        ssl->connectToHostEncrypted(host, port);
        const bool ok = ssl->waitForEncrypted(int(m_deadline.remainingTime()));
        m_socket = std::move(ssl);
        if (!ok) {
            DebugTrace(QStringLiteral("Connect Fail!"));
            Close();
            return false;
        }
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->setProxy(m_proxy);
        m_socket->setReadBufferSize(kSocketBuffer);
        m_socket->connectToHost(host, port);
        if (!m_socket->waitForConnected(int(m_deadline.remainingTime()))) {
            DebugTrace(QStringLiteral("Connect Fail!"));
            Close();
            return false;
        }
    }

    // The request carries the headers the push has always sent and what
    // HTTP/1.1 needs, nothing else (no Accept-Encoding, no Keep-Alive).
    const bool defaultPort = port == (secure ? 443 : 80);
    const QByteArray hostText = (host.contains(QLatin1Char(':')) ? '[' + host.toUtf8() + ']' : host.toUtf8())
                                + (defaultPort ? QByteArray() : ':' + QByteArray::number(port));
    QByteArray head = verb + ' ' + target + " HTTP/1.1\r\n";
    head += "Accept: */*\r\n";
    head += "Accept-Language: zh-cn\r\n";
    const QString cookie = m_cookies.GetCookieHeader();
    if (!cookie.isEmpty())
        head += "Cookie: " + cookie.toLatin1() + "\r\n";   // the bytes as the server set them
    if (verb == "POST")
        head += "Content-Type: "
                + (m_contentType.isEmpty() ? QByteArray("application/x-www-form-urlencoded") : m_contentType.toUtf8())
                + "\r\n";
    if (!Referer.isEmpty())
        head += "Referer: " + Referer.toUtf8() + "\r\n";
    head += "User-Agent: " + m_userAgent.toUtf8() + "\r\n";
    head += "Host: " + hostText + "\r\n";
    if (verb == "POST")
        head += "Content-Length: " + QByteArray::number(bodyLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (m_socket->write(head) != head.size()) {
        DebugTrace(QStringLiteral("SendRequest Fail!"));
        return false;
    }
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(m_deadline.remainingTime()))) {
            DebugTrace(QStringLiteral("SendRequest Fail!"));
            return false;
        }
    }
    return true;
}

qint64 THTTP::WriteData(const QByteArray &body)
{
    if (!m_socket || m_socket->write(body) != body.size())
        return 0;
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(m_deadline.remainingTime()))) {
            DebugTrace(QStringLiteral("WriteData Fail!"));
            return 0;
        }
    }
    return body.size();
}

// Waits until `need` bytes are pending; false when the connection ended or
// the exchange ran out of time first.
bool THTTP::fill(qsizetype need)
{
    while (m_pending.size() < need) {
        if (!m_socket)
            return false;
        if (m_socket->bytesAvailable() > 0) {
            m_pending += m_socket->readAll();
            continue;
        }
        if (m_deadline.hasExpired() || !m_socket->waitForReadyRead(int(m_deadline.remainingTime()))) {
            // Only the server closing ends a reply; a timeout or a reset breaks it.
            if (m_deadline.hasExpired() || m_socket->error() != QAbstractSocket::RemoteHostClosedError)
                m_broken = true;
            m_pending += m_socket->readAll();
            return m_pending.size() >= need;
        }
    }
    return true;
}

bool THTTP::readHead()
{
    qsizetype end = -1;
    while ((end = m_pending.indexOf("\r\n\r\n")) < 0) {
        if (m_headBytes + m_pending.size() > kMaxHeadBytes) {
            m_tooLong = true;
            return false;
        }
        if (!fill(m_pending.size() + 1))
            return false;
    }
    m_headBytes += end + 4;
    if (m_headBytes > kMaxHeadBytes) {
        m_tooLong = true;
        return false;
    }
    const QByteArray head = m_pending.left(end);
    m_pending.remove(0, end + 4);
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    bool ok = false;
    m_status = status.value(1).toInt(&ok);
    if (!status.value(0).startsWith("HTTP/") || !ok) {
        m_status = 0;
        return false;
    }
    m_headers.clear();
    m_location.clear();
    m_bodyLeft = -1;
    m_chunked = false;
    m_chunkLeft = 0;
    m_chunksDone = false;
    // A line that starts with a blank continues the field above it (an old
    // server's folding), so it never reads as a field of its own.
    QList<QByteArray> fields;
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (fields.size() > 1 && (line.startsWith(' ') || line.startsWith('\t')))
            fields.last() += ' ' + line.trimmed();
        else
            fields << line;
    }
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QByteArray &line = fields[i];
        m_headers += QString::fromLatin1(line) + QStringLiteral("\r\n");
        const qsizetype colon = line.indexOf(':');
        if (i == 0 || colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "set-cookie")
            m_cookies.ParseSetCookie(QString::fromLatin1(value));
        else if (name == "location")
            m_location = QString::fromLatin1(value);
        else if (name == "transfer-encoding")
            m_chunked = value.toLower().contains("chunked");
        else if (name == "content-length")
            m_bodyLeft = qMax<qint64>(0, value.toLongLong());
    }
    if (m_status == 204 || m_status == 304)
        m_bodyLeft = 0;
    return true;
}

bool THTTP::Receive()
{
    bool ok = readHead();
    // An interim answer (100 Continue) is followed by the real one.
    while (ok && m_status >= 100 && m_status < 200)
        ok = readHead();
    if (!ok) {
        DebugTrace(QStringLiteral("RecvReponse Fail!"));
        return false;
    }
    // A Location beside any other status (201 Created) names a resource, not
    // a redirect: the answer to the request is this one. 307 and 308 ask for
    // the same method and body again; the GET below would drop the body, and
    // its answer would pass for the answer to the post.
    const bool redirect = m_status >= 300 && m_status < 400 && m_status != 307 && m_status != 308;
    if (FollowRedirects && redirect && !m_location.isEmpty() && m_redirectsLeft > 0) {
        --m_redirectsLeft;
        QString next = m_location;
        if (!next.contains(QLatin1String("://")))
            next = m_baseAddress + (next.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + next;
        Close();
        if (!OpenRequest(next, "GET", 0))
            return false;
        return Receive();
    }
    return true;
}

qint64 THTTP::take(char *out, qint64 maximum)
{
    if (m_pending.isEmpty() && !fill(1))
        return 0;
    const qint64 n = qMin<qint64>(maximum, m_pending.size());
    std::memcpy(out, m_pending.constData(), size_t(n));
    m_pending.remove(0, n);
    return n;
}

// One piece of the body as sent, after any chunk framing; 0 at its end, -1
// when the connection broke off inside it.
qint64 THTTP::readBodyPiece(char *out, qint64 maximum)
{
    if (m_chunked) {
        if (m_chunkLeft == 0) {
            if (m_chunksDone)
                return 0;
            qsizetype eol = -1;
            while ((eol = m_pending.indexOf("\r\n")) < 0) {
                if (m_pending.size() > kMaxChunkLine || !fill(m_pending.size() + 1))
                    return -1;
            }
            bool ok = false;
            const qint64 size = m_pending.left(eol).split(';').value(0).trimmed().toLongLong(&ok, 16);
            m_pending.remove(0, eol + 2);
            if (!ok || size < 0)
                return -1;
            if (size == 0) {
                m_chunksDone = true;
                return 0;
            }
            m_chunkLeft = size;
        }
        const qint64 n = take(out, qMin(maximum, m_chunkLeft));
        if (n <= 0)
            return -1;
        m_chunkLeft -= n;
        if (m_chunkLeft == 0) {
            if (!fill(2))
                return -1;
            m_pending.remove(0, 2);
        }
        return n;
    }
    if (m_bodyLeft == 0)
        return 0;
    const qint64 n = take(out, m_bodyLeft < 0 ? maximum : qMin(maximum, m_bodyLeft));
    if (n <= 0)
        return m_bodyLeft < 0 && !m_broken ? 0 : -1;
    if (m_bodyLeft > 0)
        m_bodyLeft -= n;
    return n;
}

QString THTTP::ReadBody(int mode, quint64 maximum)
{
    QByteArray text;
    char piece[kPiece];
    // A body longer than the maximum is no reply: one announced so is not
    // read at all, one that runs on is read one byte past the maximum.
    m_tooLong = !m_chunked && m_bodyLeft > 0 && quint64(m_bodyLeft) > maximum;
    bool complete = !m_tooLong;
    while (complete && !m_abort && m_socket) {
        const qint64 n = readBodyPiece(piece, qint64(qMin<quint64>(sizeof piece, maximum + 1 - m_bytesRead)));
        if (n <= 0) {
            complete = n == 0;
            break;
        }
        m_bytesRead += quint64(n);
        if (m_bytesRead > maximum) {
            m_tooLong = true;
            complete = false;
            break;
        }
        const QByteArray chunk(piece, qsizetype(n));
        const qsizetype zero = chunk.indexOf('\0');
        text += zero >= 0 ? chunk.left(zero) : chunk;
    }
    m_complete = complete && !m_abort;
    return decode(text, mode, m_headers, &m_charsetMode);
}

QString THTTP::Post(const QString &address, const QByteArray &body, int charsetMode, const QString &contentType)
{
    m_contentType = contentType;
    m_redirectsLeft = kRedirectsPerRequest;   // a long-lived client must not run out of them
    QString reply;
    if (OpenRequest(address, "POST", body.size()) && (body.isEmpty() || WriteData(body) == body.size()) && Receive())
        reply = ReadBody(charsetMode, kMaxReplyBytes);
    if (!m_complete)
        reply.clear();   // a reply cut off is a failed exchange
    Close();
    m_contentType.clear();
    return reply;
}

int THTTP::detectCharset(const QByteArray &body, const QString &headers)
{
    const QString h = headers.toLower();
    QString found;
    const int ct = int(h.indexOf(QLatin1String("\ncontent-type:")));
    if (ct >= 0) {
        const int end = int(h.indexOf(QLatin1Char('\r'), ct + 1));
        const QString line = h.mid(ct, end < 0 ? -1 : end - ct);
        const int cs = int(line.indexOf(QLatin1String("charset=")));
        if (cs >= 0)
            found = line.mid(cs + 8);
    }
    if (found.isEmpty()) {
        const QString b = QString::fromLatin1(body).toLower();
        const int cs = int(b.indexOf(QLatin1String("charset=")));
        if (cs >= 0) {
            const int open = int(b.lastIndexOf(QLatin1Char('<'), cs));
            if (open < 0 || b.mid(open + 1).startsWith(QLatin1String("meta")))
                found = b.mid(cs + 8, 16);
        }
    }
    if (found.startsWith(QLatin1Char('"')) || found.startsWith(QLatin1Char('\'')))
        found.remove(0, 1);
    if (found.startsWith(QLatin1String("gbk")) || found.startsWith(QLatin1String("gb2312"))
        || found.startsWith(QLatin1String("gb18030")))
        return AsReceived;
    if (found.startsWith(QLatin1String("utf-8")))
        return Utf8;
    if (found.startsWith(QLatin1String("big5")))
        return Big5;
    return 0;
}

QString THTTP::Big5ToGbk(const QByteArray &big5)
{
    QTextCodec *codec = QTextCodec::codecForName("Big5");
    return codec ? codec->toUnicode(big5) : vm::fromGbk(big5);
}

QString THTTP::decode(const QByteArray &body, int mode, const QString &headers, int *used)
{
    if (mode == Detect)
        mode = detectCharset(body, headers);
    if (used)
        *used = mode;
    switch (mode) {
    case Utf8: return QString::fromUtf8(body);
    case Big5: return Big5ToGbk(body);
    default: return vm::fromGbk(body);   // as received: the site's code page
    }
}

} // namespace sorting
