#pragma once
#include "DayLog.h"
#include "TcpListener.h"
#include "VerifyTypes.h"

#include "RepeatedFailureLog.h"
#include "TickClock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace verify {

class TcpVerifyConnection;

// What one client can take of the station.
struct TcpLimits {
    int maxConnections = 32;      // at the cap, newcomers wait in the system's queue until a place frees
    int maxPerHost = 16;          // places one address may hold: half, so that others are always served
    int makeWayIdleMs = 2000;     // a connection idle this long makes way for a newcomer waiting at the cap
                                  // or of its own host at its share; sooner, its next request may be on the wire
                                  // (a client asks again far sooner after its answer); later, clients asking
                                  // every few seconds would keep every newcomer out for as long as they ask
    int placeCheckMs = 500;       // at the cap, how often a connection is looked for that may make way
    int idleMs = 5 * 60 * 1000;   // a connection without progress this long is closed
    int requestDeadlineMs = 5000; // a request still partial this long after its first byte is given up: no
                                  // answer for its half, and the connection reads no more
    int deadlineCheckMs = 250;    // how often a partial request is looked at for its deadline
    int acceptRetryMs = 1000;     // listening pauses this long after an accept error (no descriptors left)
    int burstEndMs = 5000;        // a burst of refusals (identical, beyond the allowance, or connections over
                                  // a host's share), or of newcomers waiting at the cap, ends after this quiet spell
    int requestsPerTurn = 4;      // requests of one connection served before the next connection's turn
    int maxUnsentBytes = 64 * 13; // answers a client has not taken; beyond, its requests wait
    int loggedRefusalsPerSecond = 3;   // refusals written in full, of all connections together; more are counted
};

// The verification service for other machines. A request is a 12-byte header of
// three big-endian 32-bit integers, the second the length L of what follows,
// then the identity number as L bytes of GBK text; the answer is AA 55 AA 55,
// 00 00 00 01, 00 00 00 19 and "1" (accepted) or "0".
//
// Requests are collected across read events, so a request split over several
// TCP segments, or held back half way by the client's flow control, is
// verified whole; several requests in one segment are answered in order. A
// request is answered only whole: the station waits for the length it
// announced. One still partial at its deadline, counted from its first byte
// (while the station reads), or at the end of the client's stream, is given
// up: no answer for its half, the connection reads no more (what the client
// still sends is discarded, so its rest is never read as a request of its
// own), the answers owed still go out, and the day log says so once per
// address and burst. Lengths of 1 to a few kilobytes are read (a number
// padded with blanks); a longer one is answered "0" and the connection
// closed, nothing allocated for it; a length of 0 or less is answered "0" and
// the connection reads on. The number is trimmed of blanks and control
// characters around it; one that is then empty, longer than 64 bytes, holds
// control characters or is no GBK text is not a number: answered "0" before
// any lookup, verified never.
//
// No client can take the station down or hold up others: connections are
// capped, and at the cap newcomers wait in the system's queue, unread, until a
// place frees. A connection idle for a while, or owed nothing more, makes way
// for one at once (of the host that holds the most connections, the one idle
// longest). Activity alone holds no place for ever: while a newcomer waits
// and none may make way, the address holding the most places gives up its
// longest-held connection after its current answer: it answers what its
// client had sent when it was asked to go, reads no more and ends, so a
// newcomer from any other address is answered within a few seconds however
// busy two addresses (or one machine's IPv4 and IPv6 addresses) keep their
// connections. The wait is written to the day log when it starts, counted
// while it lasts and ended (the shared rule for repeated failures). One
// address holds at most its share of the places: beyond it, its own idle
// connection makes way, or else its newcomer is closed before anything of it
// is read, and the day log says so once for the burst. Connections are closed
// when they make no progress; a client is read only while few of its answers
// wait to be taken, so one that never reads costs a few kilobytes; clients are
// served in turns of a few requests each, with the event loop (the card
// reader's timer among it) running between turns; an accept error pauses
// listening briefly. Its day-log lines are bounded: repeats of a request that
// changed nothing are logged once with a count (DayLog), and of the other
// refusals only a few a second are written, however many connections they
// come over, the rest counted by the shared rule for repeated failures.
//
// Everything runs on the thread that owns the service (the GUI thread): a
// request is verified between timer events and answered when its verification
// has finished; it never runs inside another handler.
class TcpVerifyService : public QObject {
    Q_OBJECT
public:
    using Verifier = std::function<TcpVerdict(const QString &number)>;

