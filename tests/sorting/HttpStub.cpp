/*
 * A small HTTP/1.1 test server that runs on its own QThread, plus a helper that makes a
 * self-signed certificate with the openssl tool. The constructor moves a context object to that
 * thread and, blocking, creates a QTcpServer or QSslServer there on a port the system picks. Each
 * accepted socket feeds onReadyRead, which buffers bytes per socket until the headers and the
 * Content-Length body have arrived. It then records the exchange under a mutex and asks the
 * replaceable answer for a StubReply, which send writes, drops, resets or streams without end.
 * Sockets are handled on the stub's thread, while the request list and the answer, which other
 * threads may touch, each sit behind their own mutex.
 */
#include "HttpStub.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace sorttest {

HttpStub::LockedAnswer &HttpStub::LockedAnswer::operator=(Answer a)
{
    // The lock lets a test thread swap the answer while the stub thread may be calling it.
    QMutexLocker lock(&m_lock);
    m_answer = std::move(a);
    return *this;
}

StubReply HttpStub::LockedAnswer::operator()(const HttpExchange &e) const
{
    // The function is copied under the lock and called outside it, so a slow answer never holds
    // the lock.
    Answer a;
    {
        QMutexLocker lock(&m_lock);
        a = m_answer;
    }
    // An unset answer gives a reply with no bytes, which send treats as a dropped connection.
    return a ? a(e) : StubReply();
}

TestCertificate makeTestCertificate(const QString &folder, const QString &name, int days)
{
    TestCertificate out;
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        out.error = QStringLiteral("no openssl tool on the path (scripts/install-deps.sh installs it)");
        return out;
    }
    const QString certPath = folder + QStringLiteral("/cert.pem");
    const QString keyPath = folder + QStringLiteral("/key.pem");
    const QString requestPath = folder + QStringLiteral("/cert.csr");
    // A request first, then a certificate signed with its own key: only this
    // second step takes a validity that has already ended.
    const QList<QStringList> steps{
        {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-subj"), QStringLiteral("/CN=") + name.section(u':', 1), QStringLiteral("-addext"),
         QStringLiteral("subjectAltName=") + name, QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"),
         requestPath},
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), requestPath, QStringLiteral("-signkey"),
         keyPath, QStringLiteral("-days"), QString::number(days), QStringLiteral("-copy_extensions"),
         QStringLiteral("copy"), QStringLiteral("-out"), certPath}};
    for (const QStringList &step : steps) {
        QProcess p;
        p.start(openssl, step);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            out.error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
            return out;
        }
    }
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("openssl wrote no certificate");
        return out;
    }
    out.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    // Either PEM failing to parse leaves a null object, so both are checked before use.
    if (out.certificate.isNull() || key.isNull()) {
        out.error = QStringLiteral("the certificate openssl made cannot be read");
        return out;
    }
    out.server = QSslConfiguration::defaultConfiguration();
    out.server.setLocalCertificate(out.certificate);
    out.server.setPrivateKey(key);
    // The server does not ask clients for a certificate.
    out.server.setPeerVerifyMode(QSslSocket::VerifyNone);
    return out;
}

// IPv6 addresses are bracketed, so ::1 becomes "[::1]" and url can append ":port" after it.
HttpStub::HttpStub(const QHostAddress &at, std::optional<QSslConfiguration> tls)
    : m_host(at.protocol() == QAbstractSocket::IPv6Protocol ? '[' + at.toString() + ']' : at.toString())
    , m_tls(tls.has_value())
{
    answer = [](const HttpExchange &) { return response(200, "ok"); };
    m_context.moveToThread(&m_thread);
    m_thread.start();
    // Blocking until the lambda has run means the server is listening and m_port is set before the
    // constructor returns.
    QMetaObject::invokeMethod(
        &m_context,
        [this, at, tls] {
            if (tls) {
                auto *server = new QSslServer(&m_context);
                server->setSslConfiguration(*tls);
                m_server = server;
            } else {
                m_server = new QTcpServer(&m_context);
            }
            // Port 0 lets the system choose a free port, which is read back just below.
            m_server->listen(at, 0);
            m_port = m_server->serverPort();
            // A TLS connection is pending only once its handshake is done.
            QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, &m_context, [this] {
                while (QTcpSocket *s = m_server->nextPendingConnection()) {
                    QObject::connect(s, &QTcpSocket::readyRead, &m_context, [this, s] { onReadyRead(s); });
                    // The socket frees itself on disconnect, and the destroyed handler then
                    // removes its buffer so m_buffers keeps no dangling key.
                    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                    QObject::connect(s, &QObject::destroyed, &m_context, [this, s] { m_buffers.remove(s); });
                }
            });
        },
        Qt::BlockingQueuedConnection);
}

