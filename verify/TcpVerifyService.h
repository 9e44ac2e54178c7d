#pragma once
#include "DayLog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace verify {

class TcpVerifyConnection;

// What one client can take of the station.
struct TcpLimits {
    int maxConnections = 32;      // at the cap, the connection idle longest makes way for a new one
    int idleMs = 5 * 60 * 1000;   // a connection silent this long is closed
    int quietMs = 1000;           // a request that stops half way is taken as it stands after this
    int acceptRetryMs = 1000;     // listening pauses this long after an accept error (no descriptors left)
    int burstEndMs = 5000;        // a burst of identical refusals ends after this quiet spell
};

// The verification service for other machines. A request is a 12-byte header of
// three big-endian 32-bit integers, the second the length L of what follows,
// then the identity number as L bytes of GBK text; the answer is AA 55 AA 55,
// 00 00 00 01, 00 00 00 19 and "1" (accepted) or "0".
//
// Requests are collected across read events, so a request split over several
// TCP segments is verified whole; several requests in one segment are answered
// in order. A request that stops half way is taken as it stands once no byte
// has come for the quiet time (missing header bytes count as zero). Only
// lengths of 1 to 64 bytes are read: a longer one is answered "0" and the
// connection closed, nothing allocated for it; a length of 0 or less is
// answered "0" and the connection reads on. A number holding control
// characters is not a number: answered "0", verified never.
//
// Every answer is handed to the system at once, so a client that shuts down its
// sending side after its request still receives it. No client can take the
// station down: connections are capped and closed when idle, an accept error
// pauses listening briefly, and a flood of identical refusals is logged once
// with a count (DayLog).
//
// Everything runs on the thread that owns the service (the GUI thread): a
// request is verified between timer events and answered when its verification
// has finished; it never runs inside another handler.
class TcpVerifyService : public QObject {
    Q_OBJECT
public:
    using Verifier = std::function<QString(const QString &number)>;

    static constexpr quint16 kPort = 9000;
    static constexpr int kHeaderBytes = 12;
    static constexpr qint32 kMaxNumberBytes = 64;

    TcpVerifyService(DayLog &log, Verifier verify, QObject *parent = nullptr);
    ~TcpVerifyService() override;

    // Listens on every address; false with errorString() when it cannot.
    bool listen(quint16 port = kPort);
    QString errorString() const { return m_server.errorString(); }
    quint16 port() const { return m_server.serverPort(); }
    bool isListening() const { return m_server.isListening(); }
    // Stops listening and drops every client connection.
    void close();
    void setLimits(const TcpLimits &limits) { m_limits = limits; }
    const TcpLimits &limits() const { return m_limits; }
    int connectionCount() const { return int(m_connections.size()); }

    // The 13 answer bytes for "1" or "0".
    static QByteArray reply(const QString &result);

private:
    friend class TcpVerifyConnection;
    void accept();
    void acceptFailed();
    // One request as it stood: the header bytes received (at most 12), the
    // length it announced and the number bytes received.
    void answer(QTcpSocket &socket, int headerBytes, qint32 length, const QByteArray &number);
    QString decide(qint32 length, const QByteArray &number);
    void endBurst();
    qint64 now() const { return m_uptime.elapsed(); }

    DayLog &m_log;
    Verifier m_verify;
    QTcpServer m_server;
    TcpLimits m_limits;
    QList<TcpVerifyConnection *> m_connections;
    QElapsedTimer m_uptime;
    QTimer m_resume;
    QTimer m_burstEnd;
    int m_acceptFailures = 0;   // accept errors since the last connection accepted
    qint64 m_acceptLogged = 0;
};

} // namespace verify
