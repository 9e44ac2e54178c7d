#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace sorttest {

struct HttpExchange {
    QByteArray method, path;
    QHash<QByteArray, QByteArray> headers;   // names lower case
    QByteArray body;
};

// A small HTTP server on 127.0.0.1 for the push tests: `answer` gives the raw
// response for each request (status line, headers and body). It runs on the
// thread that created it; requests are recorded under a lock.
class HttpStub : public QObject {
public:
    using Answer = std::function<QByteArray(const HttpExchange &)>;
    HttpStub();
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const;
    void close() { m_server.close(); }
    QList<HttpExchange> requests() const;
    Answer answer;

    static QByteArray response(int status, const QByteArray &body, const QByteArray &extraHeaders = {});

private:
    void onReadyRead(QTcpSocket *s);
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    mutable QMutex m_lock;
    QList<HttpExchange> m_requests;
};

} // namespace sorttest