HttpStub::~HttpStub()
{
    // The server is deleted on its own thread while that thread still runs, before the thread is
    // stopped.
    QMetaObject::invokeMethod(
        &m_context, [this] { delete m_server; m_server = nullptr; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void HttpStub::close()
{
    // Only stops listening. Already accepted connections keep being served.
    QMetaObject::invokeMethod(&m_context, [this] { m_server->close(); }, Qt::BlockingQueuedConnection);
}

QString HttpStub::url(const QString &path) const
{
    return QStringLiteral("%1://%2:%3%4")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), m_host)
        .arg(port())
        .arg(path);
}

QList<HttpExchange> HttpStub::requests() const
{
    QMutexLocker lock(&m_lock);
    return m_requests;
}

QByteArray HttpStub::response(int status, const QByteArray &body, const QByteArray &extraHeaders)
{
    // Each entry in extraHeaders must end in \r\n. For example, response(404, "no") gives
    // "HTTP/1.1 404 X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nno".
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
    // Splitting on '\n' and trimming strips the '\r' from each line.
    const QList<QByteArray> lines = buf.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    ex.method = first.value(0);
    ex.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines with no colon, or a colon at the very start, have no header name and are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        ex.headerNames << name;
        ex.headers.insert(name.toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing or unparsable Content-Length reads as 0, meaning no body.
    const qsizetype length = ex.headers.value("content-length").toLongLong();
    // With headEnd 50 and length 10, at least 64 bytes must be buffered before the request counts
    // as complete.
    if (buf.size() < headEnd + 4 + length)
        return;
    ex.body = buf.mid(headEnd + 4, length);
    const auto *ssl = qobject_cast<QSslSocket *>(s);
    ex.encrypted = ssl && ssl->isEncrypted();
    buf.clear();
    {
        QMutexLocker lock(&m_lock);
        m_requests.append(ex);
    }
    // The answer runs on the stub thread, after the request is recorded and outside m_lock.
    const StubReply reply = answer(ex);
    if (reply.delayMs <= 0) {
        send(s, reply);
        return;
    }
    // The socket may be deleted during the delay if the client leaves, and the guard then drops
    // the reply.
    const QPointer<QTcpSocket> guarded(s);
    QTimer::singleShot(reply.delayMs, &m_context, [this, guarded, reply] {
        if (guarded)
            send(guarded, reply);
    });
}

void HttpStub::send(QTcpSocket *s, const StubReply &reply)
{
    if (reply.bytes.isEmpty()) {
        s->abort();   // a dropped connection: no status line, no body
        return;
    }
    s->write(reply.bytes);
    if (reply.reset) {
        s->flush();
        // A zero linger timeout makes the close send a reset instead of an orderly shutdown. The
        // earlier flush hands the bytes to the kernel first.
        const linger abortive{1, 0};
        ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        s->abort();
        return;
    }
    if (reply.endless.isEmpty()) {
        s->flush();
        // The socket closes only after its pending writes have gone out.
        s->disconnectFromHost();
        return;
    }
    // Only a little ahead of the client, so the stub's own memory stays small.
    const QByteArray more = reply.endless;
    QObject::connect(s, &QTcpSocket::bytesWritten, s, [s, more] {
        // Keeps at most about four chunks plus 64 KiB queued. A 1000-byte chunk, for example, is
        // refilled while fewer than 69536 bytes wait.
        while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * more.size() + 65536)
            s->write(more);
    });
    // This first write starts the bytesWritten signals that keep the stream going.
    s->write(more);
}

} // namespace sorttest
