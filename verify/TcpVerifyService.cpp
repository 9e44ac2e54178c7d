#include "TcpVerifyService.h"

#include "ErrorText.h"

#include "Gbk.h"

#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>

namespace verify {

namespace {
// The socket keeps at most this much unread; the rest waits in the system.
constexpr qint64 kReadBufferBytes = 64 * 1024;
constexpr qint64 kAcceptErrorLogMs = 60000;
const QString kZero = QStringLiteral("0");

qint32 announcedLength(const QByteArray &header)
{
    char word[4] = {0, 0, 0, 0};
    for (int i = 4; i < 8 && i < header.size(); ++i)
        word[i - 4] = header.at(i);
    return qFromBigEndian<qint32>(word);
}

// Blanks and control characters around the number are not part of it.
QByteArray trimmed(const QByteArray &bytes)
{
    qsizetype from = 0, to = bytes.size();
    while (from < to && quint8(bytes.at(from)) <= 0x20)
        ++from;
    while (to > from && quint8(bytes.at(to - 1)) <= 0x20)
        --to;
    return bytes.mid(from, to - from);
}

bool hasControlCharacter(const QByteArray &bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x20 || quint8(c) == 0x7F; });
}
} // namespace

// The request state of one client connection; a child of its socket.
class TcpVerifyConnection : public QObject {
public:
    TcpVerifyConnection(QTcpSocket *socket, TcpVerifyService &service)
        : QObject(socket)
        , m_socket(*socket)
        , m_service(service)
        , m_lastActive(service.now())
    {
        m_service.m_connections.append(this);
        m_quiet.setSingleShot(true);
        m_idle.setSingleShot(true);
        m_socket.setReadBufferSize(kReadBufferBytes);
        connect(&m_quiet, &QTimer::timeout, this, [this] { stalled(); });
        connect(&m_idle, &QTimer::timeout, this, [this] { drop(); });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        // Faults of a client connection are the client's matter.
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {});
        connect(&m_socket, &QTcpSocket::disconnected, &m_socket, &QObject::deleteLater);
        m_idle.start(m_service.m_limits.idleMs);
    }
    ~TcpVerifyConnection() override { m_service.m_connections.removeOne(this); }

    qint64 lastActive() const { return m_lastActive; }

    // Makes way at once: nothing of this connection is waited for.
    void drop()
    {
        m_quiet.stop();
        m_idle.stop();
        m_socket.abort();
        m_socket.deleteLater();
    }

private:
    void read()
    {
        if (m_closing) {
            m_socket.readAll();
            return;
        }
        m_quiet.stop();
        m_lastActive = m_service.now();
        m_idle.start(m_service.m_limits.idleMs);
        const QByteArray in = m_socket.readAll();
        qsizetype pos = 0;
        while (pos < in.size() && !m_closing) {
            if (m_pending.size() < TcpVerifyService::kHeaderBytes) {
                const qsizetype n =
                    std::min<qsizetype>(TcpVerifyService::kHeaderBytes - m_pending.size(), in.size() - pos);
                m_pending.append(in.constData() + pos, n);
                pos += n;
                if (m_pending.size() < TcpVerifyService::kHeaderBytes)
                    break;
            }
            const qint32 length = announcedLength(m_pending);
            if (length < 1 || length > TcpVerifyService::kMaxNumberBytes) {
                m_pending.clear();
                m_service.answer(m_socket, TcpVerifyService::kHeaderBytes, length, {});
                // What such a client sends next cannot be put in step again.
                if (length > TcpVerifyService::kMaxNumberBytes)
                    close();
                continue;
            }
            const qsizetype want = TcpVerifyService::kHeaderBytes + length - m_pending.size();
            const qsizetype n = std::min<qsizetype>(want, in.size() - pos);
            m_pending.append(in.constData() + pos, n);
            pos += n;
            if (n < want)
                break;
            const QByteArray number = m_pending.mid(TcpVerifyService::kHeaderBytes);
            m_pending.clear();
            m_service.answer(m_socket, TcpVerifyService::kHeaderBytes, length, number);
        }
        // The verification may have taken a while: the idle time runs from its end.
        m_lastActive = m_service.now();
        if (!m_pending.isEmpty() && !m_closing)
            m_quiet.start(m_service.m_limits.quietMs);
    }

    // Nothing more came: the request is taken as it stands.
    void stalled()
    {
        if (m_pending.isEmpty())
            return;
        const QByteArray request = std::exchange(m_pending, {});
        const int headerBytes = int(std::min<qsizetype>(request.size(), TcpVerifyService::kHeaderBytes));
        m_service.answer(m_socket, headerBytes, announcedLength(request), request.mid(TcpVerifyService::kHeaderBytes));
        m_lastActive = m_service.now();
    }

    // The answer already handed over drains first; what still comes is discarded.
    void close()
    {
        m_closing = true;
        m_quiet.stop();
        m_pending.clear();
        m_socket.disconnectFromHost();
    }

    QTcpSocket &m_socket;
    TcpVerifyService &m_service;
    QTimer m_quiet;
    QTimer m_idle;
    QByteArray m_pending;   // at most the header and 64 number bytes
    qint64 m_lastActive;
    bool m_closing = false;
};

