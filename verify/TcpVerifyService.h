#pragma once
#include "DayLog.h"

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

#include <functional>

namespace verify {

// The verification service for other machines. A request is a 12-byte header of
// three big-endian 32-bit integers, the second the length L of what follows,
// then the identity number as L bytes of GBK text; the answer is AA 55 AA 55,
// 00 00 00 01, 00 00 00 19 and "1" (accepted) or "0".
//
// Requests are collected across read events, so a request split over several
// TCP segments is verified whole; several requests in one segment are answered
// in order. A request that stops half way is taken as it stands once no byte
// has come for the quiet time (missing header bytes count as zero). Only
// lengths of 1 to 64 bytes are read: any other length is answered "0" at once
// and nothing is allocated for it (a longer body is skipped as it arrives).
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
    static constexpr int kDefaultQuietMs = 1000;

    TcpVerifyService(DayLog &log, Verifier verify, QObject *parent = nullptr);
    ~TcpVerifyService() override;

    // Listens on every address; false with errorString() when it cannot.
    bool listen(quint16 port = kPort);
    QString errorString() const { return m_server.errorString(); }
    quint16 port() const { return m_server.serverPort(); }
    bool isListening() const { return m_server.isListening(); }
    // Stops listening and drops every client connection.
    void close();
    void setQuietTime(int ms) { m_quietMs = ms; }

    // The 13 answer bytes for "1" or "0".
    static QByteArray reply(const QString &result);

private:
    friend class TcpVerifyConnection;
    // One request as it stood: the header bytes received (at most 12), the
    // length it announced and the number bytes received.
    void answer(class QTcpSocket &socket, int headerBytes, qint32 length, const QByteArray &number);

    DayLog &m_log;
    Verifier m_verify;
    QTcpServer m_server;
    int m_quietMs = kDefaultQuietMs;
};

} // namespace verify
