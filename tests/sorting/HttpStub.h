#pragma once
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace sorttest {

struct HttpExchange {
    QByteArray method, path;
    QHash<QByteArray, QByteArray> headers;   // names lower case
    QByteArray body;
    QList<QByteArray> headerNames;           // as sent, in order
};

// A small HTTP server on 127.0.0.1 for the push tests, on a thread of its own
// so that a client may block on it: `answer` gives the raw response for each
// request (status line, headers and body); an empty answer closes the
// connection without a word once the request was read. Requests are recorded.
class HttpStub {
public:
    using Answer = std::function<QByteArray(const HttpExchange &)>;
    // The answer may be replaced while the server runs.
    class LockedAnswer {
    public:
        LockedAnswer &operator=(Answer a);
        QByteArray operator()(const HttpExchange &e) const;

    private:
        mutable QMutex m_lock;
        Answer m_answer;
    };

    explicit HttpStub(const QHostAddress &at = QHostAddress(QHostAddress::LocalHost));
    ~HttpStub();
    quint16 port() const { return m_port; }
    QString url(const QString &path) const;
    void close();
    QList<HttpExchange> requests() const;
    LockedAnswer answer;

    static QByteArray response(int status, const QByteArray &body, const QByteArray &extraHeaders = {});

private:
    void onReadyRead(QTcpSocket *s);
    QThread m_thread;
    QObject m_context;                 // lives on m_thread
    QTcpServer *m_server = nullptr;    // owned by m_context
    quint16 m_port = 0;
    QString m_host;                    // as written in an address
    QHash<QTcpSocket *, QByteArray> m_buffers;
    mutable QMutex m_lock;
    QList<HttpExchange> m_requests;
};

} // namespace sorttest
