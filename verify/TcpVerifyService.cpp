#include "TcpVerifyService.h"

#include "ErrorText.h"

#include "Gbk.h"

#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace verify {

namespace {
// The socket keeps at most this much unread; the rest waits in the system.
constexpr qint64 kReadBufferBytes = 64 * 1024;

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
} // namespace

// The request state of one client connection; a child of its socket.
class TcpVerifyConnection : public QObject {
public:
    TcpVerifyConnection(QTcpSocket *socket, TcpVerifyService &service)
        : QObject(socket)
        , m_socket(*socket)
        , m_service(service)
    {
        m_quiet.setSingleShot(true);
        m_socket.setReadBufferSize(kReadBufferBytes);
        connect(&m_quiet, &QTimer::timeout, this, [this] { stalled(); });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        // Faults of a client connection are the client's matter: the connection
        // is left to end when the client closes it.
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {});
        connect(&m_socket, &QTcpSocket::disconnected, &m_socket, &QObject::deleteLater);
    }

private:
    void read()
    {
        m_quiet.stop();
        const QByteArray in = m_socket.readAll();
        qsizetype pos = 0;
        while (pos < in.size()) {
            if (m_skip > 0) {
                const qint64 n = std::min<qint64>(m_skip, in.size() - pos);
                m_skip -= n;
                pos += n;
                continue;
            }
            if (m_pending.size() < TcpVerifyService::kHeaderBytes) {
                const qsizetype n = std::min<qsizetype>(TcpVerifyService::kHeaderBytes - m_pending.size(), in.size() - pos);
                m_pending.append(in.constData() + pos, n);
                pos += n;
                if (m_pending.size() < TcpVerifyService::kHeaderBytes)
                    break;
            }
            const qint32 length = announcedLength(m_pending);
            if (length < 1 || length > TcpVerifyService::kMaxNumberBytes) {
                m_pending.clear();
                if (length > 0)
                    m_skip = length;
                m_service.answer(m_socket, TcpVerifyService::kHeaderBytes, length, {});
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
        if (!m_pending.isEmpty())
            m_quiet.start(m_service.m_quietMs);
    }

    // Nothing more came: the request is taken as it stands.
    void stalled()
    {
        if (m_pending.isEmpty())
            return;
        const QByteArray request = m_pending;
        m_pending.clear();
        const int headerBytes = int(std::min<qsizetype>(request.size(), TcpVerifyService::kHeaderBytes));
        m_service.answer(m_socket, headerBytes, announcedLength(request), request.mid(TcpVerifyService::kHeaderBytes));
    }

    QTcpSocket &m_socket;
    TcpVerifyService &m_service;
    QTimer m_quiet;
    QByteArray m_pending;   // at most the header and 64 number bytes
    qint64 m_skip = 0;      // body bytes of a refused length still to come
};

TcpVerifyService::TcpVerifyService(DayLog &log, Verifier verify, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_verify(std::move(verify))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            new TcpVerifyConnection(socket, *this);
    });
}

TcpVerifyService::~TcpVerifyService() { close(); }

bool TcpVerifyService::listen(quint16 port) { return m_server.listen(QHostAddress::Any, port); }

void TcpVerifyService::close()
{
    m_server.close();
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
        socket->abort();
        delete socket;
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

void TcpVerifyService::answer(QTcpSocket &socket, int headerBytes, qint32 length, const QByteArray &number)
{
    try {
        m_log.AddLog(QStringLiteral("包头长度：") + QString::number(headerBytes));
        QString result = QStringLiteral("0");
        const QByteArray bytes = trimmed(number);
        if (length > kMaxNumberBytes) {
            m_log.AddLog(QStringLiteral("证件号码长度错误：") + QString::number(length));
        } else if (bytes.isEmpty()) {
            m_log.AddLog(QStringLiteral("证件号码为空"));
        } else {
            const QString text = vm::fromGbk(bytes);
            m_log.AddLog(QStringLiteral("收到证件号码：") + text + QStringLiteral("，开始验证"));
            result = m_verify(text);
            m_log.AddLog(QStringLiteral("验证结果：") + result);
        }
        const QByteArray out = reply(result);
        m_log.AddLog(QStringLiteral("发送验证结果：") + result);
        socket.write(out);
    } catch (const std::exception &e) {
        try {
            m_log.AddLog(QStringLiteral("通信程序异常：") + errorText(e));
        } catch (const std::exception &) {
            // The log itself failed: the request stays unanswered.
        }
    }
}

} // namespace verify
