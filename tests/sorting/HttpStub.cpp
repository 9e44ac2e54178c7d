#include "HttpStub.h"

namespace sorttest {

HttpStub::HttpStub()
{
    answer = [](const HttpExchange &) { return response(200, "ok"); };
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QObject::destroyed, this, [this, s] { m_buffers.remove(s); });
        }
    });
}

QString HttpStub::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

QList<HttpExchange> HttpStub::requests() const
{
    QMutexLocker lock(&m_lock);
    return m_requests;
}

QByteArray HttpStub::response(int status, const QByteArray &body, const QByteArray &extraHeaders)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void HttpStub::onReadyRead(QTcpSocket *s)
{
    QByteArray &buf = m_buffers[s];
    buf += s->readAll();
    const qsizetype headEnd = buf.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    HttpExchange ex;
    const QList<QByteArray> lines = buf.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    ex.method = first.value(0);
    ex.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            ex.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = ex.headers.value("content-length").toLongLong();
    if (buf.size() < headEnd + 4 + length)
        return;
    ex.body = buf.mid(headEnd + 4, length);
    buf.clear();
    {
        QMutexLocker lock(&m_lock);
        m_requests.append(ex);
    }
    s->write(answer(ex));
    s->flush();
    s->disconnectFromHost();
}

} // namespace sorttest
