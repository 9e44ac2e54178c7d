#include "TcpVerifyService.h"

#include "ErrorText.h"

#include "Gbk.h"
#include "RepeatedFailureLog.h"

#include <QHash>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QtEndian>

#include <algorithm>
#include <cerrno>

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace verify {

namespace {
constexpr qsizetype kReadAheadBytes = TcpVerifyService::kReadAheadBytes;
constexpr int kSystemBufferBytes = 16 * 1024;
constexpr std::uint32_t kLogWindowMs = 1000;
const QString kZero = QStringLiteral("0");

const vm::TickClock &systemClock()
{
    static const vm::SystemTickClock clock;
    return clock;
}

// The announced length; header bytes that did not come count as zero.
qint32 announcedLength(const QByteArray &header)
{
    char word[4] = {0, 0, 0, 0};
    for (int i = 4; i < 8 && i < header.size(); ++i)
        word[i - 4] = header.at(i);
    return qFromBigEndian<qint32>(word);
}

bool lengthIsReadable(qint32 length) { return length >= 1 && length <= TcpVerifyService::kMaxLength; }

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

// Bytes that are no GBK text (a lone lead byte, a bad trail byte) decode to
// less, or to replacement characters: they do not come back from the text.
bool isGbkText(const QByteArray &bytes, const QString &text)
{
    return !text.isEmpty() && vm::toGbk(text) == bytes;
}

QString escapedBytes(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes)
        out += QStringLiteral("\\x") + QString::number(quint8(c), 16).rightJustified(2, u'0').toUpper();
    return out;
}

struct Peer {
    QString host;
    QString name;   // host:port
};

Peer peerOf(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return {QStringLiteral("?"), QStringLiteral("?")};
    QHostAddress host(reinterpret_cast<const sockaddr *>(&address));
    bool v4 = false;
    if (const quint32 ip = host.toIPv4Address(&v4); v4)
        host = QHostAddress(ip);   // a client of IPv4 as it is known, not as ::ffff:a.b.c.d
    quint16 port = 0;
    if (address.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    else if (address.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return {host.toString(), host.toString() + QStringLiteral(":") + QString::number(port)};
}
} // namespace

// One client connection: its descriptor, the bytes read ahead and the answers
// not yet taken. It reads only while little waits on either side, so what a
// client can make the station hold stays a few kilobytes. A plain descriptor,
// not a QTcpSocket: that closes a connection at the end of the client's
// stream, which would leave a client that half-closes after its request
// without an answer.
class TcpVerifyConnection : public QObject {
public:
    TcpVerifyConnection(int fd, const Peer &peer, TcpVerifyService &service)
        : m_fd(fd)
        , m_service(service)
        , m_readNote(fd, QSocketNotifier::Read)
        , m_writeNote(fd, QSocketNotifier::Write)
        , m_host(peer.host)
        , m_peer(peer.name)
        , m_lastActive(service.now())
    {
        m_service.m_connections.append(this);
        m_service.m_all.append(this);
        m_idle.setSingleShot(true);
        m_writeNote.setEnabled(false);
        connect(&m_readNote, &QSocketNotifier::activated, this, [this] { readable(); });
        connect(&m_writeNote, &QSocketNotifier::activated, this, [this] {
            flush();
            settle();
        });
        connect(&m_deadline, &QTimer::timeout, this, [this] { checkDeadline(); });
        connect(&m_idle, &QTimer::timeout, this, [this] { drop(); });
        m_idle.start(m_service.m_limits.idleMs);
    }
    ~TcpVerifyConnection() override
    {
        release();
        m_service.forget(this);
        m_service.m_all.removeOne(this);
    }
    Q_DISABLE_COPY_MOVE(TcpVerifyConnection)

    std::uint32_t lastActive() const { return m_lastActive; }
    qint64 heldBytes() const { return m_in.size() + m_out.size(); }
    bool givingWay() const { return m_givingWay; }
    bool queued = false;

    // Whether closing it costs its client nothing it is owed. A request the
    // station has read and not answered is owed, and so are bytes the client
    // sent that still wait unread in the system: the station reads them as
    // soon as it can and answers them. So is the next request of a client
    // that has just had its answer, though no byte of it has come yet: only a
    // connection idle for a while is taken to hold none. Owed nothing
    // more: a client that has stopped taking its answers (the system takes no
    // more of them), for the station waits on it, not it on the station; and
    // one whose reading is closed, for what it still sends is discarded.
    bool mayMakeWay(std::uint32_t at) const
    {
        if (m_fd < 0 || m_closing || !m_out.isEmpty())
            return true;
        return vm::ticksSince(m_lastActive, at) >= std::uint32_t(m_service.m_limits.makeWayIdleMs) && !queued
            && m_in.isEmpty() && unreadBytes() == 0;
    }

    // Makes way at once: nothing of this connection is waited for.
    void drop()
    {
        release();
        m_service.forget(this);
        deleteLater();
    }

    // Gives up its place after its current answer: what the client had sent
    // by now (read, or still unread in the system, up to the end of the
    // request it was in the middle of) is read and answered; then its reading
    // ends, so the client sees the end of the stream right after its last
    // answer, and the connection may make way.
    void giveWay()
    {
        if (m_fd < 0 || m_closing || m_givingWay)
            return;
        m_givingWay = true;
        m_toRead = unreadBytes();
        settle();
    }

    // One turn: a few requests, as far as the client takes their answers.
    void serve()
    {
        const TcpLimits &limits = m_service.m_limits;
        for (int i = 0; i < limits.requestsPerTurn && m_fd >= 0 && !m_closing && m_out.size() < limits.maxUnsentBytes
                        && hasRequest();
             ++i) {
            serveOne();
            flush();
        }
        // The verification may have taken a while: the idle time runs from its end.
        progress();
        settle();
    }

    const QString &host() const { return m_host; }
    const QString &peer() const { return m_peer; }

private:
    int unreadBytes() const
    {
        int n = 0;
        // When the system cannot say, something may wait.
        return ::ioctl(m_fd, FIONREAD, &n) == 0 ? n : 1;
    }

    // A whole request is in front, or a length to refuse.
    bool hasWholeRequest() const
    {
        if (m_in.size() < TcpVerifyService::kHeaderBytes)
            return false;
        const qint32 length = announcedLength(m_in);
        return !lengthIsReadable(length) || m_in.size() >= TcpVerifyService::kHeaderBytes + length;
    }

    bool hasRequest() const { return !m_closing && hasWholeRequest(); }

    // A request has begun and its rest has not come.
    bool partialInFront() const { return !m_in.isEmpty() && !hasWholeRequest(); }

    // Bytes still to come of the last request read ahead (the rest of a
    // header counts first); 0 when the read-ahead ends between two requests.
    qsizetype restOfLastRequest() const
    {
        qsizetype at = 0;
        while (at < m_in.size()) {
            const qsizetype left = m_in.size() - at;
            if (left < TcpVerifyService::kHeaderBytes)
                return TcpVerifyService::kHeaderBytes - left;
            const qint32 length = announcedLength(m_in.mid(at, TcpVerifyService::kHeaderBytes));
            // Nothing after a length beyond the bound is read.
            if (length > TcpVerifyService::kMaxLength)
                return 0;
            at += TcpVerifyService::kHeaderBytes + (lengthIsReadable(length) ? length : 0);
        }
        return at - m_in.size();
    }

    // Whether the station still takes bytes of this client's requests.
    bool wantsMore() const { return !m_givingWay || m_toRead > 0 || restOfLastRequest() > 0; }

    void serveOne()
    {
        const qint32 length = announcedLength(m_in);
        if (!lengthIsReadable(length)) {
            m_in.remove(0, TcpVerifyService::kHeaderBytes);
            m_out += m_service.answer(*this, TcpVerifyService::kHeaderBytes, length, {});
            // What such a client sends next cannot be put in step again.
            if (length > TcpVerifyService::kMaxLength)
                closeReading();
        } else {
            const QByteArray number = m_in.mid(TcpVerifyService::kHeaderBytes, length);
            m_in.remove(0, TcpVerifyService::kHeaderBytes + length);
            m_out += m_service.answer(*this, TcpVerifyService::kHeaderBytes, length, number);
        }
        // What is left came while this one was served: its time runs from now.
        m_requestStart = m_service.now();
    }

    // The request in front will never be whole (its deadline passed, or the
    // client ended its stream): its half is not answered, and its rest, which
    // may still come, must never be read as a request of its own.
    void giveUpPartial(bool ended)
    {
        m_service.partialGivenUp(*this, m_in.size(), ended);
        closeReading();
    }

    void checkDeadline()
    {
        if (m_fd < 0 || m_closing || !partialInFront() || !m_readNote.isEnabled()) {
            m_deadline.stop();
            return;
        }
        if (vm::ticksSince(m_requestStart, m_service.now()) < std::uint32_t(m_service.m_limits.requestDeadlineMs))
            return;
        giveUpPartial(false);
        settle();
    }

    void readable()
    {
        if (m_fd < 0)
            return;
        char buffer[kReadAheadBytes];
        qsizetype room = m_closing ? kReadAheadBytes : kReadAheadBytes - m_in.size();
        if (!m_closing && m_givingWay)
            room = std::min(room, std::max(m_toRead, restOfLastRequest()));
        if (room <= 0) {
            settle();
            return;
        }
        const ssize_t n = ::recv(m_fd, buffer, size_t(room), MSG_DONTWAIT);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                drop();   // faults of a client connection are the client's matter
            return;
        }
        if (n == 0) {
            m_eof = true;
        } else if (!m_closing) {   // while closing, what still comes is discarded
            const std::uint32_t at = m_service.now();
            if (m_in.isEmpty())
                m_requestStart = at;
            m_in.append(buffer, n);
            m_toRead -= std::min<qsizetype>(m_toRead, n);
            progress();
            // A client that sends a byte now and then would hold its place for ever.
            if (partialInFront()
                && vm::ticksSince(m_requestStart, at) >= std::uint32_t(m_service.m_limits.requestDeadlineMs))
                giveUpPartial(false);
        }
        settle();
    }

    // Hands what waits to the system as far as it takes it.
    void flush()
    {
        while (m_fd >= 0 && !m_out.isEmpty()) {
            const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                m_out.remove(0, n);
                progress();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                drop();
            return;
        }
    }

    // After every change: whether to read, write, wait for the rest of a
    // request, take a turn, or end.
    void settle()
    {
        if (m_fd < 0)
            return;
        const TcpLimits &limits = m_service.m_limits;
        // At the end of the stream a partial request in front can never be whole.
        if (m_eof && !m_closing && partialInFront())
            giveUpPartial(true);
        const bool reading =
            !m_eof
            && (m_closing
                || (wantsMore() && m_in.size() < kReadAheadBytes && m_out.size() < limits.maxUnsentBytes));
        // While the station did not read, the rest of a request waited on it, not on the client.
        if (reading && !m_readNote.isEnabled() && !m_in.isEmpty())
            m_requestStart = m_service.now();
        m_readNote.setEnabled(reading);
        m_writeNote.setEnabled(!m_out.isEmpty());
        // Only a client that stops sending is held to the deadline: while the
        // station does not read (its answers wait to be taken), the rest may
        // lie unread in the system, and the time runs again once reading resumes.
        if (reading && !m_closing && partialInFront()) {
            if (!m_deadline.isActive())
                m_deadline.start(limits.deadlineCheckMs);
        } else {
            m_deadline.stop();
        }
        if (hasRequest() && m_out.size() < limits.maxUnsentBytes)
            m_service.schedule(this);
        // Everything its client had sent when it was asked to make way is answered.
        if (m_givingWay && !m_closing && m_in.isEmpty() && !wantsMore())
            closeReading();
        if ((m_eof || m_closing) && m_out.isEmpty() && !hasRequest()) {
            if (m_eof) {
                // Everything asked is answered: the connection ends.
                release();
                m_service.forget(this);
                deleteLater();
            } else if (!m_shutDown) {
                m_shutDown = true;
                ::shutdown(m_fd, SHUT_WR);
            }
        }
    }

    // The answers already handed over go out first; the client's end of
    // stream then closes the connection. It may make way from now on: a
    // newcomer waiting for its place is looked at.
    void closeReading()
    {
        m_closing = true;
        m_in.clear();
        m_deadline.stop();
        m_service.acceptSoon();
    }

    void progress()
    {
        if (m_fd < 0)
            return;
        m_lastActive = m_service.now();
        m_idle.start(m_service.m_limits.idleMs);
    }

    void release()
    {
        m_deadline.stop();
        m_idle.stop();
        m_readNote.setEnabled(false);
        m_writeNote.setEnabled(false);
        if (m_fd >= 0) {
            // Bytes left unread would make the system reset the connection,
            // and a reset can cost the client answers it has not read yet.
            char buffer[4096];
            for (int i = 0; i < 16 && ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) {
            }
            ::close(m_fd);
            m_fd = -1;
        }
    }

    int m_fd;
    TcpVerifyService &m_service;
    QSocketNotifier m_readNote;
    QSocketNotifier m_writeNote;
    const QString m_host;
    const QString m_peer;
    QByteArray m_in;    // read ahead, at most kReadAheadBytes
    QByteArray m_out;   // answers not yet taken by the system
    bool m_eof = false;       // the client has shut down its sending side
    bool m_closing = false;   // no more requests are taken
    bool m_shutDown = false;
    bool m_givingWay = false;       // asked to give up its place after its current answer
    qsizetype m_toRead = 0;         // bytes its client had sent, unread, when it was asked
    std::uint32_t m_requestStart = 0;   // when the first byte of the request in front was read
    QTimer m_deadline;
    QTimer m_idle;
    std::uint32_t m_lastActive;
};

TcpVerifyService::TcpVerifyService(DayLog &log, Verifier verify, QObject *parent, const vm::TickClock *clock)
    : QObject(parent)
    , m_log(log)
    , m_verify(std::move(verify))
    , m_clock(clock ? *clock : systemClock())
    , m_listener([this] { acceptWaiting(); })
    , m_acceptFailures(m_clock, [this](const QString &line) { m_log.AddLog(line); })
    , m_refusalWindowStart(now())
    , m_droppedRefusals(m_clock, [this](const QString &line) { m_log.AddLog(line); })
    , m_capWaits(m_clock, [this](const QString &line) { m_log.AddLog(line); })
{
    m_acceptSoon.setSingleShot(true);
    connect(&m_acceptSoon, &QTimer::timeout, this, [this] { acceptWaiting(); });
    m_capWaitsEnd.setSingleShot(true);
    connect(&m_capWaitsEnd, &QTimer::timeout, this, [this] { m_capWaits.success(); });
    m_resume.setSingleShot(true);
    m_burstEnd.setSingleShot(true);
    m_refusalsEnd.setSingleShot(true);
    m_turn.setSingleShot(true);
    connect(&m_resume, &QTimer::timeout, this, [this] { acceptWaiting(); });
    connect(&m_placeCheck, &QTimer::timeout, this, [this] { acceptWaiting(); });
    connect(&m_burstEnd, &QTimer::timeout, this, [this] { endBurst(); });
    connect(&m_turn, &QTimer::timeout, this, [this] { turn(); });
    connect(&m_refusalsEnd, &QTimer::timeout, this, [this] { endRefusals(); });
}

TcpVerifyService::~TcpVerifyService() { close(); }

bool TcpVerifyService::listen(quint16 port)
{
    if (!m_listener.listen(port))
        return false;
    watchListening();
    return true;
}
QString TcpVerifyService::errorString() const { return m_listener.errorString(); }
quint16 TcpVerifyService::port() const { return m_listener.port(); }
bool TcpVerifyService::isListening() const { return m_listener.isListening(); }

qint64 TcpVerifyService::heldBytes() const
{
    qint64 sum = 0;
    for (const TcpVerifyConnection *c : m_connections)
        sum += c->heldBytes();
    return sum;
}

void TcpVerifyService::close()
{
    m_listener.close();
    m_resume.stop();
    m_placeCheck.stop();
    m_acceptSoon.stop();
    m_turn.stop();
    m_ready.clear();
    m_connections.clear();
    // Also those dropped and not yet deleted.
    for (TcpVerifyConnection *c : std::exchange(m_all, {}))
        delete c;
    if (m_burstEnd.isActive()) {
        m_burstEnd.stop();
        endBurst();
    }
    m_refusalsEnd.stop();
    endRefusals();
    m_capWaitsEnd.stop();
    m_capWaits.success();
}

// Below the cap every waiting connection is taken at once. At the cap one is
// taken only while a connection may make way for it; the others wait in the
// system's queue, unread, and are looked at again now and then, and as soon
// as a connection ends. While they wait, one held connection after another
// is asked to give up its place.
void TcpVerifyService::acceptWaiting()
{
    // A turn takes a few: a flood of connections (most of them refused at
    // once) must not keep the card reader's and the other timers waiting; the
    // listener is still readable afterwards, so the next turn comes by itself.
    for (int turn = 0; turn < kAcceptsPerTurn && m_listener.isListening() && !m_resume.isActive(); ++turn) {
        const bool full = atTheCap();
        if (full && !makingWayFor({}, false)) {
            if (m_listener.hasWaiting()) {
                m_capWaitsEnd.stop();
                if (!m_capWaits.failing()) {
                    m_capWaits.failure(
                        QStringLiteral("连接数已达上限%1，新连接排队等待空位").arg(m_limits.maxConnections));
                    m_newcomerWaited = false;
                }
                askToMakeWay();
            }
            break;
        }
        QString error;
        const int fd = m_listener.next(error);
        if (fd < 0) {
            if (!error.isEmpty())
                acceptFailed(error);
            break;
        }
        // Each newcomer taken while the wait lasts counts, but the one whose
        // wait started it.
        if (full && m_capWaits.failing() && std::exchange(m_newcomerWaited, true))
            m_capWaits.failure(QStringLiteral("连接数已达上限%1，新连接排队等待空位").arg(m_limits.maxConnections));
        take(fd);
    }
    watchListening();
}

void TcpVerifyService::watchListening()
{
    const bool listening = m_listener.isListening() && !m_resume.isActive();
    m_listener.setWatching(listening && !atTheCap());
    if (!listening || !atTheCap())
        m_placeCheck.stop();
    else if (!m_placeCheck.isActive())
        m_placeCheck.start(m_limits.placeCheckMs);
    // Below the cap a newcomer still waiting is taken at once: the wait ends
    // when none has been left in the queue for a quiet spell, so that
    // newcomers kept waiting one after another are counted, not each logged.
    if (m_capWaits.failing() && !m_capWaitsEnd.isActive() && (!listening || !m_listener.hasWaiting()))
        m_capWaitsEnd.start(m_limits.burstEndMs);
}

// One connection at a time: the one asked makes way as soon as it has
// answered, and the next is asked only if a newcomer still waits then. The
// connections are in the order they were taken, so the first one of the
// address holding the most is its longest-held; of addresses holding as
// many, the one holding the longest-held connection gives up.
void TcpVerifyService::askToMakeWay()
{
    if (std::any_of(m_connections.begin(), m_connections.end(),
                    [](const TcpVerifyConnection *c) { return c->givingWay(); }))
        return;
    QHash<QString, int> held;
    for (const TcpVerifyConnection *c : m_connections)
        ++held[c->host()];
    TcpVerifyConnection *chosen = nullptr;
    int most = 0;
    for (TcpVerifyConnection *c : m_connections) {
        if (held.value(c->host()) > most) {
            most = held.value(c->host());
            chosen = c;
        }
    }
    if (chosen)
        chosen->giveWay();
}

void TcpVerifyService::partialGivenUp(const TcpVerifyConnection &from, qsizetype bytes, bool ended)
{
    const QString why = ended ? QStringLiteral("客户端已结束发送")
                              : QStringLiteral("%1秒内未收齐").arg(m_limits.requestDeadlineMs / 1000.0);
    refused(QStringLiteral("partial ") + from.host(),
            QStringLiteral("请求不完整（已收到%1字节），%2，不予应答，不再读取该连接：").arg(bytes).arg(why)
                + from.peer());
}

void TcpVerifyService::take(int fd)
{
    // Requests and answers are a few dozen bytes: fixed, small system buffers
    // keep also the system's share of a client that does not read small.
    for (const int option : {SO_SNDBUF, SO_RCVBUF})
        ::setsockopt(fd, SOL_SOCKET, option, &kSystemBufferBytes, sizeof kSystemBufferBytes);
    m_acceptFailures.success();
    const Peer peer = peerOf(fd);
    TcpVerifyConnection *evicted = nullptr;
    if (heldBy(peer.host) >= m_limits.maxPerHost) {
        evicted = makingWayFor(peer.host, true);
        if (!evicted) {
            // Nothing of the newcomer has been read: closing it costs no answer
            // the station took on.
            ::close(fd);
            refused(QStringLiteral("host share ") + peer.host, QStringLiteral("客户端%1的连接数已达上限%2，拒绝新连接：")
                                                      .arg(peer.host)
                                                      .arg(m_limits.maxPerHost)
                                                      + peer.name);
            return;
        }
    } else if (atTheCap()) {
        evicted = makingWayFor(peer.host, false);
        // Only when a connection that might make way started to talk meanwhile.
        if (!evicted) {
            ::close(fd);
            refused(QStringLiteral("connections full"),
                    QStringLiteral("连接数已达上限%1，拒绝新连接：").arg(m_limits.maxConnections) + peer.name);
            return;
        }
    }
    if (evicted)
        evicted->drop();
    new TcpVerifyConnection(fd, peer, *this);
}

int TcpVerifyService::heldBy(const QString &host) const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(),
                             [&](const TcpVerifyConnection *c) { return c->host() == host; }));
}

