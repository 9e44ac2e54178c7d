#pragma once
#include "CookieMgr.h"
#include "HttpAnswerReader.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QDeadlineTimer>
#include <QNetworkProxy>

#include <memory>

class QTcpSocket;

namespace sorting {

// The push's small HTTP client: it keeps its own cookies, follows redirects
// itself (at most 8 for one request, never from a secure connection to a plain
// one: that answer is the last), chooses a secure connection by port
// number (443 and 8009) or by an https address, and decodes the reply by a chosen character set.
//
// It speaks HTTP/1.1 over a socket of its own, one connection per request
// (keep-alive off), and sends each request exactly once with only the headers
// below: a dropped connection is a failed exchange, never resent. It waits on
// the socket with blocking calls, so it belongs on a worker thread: create,
// use and destroy it on that thread.
class THTTP {
public:
    static constexpr const char *kDefaultUserAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    enum Charset { AsReceived = 1, Utf8 = 2, Big5 = 3, Detect = 4 };

    // `proxy` is "host:port"; empty texts take the defaults.
    THTTP(const QString &proxy = {}, const QString &proxyUser = {}, const QString &proxyPassword = {},
          const QString &userAgent = {});
    ~THTTP();
    THTTP(const THTTP &) = delete;
    THTTP &operator=(const THTTP &) = delete;

    // POST of `body`; the reply text decoded by `charsetMode`, empty on any failure.
    QString Post(const QString &address, const QByteArray &body, int charsetMode, const QString &contentType);

    // HTTP status of the last response, 0 when none came.
    int lastStatus() const { return m_status; }
    // HTTP status of the answer to the last Post itself, before any redirect
    // was followed; 0 when none came. Only this answer says whether the
    // service took the body: the page a redirect leads to never saw it.
    int postStatus() const { return m_postStatus; }
    // The last request found no secure connection: the peer's certificate was
    // refused or the TLS handshake failed.
    bool secureFailed() const { return m_secureFailed; }
    // The last reply ran to its end: its whole body (by length, chunks or the
    // server closing) came before the connection broke or the time ran out.
    bool completed() const { return m_complete; }
    // The last reply went past the bounds below (and so did not complete).
    bool tooLong() const { return m_tooLong; }
    const QString &responseHeaders() const { return m_headers; }
    const QString &location() const { return m_location; }
    int charsetMode() const { return m_charsetMode; }
    int redirectsLeft() const { return m_redirectsLeft; }
    TCookieMgr &cookies() { return m_cookies; }

    QString Referer;
    bool FollowRedirects = true;
    int RequestTimeoutMs = 30000;    // one exchange, connection to last byte

    // What one reply may hold. The face service answers a few hundred bytes
    // of JSON; a reply past these bounds is a failed exchange, so that a
    // broken or hostile server cannot fill the kiosk's memory.
    static constexpr quint64 kMaxReplyBytes = 1024 * 1024;
    static constexpr qsizetype kMaxHeadBytes = 32 * 1024;   // all header lines of one answer, interim ones included
    static constexpr int kRedirectsPerRequest = 8;

    // The address as requested: https when written so or by port number.
    static QUrl requestUrl(const QString &address, bool *secure = nullptr);
    // The reply text decoded; mode 4 chooses by headers and body (the mode used
    // is returned through `used`).
    static QString decode(const QByteArray &body, int mode, const QString &headers, int *used = nullptr);
    static int detectCharset(const QByteArray &body, const QString &headers);
    static QString Big5ToGbk(const QByteArray &big5);

private:
    bool OpenRequest(const QString &address, const QByteArray &verb, qint64 bodyLength);
    qint64 WriteData(const QByteArray &body);
    bool Receive();
    QString ReadBody(int mode);
    void Close();
    void DebugTrace(const QString &message) const;

    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<vm::HttpAnswerReader> m_reader;   // of the answer on m_socket
    QNetworkProxy m_proxy{QNetworkProxy::DefaultProxy};
    QDeadlineTimer m_deadline;
    bool m_abort = false;
    bool m_complete = false;
    bool m_tooLong = false;
    bool m_secureFailed = false;
    QString m_baseAddress;
    QString m_contentType;
    QString m_headers;
    QString m_location;
    int m_charsetMode = 0;
    int m_redirectsLeft = kRedirectsPerRequest;
    int m_status = 0;
    int m_postStatus = 0;
    QString m_userAgent;
    TCookieMgr m_cookies;
};

} // namespace sorting
