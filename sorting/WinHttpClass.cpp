#include "WinHttpClass.h"

#include "Gbk.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextCodec>
#include <QTimer>

#include <QtDebug>

namespace sorting {

THTTP::THTTP(const QString &proxy, const QString &proxyUser, const QString &proxyPassword, const QString &userAgent)
    : m_nam(std::make_unique<QNetworkAccessManager>())
    , m_userAgent(userAgent.isEmpty() ? QString::fromLatin1(kDefaultUserAgent) : userAgent)
{
    // Cookies and redirects are the client's own business.
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (!proxy.isEmpty()) {
        const int colon = int(proxy.lastIndexOf(QLatin1Char(':')));
        const QString host = colon > 0 ? proxy.left(colon) : proxy;
        const quint16 port = colon > 0 ? proxy.mid(colon + 1).toUShort() : 80;
        m_nam->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, port, proxyUser, proxyPassword));
    }
}

THTTP::~THTTP() { Close(); }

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
    const int code = m_reply ? int(m_reply->error()) : 0;
    if (code != 0)
        qWarning().noquote() << message + QStringLiteral(" error:%1").arg(code);
    else
        qWarning().noquote() << message;
}

void THTTP::Close()
{
    if (m_reply) {
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

bool THTTP::OpenRequest(const QString &address, const QByteArray &verb, const QByteArray &body)
{
    m_headers.clear();
    m_location.clear();
    m_bytesRead = 0;
    m_charsetMode = 0;
    m_status = 0;
    Close();
    bool secure = false;
    const QUrl url = requestUrl(address, &secure);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (FollowRedirects) {
        const int slash = int(address.indexOf(QLatin1Char('/'), 8));
        m_baseAddress = slash >= 0 ? address.left(slash) : address;
    }
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setTransferTimeout(RequestTimeoutMs);
    req.setRawHeader("User-Agent", m_userAgent.toUtf8());
    req.setRawHeader("Accept", "*/*");
    req.setRawHeader("Accept-Language", "zh-cn");
    req.setRawHeader("Connection", "close");
    if (!Referer.isEmpty())
        req.setRawHeader("Referer", Referer.toUtf8());
    const QString cookie = m_cookies.GetCookieHeader();
    if (!cookie.isEmpty())
        req.setRawHeader("Cookie", cookie.toUtf8());
    if (verb == "POST") {
        req.setRawHeader("Content-Type", m_contentType.isEmpty() ? QByteArray("application/x-www-form-urlencoded")
                                                                 : m_contentType.toUtf8());
        m_reply = m_nam->sendCustomRequest(req, verb, body);
    } else {
        m_reply = m_nam->sendCustomRequest(req, verb);
    }
    return m_reply != nullptr;
}

bool THTTP::Receive()
{
    QEventLoop loop;
    QObject::connect(m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!m_reply->isFinished())
        loop.exec();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        DebugTrace(QStringLiteral("RecvReponse Fail!"));
        return false;
    }
    m_status = status.toInt();
    m_headers = QStringLiteral("HTTP/1.1 %1 %2\r\n")
                    .arg(m_status)
                    .arg(QString::fromLatin1(m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()));
    for (const auto &h : m_reply->rawHeaderPairs()) {
        const QString name = QString::fromLatin1(h.first);
        // Qt joins repeated Set-Cookie headers with line breaks.
        for (const QByteArray &value : h.second.split('\n')) {
            m_headers += name + QStringLiteral(": ") + QString::fromLatin1(value) + QStringLiteral("\r\n");
            if (name.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0)
                m_cookies.ParseSetCookie(QString::fromLatin1(value));
        }
    }
    m_location = QString::fromLatin1(m_reply->rawHeader("Location"));
    if (FollowRedirects && !m_location.isEmpty() && m_redirectsLeft > 0) {
        --m_redirectsLeft;
        QString next = m_location;
        if (!next.contains(QLatin1String("://")))
            next = m_baseAddress + (next.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + next;
        if (!OpenRequest(next, "GET", {}))
            return false;
        return Receive();
    }
    return true;
}

QString THTTP::ReadBody(int mode, quint64 maximum)
{
    QByteArray text;
    char piece[4096];
    while (m_bytesRead < maximum && m_reply) {
        const qint64 n = m_reply->read(piece, sizeof piece);
        if (n <= 0)
            break;
        const quint64 take = qMin<quint64>(quint64(n), maximum - m_bytesRead);
        m_bytesRead += take;
        const QByteArray chunk(piece, qsizetype(take));
        const qsizetype zero = chunk.indexOf('\0');
        text += zero >= 0 ? chunk.left(zero) : chunk;
    }
    return decode(text, mode, m_headers, &m_charsetMode);
}

QString THTTP::Post(const QString &address, const QByteArray &body, int charsetMode, const QString &contentType)
{
    m_contentType = contentType;
    QString reply;
    if (OpenRequest(address, "POST", body) && Receive())
        reply = ReadBody(charsetMode, ~quint64(0));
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