TcpVerifyService::TcpVerifyService(DayLog &log, Verifier verify, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_verify(std::move(verify))
{
    m_uptime.start();
    m_resume.setSingleShot(true);
    m_burstEnd.setSingleShot(true);
    connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    connect(&m_server, &QTcpServer::acceptError, this, [this] { acceptFailed(); });
    connect(&m_resume, &QTimer::timeout, this, [this] { m_server.resumeAccepting(); });
    connect(&m_burstEnd, &QTimer::timeout, this, [this] { endBurst(); });
}

TcpVerifyService::~TcpVerifyService() { close(); }

bool TcpVerifyService::listen(quint16 port) { return m_server.listen(QHostAddress::Any, port); }

void TcpVerifyService::close()
{
    m_server.close();
    m_resume.stop();
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
        socket->abort();
        delete socket;
    }
    if (m_burstEnd.isActive()) {
        m_burstEnd.stop();
        endBurst();
    }
}

void TcpVerifyService::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_acceptFailures > 0) {
            const int failures = std::exchange(m_acceptFailures, 0);
            try {
                m_log.AddLog(QStringLiteral("通信恢复正常，此前接受连接失败%1次").arg(failures));
            } catch (const std::exception &) {
            }
        }
        if (m_connections.size() >= m_limits.maxConnections) {
            const auto idlest = std::min_element(m_connections.begin(), m_connections.end(),
                                                 [](const TcpVerifyConnection *a, const TcpVerifyConnection *b) {
                                                     return a->lastActive() < b->lastActive();
                                                 });
            TcpVerifyConnection *making = *idlest;
            m_connections.erase(idlest);
            making->drop();
        }
        new TcpVerifyConnection(socket, *this);
    }
}

// No descriptor left, or another fault of the listening socket: listening
// pauses for a moment instead of failing at once again and again.
void TcpVerifyService::acceptFailed()
{
    m_server.pauseAccepting();
    m_resume.start(m_limits.acceptRetryMs);
    const bool first = m_acceptFailures++ == 0;
    if (!first && now() - m_acceptLogged < kAcceptErrorLogMs)
        return;
    m_acceptLogged = now();
    try {
        m_log.AddLog(QStringLiteral("通信程序异常：") + m_server.errorString()
                     + (first ? QString() : QStringLiteral("，已失败%1次").arg(m_acceptFailures)));
    } catch (const std::exception &) {
        // The log is as unwritable as the socket: nothing more to do.
    }
}

QByteArray TcpVerifyService::reply(const QString &result)
{
    QByteArray out(12, '\0');
    qToBigEndian<quint32>(0xAA55AA55u, out.data());
    qToBigEndian<quint32>(1u, out.data() + 4);
    qToBigEndian<quint32>(25u, out.data() + 8);
    out.append(result == QLatin1String("1") ? '1' : '0');
    return out;
}

QString TcpVerifyService::decide(qint32 length, const QByteArray &number)
{
    const QByteArray bytes = trimmed(number);
    if (length > kMaxNumberBytes) {
        m_log.AddLog(QStringLiteral("证件号码长度错误：") + QString::number(length));
        return kZero;
    }
    if (bytes.isEmpty()) {
        m_log.AddLog(QStringLiteral("证件号码为空"));
        return kZero;
    }
    const QString text = vm::fromGbk(bytes);
    if (hasControlCharacter(bytes)) {
        m_log.AddLog(QStringLiteral("证件号码无效：") + text);
        return kZero;
    }
    m_log.AddLog(QStringLiteral("收到证件号码：") + text + QStringLiteral("，开始验证"));
    const QString result = m_verify(text);
    m_log.AddLog(QStringLiteral("验证结果：") + result);
    return result;
}

void TcpVerifyService::answer(QTcpSocket &socket, int headerBytes, qint32 length, const QByteArray &number)
{
    try {
        m_log.beginRequest();
        m_log.AddLog(QStringLiteral("包头长度：") + QString::number(headerBytes));
        const QString result = decide(length, number);
        m_log.AddLog(QStringLiteral("发送验证结果：") + result);
        m_log.endRequest(result != QLatin1String("1"));
        socket.write(reply(result));
        // Handed to the system now: a client that has shut down its sending
        // side is answered before its end of stream closes the socket.
        socket.flush();
    } catch (const std::exception &e) {
        try {
            m_log.endRequest(false);
            m_log.AddLog(QStringLiteral("通信程序异常：") + errorText(e));
        } catch (const std::exception &) {
            // The log itself failed: the request stays unanswered.
        }
    }
    if (m_log.inBurst())
        m_burstEnd.start(m_limits.burstEndMs);
}

void TcpVerifyService::endBurst()
{
    try {
        m_log.endBurst();
    } catch (const std::exception &) {
        // Counted lines that cannot be written are lost with the log.
    }
}

} // namespace verify
