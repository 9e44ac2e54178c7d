#pragma once
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSslConfiguration>
#include <QThread>

#include <optional>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace sorttest {

struct HttpExchange {
    QByteArray method, path;
    QHash<QByteArray, QByteArray> headers;   // names lower case
    QByteArray body;
    QList<QByteArray> headerNames;           // as sent, in order
    bool encrypted = false;                  // came over TLS
};

// A certificate and key made by the openssl tool in `folder` for the subject
// alternative name `name`, valid for `days` from now (fewer than none: it has
// expired), or `error` when it cannot be made.
struct TestCertificate {
    QSslConfiguration server;   // presents the certificate
    QSslCertificate certificate;
    QString error;
};
TestCertificate makeTestCertificate(const QString &folder, const QString &name = QStringLiteral("IP:127.0.0.1"),
                                    int days = 2);

// What the stub sends for one request: `bytes` (status line, headers, body),
// after `delayMs`; then `endless` again and again until the client leaves.
// No bytes at all: the connection is closed without a word. `reset`: the
// connection is reset after the bytes instead of closed in order.
struct StubReply {
    StubReply(QByteArray raw = {}) : bytes(std::move(raw)) {}
    QByteArray bytes;
    int delayMs = 0;
    QByteArray endless;
    bool reset = false;
};

// A small HTTP server on 127.0.0.1 for the push tests, on a thread of its own
// so that a client may block on it: `answer` gives the response for each
// request. Requests are recorded. With `tls` it speaks HTTPS only: a client
// that does not finish the handshake is never read.
class HttpStub {
public:
    using Answer = std::function<StubReply(const HttpExchange &)>;
    // The answer may be replaced while the server runs.
    class LockedAnswer {
    public:
        LockedAnswer &operator=(Answer a);
        StubReply operator()(const HttpExchange &e) const;

    private:
        mutable QMutex m_lock;
        Answer m_answer;
    };

    explicit HttpStub(const QHostAddress &at = QHostAddress(QHostAddress::LocalHost),
                      std::optional<QSslConfiguration> tls = std::nullopt);
    ~HttpStub();
    quint16 port() const { return m_port; }
    QString url(const QString &path) const;
    void close();
    QList<HttpExchange> requests() const;
    LockedAnswer answer;

    static QByteArray response(int status, const QByteArray &body, const QByteArray &extraHeaders = {});

private:
    void onReadyRead(QTcpSocket *s);
    void send(QTcpSocket *s, const StubReply &reply);
    QThread m_thread;
    QObject m_context;                 // lives on m_thread
    QTcpServer *m_server = nullptr;    // owned by m_context
    quint16 m_port = 0;
    QString m_host;                    // as written in an address
    bool m_tls = false;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    mutable QMutex m_lock;
    QList<HttpExchange> m_requests;
};

} // namespace sorttest