    static constexpr quint16 kPort = 9000;
    static constexpr int kHeaderBytes = 12;
    // Announced lengths read; a number may come padded with blanks up to this.
    static constexpr qint32 kMaxLength = 4096;
    // The number itself, trimmed.
    static constexpr qsizetype kMaxNumberBytes = 64;
    // Bytes read ahead of the request being served: the longest request, or several usual ones.
    static constexpr qsizetype kReadAheadBytes = kHeaderBytes + kMaxLength;
    // Connections taken (or refused) from the system's queue in one turn of
    // the event loop.
    static constexpr int kAcceptsPerTurn = 16;

    TcpVerifyService(DayLog &log, Verifier verify, QObject *parent = nullptr, const vm::TickClock *clock = nullptr);
    ~TcpVerifyService() override;

    // Listens on every address; false with errorString() when it cannot.
    bool listen(quint16 port = kPort);
    QString errorString() const;
    quint16 port() const;
    bool isListening() const;
    // Stops listening and drops every client connection.
    void close();
    void setLimits(const TcpLimits &limits) { m_limits = limits; }
    const TcpLimits &limits() const { return m_limits; }
    int connectionCount() const { return int(m_connections.size()); }
    // Bytes held for all clients: requests read and not yet served, answers not yet taken.
    qint64 heldBytes() const;

    // The 13 answer bytes for "1" or "0".
    static QByteArray reply(const QString &result);

private:
    friend class TcpVerifyConnection;
    // Takes waiting connections while there are places for them.
    void acceptWaiting();
    void take(int fd);
    // Whether a newcomer is taken only when a place frees.
    bool atTheCap() const { return m_connections.size() >= m_limits.maxConnections; }
    void watchListening();
    int heldBy(const QString &host) const;
    // The connection to close for a newcomer from `host`, or of that host only;
    // none when no connection may make way.
    TcpVerifyConnection *makingWayFor(const QString &host, bool ofThatHostOnly) const;
    // A newcomer was closed before anything of it was read, or a partial
    // request given up; `key` says which count as one.
    void refused(const QString &key, const QString &text);
    void endRefusals();
    // A newcomer waits at the cap and none may make way: the address holding
    // the most places is asked to give up its longest-held connection.
    void askToMakeWay();
    // A connection gave up a partial request.
    void partialGivenUp(const TcpVerifyConnection &from, qsizetype bytes, bool ended);
    void acceptSoon() { m_acceptSoon.start(0); }
    void acceptFailed(const QString &error);
    // Serves the next connection in line for one turn.
    void turn();
    void schedule(TcpVerifyConnection *connection);
    void forget(TcpVerifyConnection *connection);
    // One request as it stood: the header bytes received (at most 12), the
    // length it announced and the number bytes received. The answer's bytes,
    // or nothing when the request failed in a way that leaves it unanswered.
    QByteArray answer(TcpVerifyConnection &from, int headerBytes, qint32 length, const QByteArray &number);
    TcpVerdict decide(qint32 length, const QByteArray &number);
    bool mayLogRefusal();
    void refusalDropped(const TcpVerifyConnection &from);
    void endBurst();
    std::uint32_t now() const { return m_clock.now(); }

    DayLog &m_log;
    Verifier m_verify;
    const vm::TickClock &m_clock;
    TcpListener m_listener;
    TcpLimits m_limits;
    QList<TcpVerifyConnection *> m_connections;
    QList<TcpVerifyConnection *> m_all;     // every connection alive, also those dropped and not yet deleted
    QList<TcpVerifyConnection *> m_ready;   // connections with requests to serve, in turn order
    QTimer m_resume;
    QTimer m_placeCheck;
    QTimer m_burstEnd;
    QTimer m_turn;
    QTimer m_acceptSoon;
    // No descriptor left and the like: logged when it starts, once a minute
    // while it lasts, and at the next connection accepted.
    vm::RepeatedFailureLog m_acceptFailures;
    std::uint32_t m_refusalWindowStart;
    int m_refusalsLogged = 0;   // refusals written in full in the current second
    vm::RepeatedFailureLog m_droppedRefusals;
    // Newcomers closed unread (over their host's share), by host: a burst ends
    // after the quiet spell.
    std::map<QString, vm::RepeatedFailureLog> m_refusedConnections;
    QTimer m_refusalsEnd;
    // Newcomers kept waiting at the cap: logged when the wait starts, counted
    // while newcomers keep waiting, and ended after a quiet spell with none.
    vm::RepeatedFailureLog m_capWaits;
    QTimer m_capWaitsEnd;
    bool m_newcomerWaited = false;   // the one whose wait started the count is not counted again
};

} // namespace verify