// A client knocking again and again (or leaving request after request
// unfinished) is written once when it starts, counted while it lasts and
// ended after a quiet spell, each under its own address.
// Addresses beyond the first few of one burst count as one, so that a flood
// from ever new addresses still writes a few lines.
void TcpVerifyService::refused(const QString &key, const QString &text)
{
    constexpr std::size_t kKeysLogged = 8;
    const QString counted = m_refusedConnections.size() < kKeysLogged || m_refusedConnections.count(key) > 0
                                ? key
                                : QString();
    auto rule = m_refusedConnections.find(counted);
    if (rule == m_refusedConnections.end())
        rule = m_refusedConnections.try_emplace(counted, m_clock, [this](const QString &line) { m_log.AddLog(line); })
                   .first;
    rule->second.failure(counted, text);
    m_refusalsEnd.start(m_limits.burstEndMs);
}

void TcpVerifyService::endRefusals()
{
    for (auto &[key, rule] : m_refusedConnections)
        rule.success();
    m_refusedConnections.clear();
}

// A connection that holds a request, read or still unread, or was active a
// moment ago, is never closed: its client is owed an answer. Of the others,
// one of the host that holds the most connections, the newcomer counted,
// makes way, so that a client opening connection after connection closes its
// own; among those, the one idle longest.
TcpVerifyConnection *TcpVerifyService::makingWayFor(const QString &host, bool ofThatHostOnly) const
{
    QHash<QString, int> held;
    if (!host.isEmpty())
        held.insert(host, 1);
    for (const TcpVerifyConnection *c : m_connections)
        ++held[c->host()];
    const std::uint32_t at = now();
    const auto rank = [&](const TcpVerifyConnection *c) {
        return std::pair(held.value(c->host()), vm::ticksSince(c->lastActive(), at));
    };
    TcpVerifyConnection *chosen = nullptr;
    for (TcpVerifyConnection *c : m_connections)
        if ((!ofThatHostOnly || c->host() == host) && c->mayMakeWay(at) && (!chosen || rank(chosen) < rank(c)))
            chosen = c;
    return chosen;
}

