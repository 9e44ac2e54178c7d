/*
 * Carries out one blocking THTTP exchange. Post opens a fresh socket in OpenRequest, writes the
 * head and the body, then reads the answer head through HttpAnswerReader in Receive, which calls
 * itself again with a new GET for each redirect. ReadBody then decodes the body. Each step resets
 * or fills the per-request members (status, headers, location, flags) that the public accessors
 * report afterwards. Post always ends with Close, so no connection outlives one call.
 */
#include "WinHttpClass.h"

#include "Gbk.h"
#include "HostLookup.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTextCodec>

#include <QLoggingCategory>


namespace sorting {
namespace {
// The traces are for a developer at the kiosk (QT_LOGGING_RULES="vmq.sort.http.debug=true"):
// off by default, since a service that is down would otherwise write one
// line per post.
Q_LOGGING_CATEGORY(lcHttp, "vmq.sort.http", QtInfoMsg)

constexpr int kMaxHost = 256;
constexpr int kMaxPath = 2048;
} // namespace

THTTP::THTTP(const QString &proxy, const QString &proxyUser, const QString &proxyPassword, const QString &userAgent)
    : m_userAgent(userAgent.isEmpty() ? QString::fromLatin1(kDefaultUserAgent) : userAgent)
{
    if (!proxy.isEmpty()) {
        // The last colon splits the host from the port, e.g. "proxy:8080" gives host proxy and
        // port 8080; with no colon, or a colon in first place, the whole text is the host and the
        // port is 80.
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
    // An address written with https asks for TLS whatever its port: the
    // identity numbers and photos must never go out in clear text because the
    // service listens on a port of its own.
    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const int port = url.port(https ? 443 : 80);
    const bool s = https || port == 443 || port == 8009;
    url.setScheme(s ? QStringLiteral("https") : QStringLiteral("http"));
    url.setPort(port);
    if (secure)
        *secure = s;
    return url;
}

void THTTP::DebugTrace(const QString &message) const
{
    // No socket, or a socket that reported no error, gives UnknownSocketError, and the message is
    // traced without a code.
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
        // The reader is reset before the socket because it holds a reference to *m_socket.
        m_socket->abort();
        m_reader.reset();
        m_socket.reset();
    }
}

bool THTTP::OpenRequest(const QString &address, const QByteArray &verb, qint64 bodyLength)
{
    // Every per-request result is cleared first, so after a failed open the accessors report
    // nothing from the previous request.
    m_headers.clear();
    m_location.clear();
    m_charsetMode = 0;
    m_status = 0;
    m_abort = false;
    m_complete = false;
    m_tooLong = false;
    m_secureFailed = false;
    Close();
    bool secure = false;
    const QUrl url = requestUrl(address, &secure);
    const QString host = url.host();
    // The host and path limits (256 and 2048 characters) reject the address before any connection
    // is made.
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

    // One deadline covers connect, send and the whole reply; every later wait uses the time it has
    // left.
    m_deadline = QDeadlineTimer(RequestTimeoutMs);
    const quint16 port = quint16(url.port());
    if (secure)
        m_socket = std::make_unique<QSslSocket>();
    else
        m_socket = std::make_unique<QTcpSocket>();
    m_socket->setProxy(m_proxy);
    // The socket's read buffer is limited to the reader's read-ahead, so Qt cannot queue more than
    // that from the peer.
    m_socket->setReadBufferSize(vm::HttpAnswerReader::kReadAhead);
    QString why;
    if (!vm::connectWithin(*m_socket, host, port, m_deadline, &why)) {
        const QAbstractSocket::SocketError error = m_socket->error();
        // secureFailed is set only for TLS errors, so a refused or unreachable host is not
        // reported as a certificate or handshake failure.
        m_secureFailed = secure
                         && (error == QAbstractSocket::SslHandshakeFailedError
                             || error == QAbstractSocket::SslInternalError
                             || error == QAbstractSocket::SslInvalidUserDataError);
        DebugTrace(QStringLiteral("Connect Fail! ") + why);
        Close();
        return false;
    }

    // The request carries the headers the push has always sent and what
    // HTTP/1.1 needs, nothing else (no Accept-Encoding, no Keep-Alive).
    const bool defaultPort = port == (secure ? 443 : 80);
    // An IPv6 host (it contains a colon) is put in brackets, and the port goes into Host only when
    // it differs from the scheme's default, e.g. host svc on 8009 over TLS gives "svc:8009".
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
    // Content-Length is sent only with POST; the GET that follows a redirect carries no body.
    if (verb == "POST")
        head += "Content-Length: " + QByteArray::number(bodyLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (m_socket->write(head) != head.size()) {
        DebugTrace(QStringLiteral("SendRequest Fail!"));
        return false;
    }
    // The head must leave the socket before the body is written or the answer awaited; each wait
    // gets the deadline's remaining time, so a stalled peer fails the request.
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
    // Returns 0 on any failure, and Post compares the result with the body size.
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

bool THTTP::Receive()
{
    // Each answer gets a new reader, so every redirect hop is read under the same limits on head
    // and body size.
    m_reader = std::make_unique<vm::HttpAnswerReader>(*m_socket, kMaxHeadBytes, qint64(kMaxReplyBytes), m_deadline);
    vm::HttpHead head;
    try {
        head = m_reader->readHead();
    } catch (const vm::HttpReadError &e) {
        // The reader may have parsed a status line before the error, and that status is kept for
        // lastStatus.
        m_status = m_reader->status();
        m_tooLong = e.fault == vm::HttpReadFault::TooLarge;
        DebugTrace(QStringLiteral("RecvReponse Fail! ") + e.why);
        return false;
    }
    m_status = head.status;
    // Only the first answer of a Post sets m_postStatus, because Post sets it to zero and redirect
    // hops find it nonzero.
    if (m_postStatus == 0)
        m_postStatus = head.status;
    for (const QByteArray &line : head.lines)
        m_headers += QString::fromLatin1(line) + QStringLiteral("\r\n");
    for (const auto &[name, value] : head.fields) {
        if (name == "set-cookie")
            m_cookies.ParseSetCookie(QString::fromLatin1(value));
        else if (name == "location")
            m_location = QString::fromLatin1(value);
    }
    // A Location beside any other status (201 Created) names a resource, not
    // a redirect: the answer to the request is this one. 307 and 308 ask for
    // the same method and body again; the GET below would drop the body, and
    // its answer would pass for the answer to the post.
    const bool redirect = m_status >= 300 && m_status < 400 && m_status != 307 && m_status != 308;
    // m_redirectsLeft limits the recursion below: each hop uses one, so at most 8 GETs follow one
    // Post.
    if (FollowRedirects && redirect && !m_location.isEmpty() && m_redirectsLeft > 0) {
        QString next = m_location;
        if (!next.contains(QLatin1String("://")))
            next = m_baseAddress + (next.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + next;
        // An exchange begun over TLS never goes on in clear text: the cookies
        // its service set would go with it.
        bool nextSecure = false;
        requestUrl(next, &nextSecure);
        // The redirect answer itself becomes the final one here, and its status and Location can
        // be read through the accessors.
        if (qobject_cast<QSslSocket *>(m_socket.get()) && !nextSecure)
            return true;
        --m_redirectsLeft;
        Close();
        if (!OpenRequest(next, "GET", 0))
            return false;
        return Receive();
    }
    return true;
}

QString THTTP::ReadBody(int mode)
{
    QByteArray body;
    bool complete = false;
    try {
        body = m_reader->readBody();
        complete = true;
    } catch (const vm::HttpReadError &e) {
        m_tooLong = e.fault == vm::HttpReadFault::TooLarge;
        DebugTrace(QStringLiteral("ReadData Fail! ") + e.why);
    }
    const qsizetype zero = body.indexOf('\0');   // the text ends at a zero byte
    if (zero >= 0)
        body.truncate(zero);
    // A reply counts as complete only if the whole body was read and the client is not being torn
    // down; otherwise Post discards the text.
    m_complete = complete && !m_abort;
    return decode(body, mode, m_headers, &m_charsetMode);
}

QString THTTP::Post(const QString &address, const QByteArray &body, int charsetMode, const QString &contentType)
{
    m_contentType = contentType;
    m_redirectsLeft = kRedirectsPerRequest;   // a long-lived client must not run out of them
    m_postStatus = 0;
    QString reply;
    // The chain stops at the first step that fails; an empty body skips the write.
    if (OpenRequest(address, "POST", body.size()) && (body.isEmpty() || WriteData(body) == body.size()) && Receive())
        reply = ReadBody(charsetMode);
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
    // Only a field at the start of a line matches the lowered "\ncontent-type:", e.g.
    // "Content-Type: text/html; charset=UTF-8" yields "utf-8" and so Utf8.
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
        // A charset= in the body counts only if no tag opens before it or the nearest tag before
        // it is a meta tag; the 16 characters taken are enough for the prefix tests below.
        if (cs >= 0) {
            const int open = int(b.lastIndexOf(QLatin1Char('<'), cs));
            if (open < 0 || b.mid(open + 1).startsWith(QLatin1String("meta")))
                found = b.mid(cs + 8, 16);
        }
    }
    // One opening quote is dropped, as in charset="gbk"; the tests use startsWith, so closing
    // quotes or more text after the name do not matter.
    if (found.startsWith(QLatin1Char('"')) || found.startsWith(QLatin1Char('\'')))
        found.remove(0, 1);
    // The GB family maps to AsReceived; a text that matches nothing returns 0, which decode treats
    // the same as AsReceived.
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
    // When Qt has no Big5 codec, the bytes fall back to the GBK decoding.
    QTextCodec *codec = QTextCodec::codecForName("Big5");
    return codec ? codec->toUnicode(big5) : vm::fromGbk(big5);
}

QString THTTP::decode(const QByteArray &body, int mode, const QString &headers, int *used)
{
    // The mode actually used, never Detect itself, is what charsetMode() reports after a Post.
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