void TcpVerifyService::forget(TcpVerifyConnection *connection)
{
    const bool wasFull = atTheCap();
    m_connections.removeOne(connection);
    m_ready.removeOne(connection);
    connection->queued = false;
    if (wasFull && !atTheCap())
        watchListening();
}

void TcpVerifyService::schedule(TcpVerifyConnection *connection)
{
    if (connection->queued)
        return;
    connection->queued = true;
    m_ready.append(connection);
    if (!m_turn.isActive())
        m_turn.start(0);
}

// One connection's turn per timer event: between two turns the event loop
// serves the card reader's and the other timers, and reads every client.
void TcpVerifyService::turn()
{
    if (m_ready.isEmpty())
        return;
    TcpVerifyConnection *c = m_ready.takeFirst();
    c->queued = false;
    c->serve();
    if (!m_ready.isEmpty())
        m_turn.start(0);
}

// No descriptor left, or another fault of the listening socket: listening
// pauses for a moment instead of failing at once again and again.
void TcpVerifyService::acceptFailed(const QString &error)
{
    m_resume.start(m_limits.acceptRetryMs);
    m_acceptFailures.failure(QStringLiteral("通信程序异常：") + error);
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

TcpVerdict TcpVerifyService::decide(qint32 length, const QByteArray &number)
{
    const QByteArray bytes = trimmed(number);
    if (length > kMaxLength) {
        m_log.AddLog(QStringLiteral("证件号码长度错误：") + QString::number(length));
        return kZero;
    }
    // No identity number is this long: it is not looked up, nor written whole to the day log.
    if (bytes.size() > kMaxNumberBytes) {
        m_log.AddLog(QStringLiteral("证件号码长度错误：") + QString::number(bytes.size()));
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
    // An undecodable number would be looked up as the empty text or as
    // another number: it is no number and never found.
    if (!isGbkText(bytes, text)) {
        m_log.AddLog(QStringLiteral("证件号码无效：") + escapedBytes(bytes));
        return kZero;
    }
    m_log.AddLog(QStringLiteral("收到证件号码：") + text + QStringLiteral("，开始验证"));
    const TcpVerdict verdict = m_verify(text);
    m_log.AddLog(QStringLiteral("验证结果：") + verdict.result);
    return verdict;
}

QByteArray TcpVerifyService::answer(TcpVerifyConnection &from, int headerBytes, qint32 length,
                                    const QByteArray &number)
{
    m_log.beginRequest();
    m_log.AddLog(QStringLiteral("包头长度：") + QString::number(headerBytes));
    TcpVerdict verdict;
    try {
        verdict = decide(length, number);
    } catch (const std::exception &e) {
        m_log.AddLog(QStringLiteral("通信程序异常：") + errorText(e));
        m_log.endRequest(DayLog::Outcome::Changed);
        return {};
    }
    const QString &result = verdict.result;
    m_log.AddLog(QStringLiteral("发送验证结果：") + result);
    const DayLog::Outcome outcome = result != QLatin1String("1") ? DayLog::Outcome::Refused
                                    : verdict.changedNothing     ? DayLog::Outcome::Unchanged
                                                                 : DayLog::Outcome::Changed;
    const DayLog::Held held = m_log.endRequest(outcome, [this] { return mayLogRefusal(); });
    if (held == DayLog::Held::Dropped)
        refusalDropped(from);
    if (held == DayLog::Held::Dropped || m_log.inBurst())
        m_burstEnd.start(m_limits.burstEndMs);
    return reply(result);
}

// The allowance is the station's, not a connection's: a client that opens
// many connections writes no more than one that sends everything on one.
bool TcpVerifyService::mayLogRefusal()
{
    const std::uint32_t at = now();
    if (vm::ticksSince(m_refusalWindowStart, at) >= kLogWindowMs) {
        m_refusalWindowStart = at;
        m_refusalsLogged = 0;
    }
    if (m_refusalsLogged >= m_limits.loggedRefusalsPerSecond)
        return false;
    ++m_refusalsLogged;
    return true;
}

// All refusals dropped count as one running failure, named after the client
// whose refusal started it, whichever connections the later ones come from.
void TcpVerifyService::refusalDropped(const TcpVerifyConnection &from)
{
    m_droppedRefusals.failure(QStringLiteral("refusals dropped"),
                              QStringLiteral("客户端") + from.peer()
                                  + QStringLiteral("请求过于频繁，超出部分的验证失败只计数，不逐条记录"));
}

void TcpVerifyService::endBurst()
{
    m_log.endBurst();
    m_droppedRefusals.success();
}

} // namespace verify
