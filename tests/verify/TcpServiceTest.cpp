// The TCP verification service byte for byte: requests whole, split, stalled,
// several in one segment, lengths it must not read, and clients that would
// take it down or hold up others (half-closed, idle, too many, never reading,
// pipelining, flooding the log).
#include "TcpVerifyService.h"

#include "VerifyTestSupport.h"

#include "Gbk.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using verify::TcpVerifyService;
using verifytest::kId;

const QByteArray kAccepted = QByteArray::fromHex("AA55AA55000000010000001931");
const QByteArray kRefused = QByteArray::fromHex("AA55AA55000000010000001930");

QByteArray header(qint32 length)
{
    QByteArray h(12, '\0');
    qToBigEndian<quint32>(0x01020304u, h.data());
    qToBigEndian<qint32>(length, h.data() + 4);
    qToBigEndian<quint32>(0x0A0B0C0Du, h.data() + 8);
    return h;
}

QByteArray request(const QByteArray &number) { return header(qint32(number.size())) + number; }

// A distinct number that no row holds.
QByteArray unknownNumber(int i) { return QByteArray("1101011990") + QByteArray::number(10000000 + i); }

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// The refusals a count of dropped ones in the day log stands for: one for
// each line that starts a count, and the recurrences its later lines give.
qsizetype droppedRefusals(const QStringList &counted)
{
    static const QRegularExpression recurred(QStringLiteral("又出现(\\d+)次"));
    qsizetype dropped = 0;
    for (const QString &line : counted) {
        if (const auto m = recurred.match(line); m.hasMatch())
            dropped += m.captured(1).toInt();
        else if (!line.contains(u'（'))
            ++dropped;
    }
    return dropped;
}

using verifytest::PipeliningClient;
using verifytest::rawConnect;

constexpr const char *kHostA = "127.0.0.1";   // rawConnect's too
constexpr const char *kHostB = "127.0.0.2";
constexpr const char *kHostC = "127.0.0.3";

class TcpServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_log = std::make_unique<verify::DayLog>(m_dir.filePath(QStringLiteral("VMVerify.txt")));
        m_service = std::make_unique<TcpVerifyService>(
            *m_log,
            [this](const QString &number) {
                ++m_verified;
                if (m_keepNumbers)
                    m_numbers << number;
                if (m_verifyMs > 0)
                    QThread::msleep(m_verifyMs);
                if (const auto during = std::exchange(m_duringVerification, {}))
                    during();
                return number == kId ? QStringLiteral("1") : QStringLiteral("0");
            },
            nullptr, serviceClock());
        ASSERT_TRUE(m_service->listen(0)) << m_service->errorString().toStdString();
        connectClient(m_client);
    }
    // The service logs as it closes, with its clock: it goes before whatever a
    // derived fixture lent it.
    void TearDown() override { m_service.reset(); }

    // The service's clock; the system's unless a test moves it by hand.
    virtual const vm::TickClock *serviceClock() { return nullptr; }

    void setLimits(const std::function<void(verify::TcpLimits &)> &change)
    {
        verify::TcpLimits limits = m_service->limits();
        change(limits);
        m_service->setLimits(limits);
    }
    void connectClient(QTcpSocket &client)
    {
        const int before = m_service->connectionCount();
        client.connectToHost(QHostAddress::LocalHost, m_service->port());
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->connectionCount() > before; }, 10000));
    }
    static bool closedByStation(QTcpSocket &client)
    {
        return QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 10000);
    }
    // The address a client connects from.
    static bool bindTo(QTcpSocket &client, const char *host)
    {
        return client.bind(QHostAddress(QString::fromLatin1(host)));
    }
    // Leaves the station without the fixture's own client.
    void dropFixtureClient()
    {
        m_client.disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->connectionCount() == 0; }, 10000));
    }

    void send(const QByteArray &bytes)
    {
        m_client.write(bytes);
        m_client.flush();
    }
    // Lets the service read what was sent so far before more comes.
    void pause() { QTest::qWait(100); }
    QByteArray replies(int count)
    {
        const qint64 want = 13 * count;
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_client.bytesAvailable() >= want; }, 10000));
        return m_client.readAll();
    }
    QStringList logged() const { return verifytest::logTexts(verifytest::readGbkLines(m_log->fileName())); }

    QTemporaryDir m_dir;
    std::unique_ptr<verify::DayLog> m_log;
    std::unique_ptr<TcpVerifyService> m_service;
    QTcpSocket m_client;
    QStringList m_numbers;
    bool m_keepNumbers = true;
    qint64 m_verified = 0;
    int m_verifyMs = 0;   // how long each verification takes
    std::function<void()> m_duringVerification;   // run inside the next verification
};

TEST_F(TcpServiceTest, WholeRequestIsVerifiedAndAnswered)
{
    send(request(kId.toLatin1()));
    EXPECT_EQ(replies(1), kAccepted);
    EXPECT_EQ(m_numbers, QStringList{kId});
    EXPECT_EQ(logged(), (QStringList{QStringLiteral("包头长度：12"), QStringLiteral("收到证件号码：") + kId + QStringLiteral("，开始验证"),
                                     QStringLiteral("验证结果：1"), QStringLiteral("发送验证结果：1")}));
}

TEST_F(TcpServiceTest, NumberIsTrimmedOfBlanksAndControlCharacters)
{
    QByteArray padded = "\t  " + kId.toLatin1() + " \r\n";
    padded += QByteArray(64 - padded.size(), ' ');
    send(request(padded));
    EXPECT_EQ(replies(1), kAccepted);
    EXPECT_EQ(m_numbers, QStringList{kId});
}

TEST_F(TcpServiceTest, SplitRequestIsCollectedAcrossReads)
{
    const QByteArray whole = request(kId.toLatin1());
    send(whole.left(5));
    pause();
    send(whole.mid(5, 9));
    pause();
    send(whole.mid(14));
    EXPECT_EQ(replies(1), kAccepted);
    EXPECT_EQ(m_numbers, QStringList{kId});
}

TEST_F(TcpServiceTest, SeveralRequestsInOneSegmentAreAnsweredInOrder)
{
    send(request(kId.toLatin1()) + request("110101199202022222") + request(kId.toLatin1()));
    EXPECT_EQ(replies(3), kAccepted + kRefused + kAccepted);
    EXPECT_EQ(m_numbers, (QStringList{kId, QStringLiteral("110101199202022222"), kId}));
}

struct LengthCase {
    const char *name;
    qint32 length;
    const char *logged;
};

void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.name; }

class BadLength : public TcpServiceTest, public testing::WithParamInterface<LengthCase> {};

// A length outside 1 to the bound is answered "0" at once and nothing is verified.
// Without a body (0 or less) the connection stays in step and reads on; after
// a longer length the station closes it, and a new connection is served.
TEST_P(BadLength, AnsweredZeroThenInStepOrClosed)
{
    const LengthCase &c = GetParam();
    QByteArray bytes = header(c.length);
    if (c.length > 0 && c.length < 10000)
        bytes += QByteArray(c.length, '7');
    send(bytes);
    EXPECT_EQ(replies(1), kRefused);
    EXPECT_TRUE(m_numbers.isEmpty());
    EXPECT_EQ(logged(), (QStringList{QStringLiteral("包头长度：12"), QString::fromUtf8(c.logged),
                                     QStringLiteral("发送验证结果：0")}));
    QTcpSocket next;
    if (c.length > 0) {
        EXPECT_TRUE(closedByStation(m_client));
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_service->connectionCount() == 0; }, 10000));
        connectClient(next);
    }
    QTcpSocket &client = c.length > 0 ? next : m_client;
    client.write(request(kId.toLatin1()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() >= 13; }, 10000));
    EXPECT_EQ(client.readAll(), kAccepted);
    EXPECT_EQ(m_numbers, QStringList{kId});
}

INSTANTIATE_TEST_SUITE_P(Table, BadLength,
                         testing::Values(LengthCase{"Zero", 0, "证件号码为空"},
                                         LengthCase{"Negative", -18, "证件号码为空"},
                                         LengthCase{"MostNegative", INT32_MIN, "证件号码为空"},
                                         LengthCase{"OneTooLong", TcpVerifyService::kMaxLength + 1, "证件号码长度错误：4097"},
                                         LengthCase{"Huge", INT32_MAX, "证件号码长度错误：2147483647"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct PaddedCase {
    const char *name;
    qint32 length;
    QByteArray number;      // padded with blanks and control characters to the length
    QByteArray answer;
    const char *refusal;    // logged in its place when the number is not verified
};

void PrintTo(const PaddedCase &c, std::ostream *os) { *os << c.name; }

class PaddedNumber : public TcpServiceTest, public testing::WithParamInterface<PaddedCase> {};

// A number padded to any length up to the bound is trimmed and verified, and
// the connection reads on in step; a number that is still too long trimmed is
// refused unverified. Beyond the bound nothing is read: "0", and the
// connection closed.
TEST_P(PaddedNumber, IsTrimmedUpToTheBound)
{
    const PaddedCase &c = GetParam();
    QByteArray padded = "\t \x01" + c.number + " \r\n";
    padded += QByteArray(c.length - padded.size(), ' ');
    send(header(c.length) + padded);
    EXPECT_EQ(replies(1), c.answer);
    if (!c.refusal) {
        EXPECT_EQ(m_numbers, QStringList{QString::fromLatin1(c.number)});
    } else {
        EXPECT_TRUE(m_numbers.isEmpty());
        EXPECT_EQ(logged().value(1), QString::fromUtf8(c.refusal));
    }
    if (c.length > TcpVerifyService::kMaxLength) {
        EXPECT_TRUE(closedByStation(m_client));
        return;
    }
    send(request(kId.toLatin1()));
    EXPECT_EQ(replies(1), kAccepted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PaddedNumber,
    testing::Values(PaddedCase{"To64", 64, kId.toLatin1(), kAccepted, nullptr},
                    PaddedCase{"To65", 65, kId.toLatin1(), kAccepted, nullptr},
                    PaddedCase{"To128", 128, unknownNumber(1), kRefused, nullptr},
                    PaddedCase{"To1024", 1024, kId.toLatin1(), kAccepted, nullptr},
                    PaddedCase{"ToTheBound", TcpVerifyService::kMaxLength, kId.toLatin1(), kAccepted, nullptr},
                    PaddedCase{"LongerThanANumber", 128, QByteArray(65, '1'), kRefused, "证件号码长度错误：65"},
                    PaddedCase{"BeyondTheBound", TcpVerifyService::kMaxLength + 1, kId.toLatin1(), kRefused,
                               "证件号码长度错误：4097"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TcpServiceTest, BlankNumberIsEmpty)
{
    send(request("    \t "));
    EXPECT_EQ(replies(1), kRefused);
    EXPECT_TRUE(m_numbers.isEmpty());
    EXPECT_EQ(logged()[1], QStringLiteral("证件号码为空"));
}

TEST_F(TcpServiceTest, GbkNumberIsDecoded)
{
    send(request(QByteArray::fromHex("d5c5c8fd") + "123"));
    EXPECT_EQ(replies(1), kRefused);
    EXPECT_EQ(m_numbers, QStringList{QStringLiteral("张三123")});
}

// The end of the client's stream arrives while its number is verified: the
// answer still reaches it.
TEST_F(TcpServiceTest, HalfClosedClientReceivesItsReply)
{
    m_verifyMs = 300;
    send(request(kId.toLatin1()));
    ASSERT_EQ(::shutdown(int(m_client.socketDescriptor()), SHUT_WR), 0);
    EXPECT_EQ(replies(1), kAccepted);
    EXPECT_EQ(logged().last(), QStringLiteral("发送验证结果：1"));
}

// Control characters inside a number make it no number: it is not verified,
// and it cannot add lines of its own to the day log.
TEST_F(TcpServiceTest, LineBreakInANumberIsNoNumber)
{
    const QByteArray forged = kId.toLatin1() + "\r\n2001-01-01 00:00:00 - " + vm::toGbk(QStringLiteral("验证结果：1"));
    send(request(forged));
    send(request(kId.left(6).toLatin1() + '\t' + kId.mid(6).toLatin1()));
    EXPECT_EQ(replies(2), kRefused + kRefused);
    EXPECT_TRUE(m_numbers.isEmpty());
    const QStringList lines = verifytest::readGbkLines(m_log->fileName());
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(verifytest::logTexts(lines)[1],
              QStringLiteral("证件号码无效：") + kId + QStringLiteral("\\x0D\\x0A2001-01-01 00:00:00 - 验证结果：1"));
    EXPECT_EQ(verifytest::logTexts(lines)[4],
              QStringLiteral("证件号码无效：") + kId.left(6) + QStringLiteral("\\x09") + kId.mid(6));
}

// At the cap the connection idle the longest of one host makes way once it
// has been idle a while: a new client with a request is served then.
TEST_F(TcpServiceTest, AtTheCapTheIdlestConnectionMakesWay)
{
    setLimits([](verify::TcpLimits &l) {
        l.maxConnections = 2;
        l.makeWayIdleMs = 300;
        l.placeCheckMs = 20;
    });
    QTcpSocket talking, newcomer;
    connectClient(talking);
    talking.write(request(kId.toLatin1()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return talking.bytesAvailable() >= 13; }, 10000));
    talking.readAll();

    newcomer.connectToHost(QHostAddress::LocalHost, m_service->port());
    newcomer.write(request(kId.toLatin1()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return newcomer.bytesAvailable() >= 13; }, 10000));
    EXPECT_EQ(newcomer.readAll(), kAccepted);
    EXPECT_TRUE(closedByStation(m_client)) << "the connection idle since it was made";
    EXPECT_EQ(talking.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(m_service->connectionCount(), 2);
}

// A client of a plain socket that has sent its request: what came back, and
// whether the station has closed the connection.
class RawClient {
public:
    explicit RawClient(quint16 port) : m_fd(rawConnect(port)) {}
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool send(const QByteArray &bytes) const
    {
        return m_fd >= 0 && ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Takes what has come; true once the station has closed the connection.
    bool poll()
    {
        char buffer[64];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                m_received.append(buffer, n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return false;
            return true;   // the end of the stream, or reset
        }
    }
    const QByteArray &received() const { return m_received; }
    bool endSending() const { return ::shutdown(m_fd, SHUT_WR) == 0; }

private:
    int m_fd;
    QByteArray m_received;
};

struct BusyCase {
    const char *name;
    bool slowVerification;   // otherwise the station is held up outside any request
};

void PrintTo(const BusyCase &c, std::ostream *os) { *os << c.name; }

class BusyAtTheCap : public TcpServiceTest, public testing::WithParamInterface<BusyCase> {};

// While the station is busy, one client more than the cap connects after
// another and each sends a whole request; the station takes as many as it has
// places for when it is free again. Every request is answered: the clients
// over the cap wait unread until a connection has been idle a while (the
// first client's, then an answered one) and makes way; nobody is refused.
TEST_P(BusyAtTheCap, EveryRequestIsAnsweredAndTheExtraClientsWaitForAPlace)
{
    const int cap = m_service->limits().maxConnections;
    setLimits([cap](verify::TcpLimits &l) {
        l.maxPerHost = cap;   // every client comes from one address
        l.makeWayIdleMs = 300;
        l.placeCheckMs = 20;
    });
    const QByteArray asked = request(kId.toLatin1());
    std::vector<std::unique_ptr<RawClient>> clients;
    const auto connectAll = [&] {
        for (int i = 0; i <= cap; ++i) {
            clients.push_back(std::make_unique<RawClient>(m_service->port()));
            ASSERT_TRUE(clients.back()->send(asked)) << "client " << i;
        }
    };
    if (GetParam().slowVerification) {
        m_duringVerification = connectAll;
        send(asked);
        EXPECT_EQ(replies(1), kAccepted);
        ASSERT_EQ(clients.size(), size_t(cap + 1));
    } else {
        connectAll();   // the event loop does not run meanwhile
        if (HasFatalFailure())
            return;
    }

    std::vector<bool> closed(clients.size(), false);
    const auto answered = [&] {
        for (size_t i = 0; i < clients.size(); ++i)
            if (!closed[i])
                closed[i] = clients[i]->poll();
        return std::all_of(clients.begin(), clients.end(), [](const auto &c) { return c->received().size() >= 13; });
    };
    EXPECT_TRUE(QTest::qWaitFor(answered, 30000));
    for (size_t i = 0; i < clients.size(); ++i)
        EXPECT_EQ(clients[i]->received(), kAccepted) << "client " << i;
    EXPECT_TRUE(closedByStation(m_client)) << "idle the longest";
    EXPECT_EQ(m_verified, cap + 1 + (GetParam().slowVerification ? 1 : 0));
    EXPECT_EQ(m_service->connectionCount(), cap);
    EXPECT_TRUE(logged().filter(QStringLiteral("拒绝新连接")).isEmpty());

    // Answered and idle, a connection makes way for the next client too.
    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, m_service->port());
    next.write(asked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.bytesAvailable() >= 13; }, 10000));
    EXPECT_EQ(next.readAll(), kAccepted);
}

INSTANTIATE_TEST_SUITE_P(Table, BusyAtTheCap,
                         testing::Values(BusyCase{"SlowVerification", true}, BusyCase{"StationHeldUp", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TcpServiceTest, IdleConnectionIsClosed)
{
    setLimits([](verify::TcpLimits &l) { l.idleMs = 200; });
    QTcpSocket quiet, answered;
    connectClient(quiet);
    connectClient(answered);
    answered.write(request(kId.toLatin1()));
    EXPECT_TRUE(closedByStation(quiet));
    EXPECT_TRUE(closedByStation(answered));
    EXPECT_EQ(answered.readAll(), kAccepted) << "its answer came before it fell idle";
    EXPECT_EQ(m_client.state(), QAbstractSocket::ConnectedState) << "made under the limits before";
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_service->connectionCount() == 1; }, 10000));
}

// A flood of identical refusals is written once, then counted: the count
// comes when a different request ends the burst, or after a quiet spell.
TEST_F(TcpServiceTest, FloodOfIdenticalRefusalsIsLoggedOnceWithACount)
{
    setLimits([](verify::TcpLimits &l) { l.burstEndMs = 100; });
    QByteArray flood;
    for (int i = 0; i < 300; ++i)
        flood += header(0);
    send(flood);
    EXPECT_EQ(replies(300).size(), 300 * 13);
    send(request(kId.toLatin1()));
    EXPECT_EQ(replies(1), kAccepted);
    send(header(0) + header(0) + header(0));
    EXPECT_EQ(replies(3).size(), 3 * 13);
    const QStringList empty{QStringLiteral("包头长度：12"), QStringLiteral("证件号码为空"), QStringLiteral("发送验证结果：0")};
    const QStringList accepted{QStringLiteral("包头长度：12"), QStringLiteral("收到证件号码：") + kId + QStringLiteral("，开始验证"),
                               QStringLiteral("验证结果：1"), QStringLiteral("发送验证结果：1")};
    const QStringList expected =
        empty + QStringList{QStringLiteral("以上请求又重复299次")} + accepted + empty + QStringList{QStringLiteral("以上请求又重复2次")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged().size() == expected.size(); }, 10000));
    EXPECT_EQ(logged(), expected);
}

// A client that sends and never reads: the station stops reading from it once
// a few of its answers wait, so the client blocks and the station holds no
// more than a few kilobytes for it; others are still served.
TEST_F(TcpServiceTest, ClientThatNeverReadsCannotGrowTheStation)
{
    m_keepNumbers = false;
    // A small window: the answers it leaves unread fill the system's buffers soon.
    const int fd = rawConnect(m_service->port(), 4096);
    ASSERT_GE(fd, 0);
    const timeval sendTimeout{0, 200000};
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout), 0);
    QByteArray burst;
    for (int i = 0; i < 1000; ++i)
        burst += request("110101199202022222");
    std::atomic<bool> stop{false}, blocked{false};
    std::thread flood([&] {
        while (!stop) {
            const ssize_t n = ::send(fd, burst.constData(), size_t(burst.size()), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                blocked = true;
            else if (n < 0)
                return;
        }
    });
    const qint64 before = residentBytes();
    qint64 held = 0;
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < 3000) {
        QTest::qWait(20);
        held = std::max(held, m_service->heldBytes());
    }
    EXPECT_TRUE(blocked) << "the station went on reading from a client that takes no answers; verified "
                         << m_verified;
    const verify::TcpLimits &l = m_service->limits();
    EXPECT_LE(held, TcpVerifyService::kReadAheadBytes + l.maxUnsentBytes + 13 * l.requestsPerTurn);
    EXPECT_LT(residentBytes() - before, 16 * 1024 * 1024);
    EXPECT_GT(m_verified, 0);

    send(request(kId.toLatin1()));
    EXPECT_EQ(replies(1), kAccepted) << "another client is served meanwhile";
    stop = true;
    flood.join();
    ::close(fd);
}

// A client that sends long requests in one go and takes its answers late:
// while the station waits for it to take them, the request the read-ahead
// cut in two waits for its rest, which the client's flow control holds back,
// and is never answered from its half. Every request is answered as sent.
TEST_F(TcpServiceTest, RequestCutByTheReadAheadWaitsWhileAnswersWait)
{
    // More answers than the system's buffers hold, so that the station stops.
    constexpr int kRequests = 5000;
    setLimits([](verify::TcpLimits &l) {
        l.maxUnsentBytes = 13;
    });
    // Two of them do not fit in the read-ahead: every read cuts one.
    const QByteArray padded = request(QByteArray(3000 - kId.size(), ' ') + kId.toLatin1());
    ASSERT_GT(2 * padded.size(), TcpVerifyService::kReadAheadBytes);
    const int fd = rawConnect(m_service->port(), 4096);
    ASSERT_GE(fd, 0);
    const timeval sendTimeout{0, 100000};
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        qsizetype at = 0;   // of the request being sent
        while (sent < kRequests && !stop) {
            const ssize_t n = ::send(fd, padded.constData() + at, size_t(padded.size() - at), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return;
            at += std::max<ssize_t>(n, 0);
            if (at == padded.size()) {
                at = 0;
                ++sent;
            }
        }
    });
    // The client takes no answer for a while: the station stops reading once
    // they fill the system's buffers, well within this.
    QTest::qWait(500);
    EXPECT_LT(sent, kRequests) << "the station never had to stop";
    QByteArray answers;
    bool closed = false;
    const auto allTaken = [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) != 0;) {
            if (n < 0)
                return answers.size() >= 13 * kRequests;
            answers.append(buffer, n);
        }
        closed = true;
        return true;
    };
    // The event loop runs all the while: a request is a few turns of it.
    QElapsedTimer taking;
    taking.start();
    while (!allTaken() && taking.elapsed() < 20000)
        QTest::qWait(5);
    stop = true;
    sender.join();
    ::close(fd);
    EXPECT_FALSE(closed) << "the station closed the connection";
    EXPECT_EQ(sent, kRequests);
    ASSERT_EQ(answers.size(), 13 * kRequests);
    for (int i = 0; i < kRequests; ++i)
        ASSERT_EQ(answers.mid(13 * i, 13), kAccepted) << "answer " << i;
    EXPECT_EQ(m_numbers.count(kId), kRequests);
}

// A client that sends its requests in one go is served a few at a time, in
// turn with the others: a request of another client waits for a turn of the
// flood, never for the whole flood.
TEST_F(TcpServiceTest, PipeliningClientDoesNotHoldUpAnother)
{
    m_verifyMs = 1;
    QByteArray requests;
    for (int i = 0; i < 1000; ++i)
        requests += request(unknownNumber(i));
    PipeliningClient flood(m_service->port(), requests, 1000);
    ASSERT_TRUE(flood.connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_numbers.size() > 50; }, 10000));
    const qsizetype sentAt = m_numbers.size();
    send(request(kId.toLatin1()));
    EXPECT_EQ(replies(1), kAccepted);
    const qsizetype servedAt = m_numbers.indexOf(kId);
    ASSERT_GE(servedAt, sentAt);
    EXPECT_LE(servedAt - sentAt, 4 * m_service->limits().requestsPerTurn)
        << "flood requests verified before it: " << servedAt - sentAt;
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.answers() == 1000; }, 60000));
}

// A flood of connections over one address's share waits in the system's
// queue; the station takes it a few at a time, with its timers (the card
// reader's among them) running between turns, never the whole flood at once.
TEST_F(TcpServiceTest, AFloodOfNewcomersIsTakenAFewAtATime)
{
    constexpr int kFlood = 100;
    setLimits([](verify::TcpLimits &l) {
        l.maxPerHost = 1;              // the fixture's client holds the address's one place
        l.makeWayIdleMs = 60 * 1000;   // and keeps it
    });
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < kFlood; ++i)
        flood.push_back(std::make_unique<RawClient>(m_service->port()));
    std::vector<bool> closed(flood.size(), false);
    int closedCount = 0;
    int mostInOneTurn = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        int now = 0;
        for (size_t i = 0; i < flood.size(); ++i) {
            if (!closed[i] && flood[i]->poll()) {
                closed[i] = true;
                ++now;
            }
        }
        closedCount += now;
        mostInOneTurn = std::max(mostInOneTurn, now);
    });
    tick.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount == kFlood; }, 10000)) << closedCount << " refused";
    EXPECT_LE(mostInOneTurn, 2 * TcpVerifyService::kAcceptsPerTurn);
    EXPECT_EQ(m_service->connectionCount(), 1);
}

// One connection sending distinct unknown numbers: only a few of its refusals
// a second are written in full, the others are counted by the shared rule
// (at the start, once a minute, at the end); every acceptance keeps its lines.
TEST_F(TcpServiceTest, FloodOfDistinctRefusalsIsCounted)
{
    setLimits([](verify::TcpLimits &l) { l.burstEndMs = 200; });
    QByteArray requests;
    int refusals = 0;
    for (int i = 0; i < 1000; ++i) {
        const bool known = i % 250 == 249;
        requests += request(known ? kId.toLatin1() : unknownNumber(i));
        refusals += known ? 0 : 1;
    }
    QElapsedTimer run;
    run.start();
    send(requests);
    EXPECT_EQ(replies(1000).size(), 1000 * 13);
    const qint64 seconds = run.elapsed() / 1000 + 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged().last().contains(QStringLiteral("已恢复")); }, 10000));

    const QStringList lines = logged();
    EXPECT_EQ(lines.count(QStringLiteral("验证结果：1")), 4);
    const qsizetype written = lines.count(QStringLiteral("验证结果：0"));
    EXPECT_LE(written, m_service->limits().loggedRefusalsPerSecond * seconds);
    const QStringList counted = lines.filter(QStringLiteral("请求过于频繁"));
    ASSERT_FALSE(counted.isEmpty());
    EXPECT_TRUE(counted[0].startsWith(QStringLiteral("客户端127.0.0.1:")));
    EXPECT_EQ(written + droppedRefusals(counted), refusals);
    EXPECT_LE(lines.size(), 4 * (written + 4) + counted.size());
}

// The service on a clock that moves only when a test moves it.
class ManualClockTcpTest : public TcpServiceTest {
protected:
    const vm::TickClock *serviceClock() override { return &m_clock; }
    vm::ManualTickClock m_clock{5000};
};

// A client that spreads its refusals over many connections writes no more of
// them in full than one connection may; the others are counted as one.
TEST_F(ManualClockTcpTest, RefusalAllowanceIsTheStationsNotAConnections)
{
    setLimits([](verify::TcpLimits &l) { l.burstEndMs = 100; });
    const int allowance = m_service->limits().loggedRefusalsPerSecond;
    constexpr int kConnections = 5, kEach = 4;
    int next = 0;
    const auto refuseOverMany = [&] {
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int c = 0; c < kConnections; ++c) {
            clients.push_back(std::make_unique<QTcpSocket>());
            connectClient(*clients.back());
            QByteArray requests;
            for (int i = 0; i < kEach; ++i)
                requests += request(unknownNumber(next++));
            clients.back()->write(requests);
        }
        for (const auto &client : clients)
            EXPECT_TRUE(QTest::qWaitFor([&] { return client->bytesAvailable() >= 13 * kEach; }, 10000));
    };

    refuseOverMany();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged().last().contains(QStringLiteral("已恢复")); }, 10000));
    QStringList lines = logged();
    EXPECT_EQ(lines.count(QStringLiteral("验证结果：0")), allowance) << "all within one second";
    QStringList counted = lines.filter(QStringLiteral("请求过于频繁"));
    EXPECT_EQ(counted.size(), 2) << "one count for all connections, started and ended: " << counted.join(u'\n').toStdString();
    EXPECT_EQ(droppedRefusals(counted), kConnections * kEach - allowance);

    m_clock.advance(1000);
    refuseOverMany();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged().size() > lines.size() && logged().last().contains(QStringLiteral("已恢复")); }, 10000));
    lines = logged();
    EXPECT_EQ(lines.count(QStringLiteral("验证结果：0")), 2 * allowance) << "a new second, a new allowance";
    counted = lines.filter(QStringLiteral("请求过于频繁"));
    EXPECT_EQ(droppedRefusals(counted), 2 * (kConnections * kEach - allowance));
}

// Slow clients of one address, each sending its request a byte a second, hold
// at most their share of the places, and another address is answered every
// second meanwhile. Each slow request is given up at its deadline, unanswered,
// and its connection closed; the slow clients over the share are closed
// unread; the day log says each once for the burst.
TEST_F(ManualClockTcpTest, SlowConnectionsOfOneHostLeaveRoomForOthers)
{
    dropFixtureClient();
    setLimits([](verify::TcpLimits &l) { l.burstEndMs = 300; });
    const verify::TcpLimits &l = m_service->limits();
    const size_t share = size_t(l.maxPerHost);
    const QByteArray dribbled = request(kId.toLatin1());
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < l.maxConnections; ++i) {
        slow.push_back(std::make_unique<RawClient>(m_service->port()));
        ASSERT_TRUE(slow.back()->send(dribbled.left(1)));
    }
    std::vector<bool> closed(slow.size(), false);
    const auto closedNow = [&] {
        for (size_t i = 0; i < slow.size(); ++i)
            if (!closed[i])
                closed[i] = slow[i]->poll();
        return size_t(std::count(closed.begin(), closed.end(), true));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedNow() == slow.size() - share; }, 10000));
    EXPECT_EQ(std::count(closed.begin(), closed.begin() + qsizetype(share), true), 0) << "the first ones are taken";
    EXPECT_EQ(m_service->connectionCount(), int(share));

    const int deadline = l.requestDeadlineMs / 1000;
    for (int second = 1; second <= deadline + 2; ++second) {
        m_clock.advance(1000);
        for (size_t i = 0; i < share; ++i)
            slow[i]->send(dribbled.mid(second, 1));
        QTcpSocket other;
        ASSERT_TRUE(bindTo(other, kHostB));
        other.connectToHost(QHostAddress::LocalHost, m_service->port());
        other.write(request(kId.toLatin1()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.bytesAvailable() >= 13; }, 10000)) << "second " << second;
        EXPECT_EQ(other.readAll(), kAccepted);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return closedNow() == slow.size(); }, 10000));
    for (size_t i = 0; i < slow.size(); ++i)
        EXPECT_EQ(slow[i]->received(), QByteArray()) << "client " << i << ": no answer for half a request";
    EXPECT_EQ(m_verified, deadline + 2) << "only the other address's requests";
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged().filter(QStringLiteral("请求不完整")).size() == 2; }, 10000));
    const QStringList givenUp = logged().filter(QStringLiteral("请求不完整"));
    // The deadline passes as the next byte comes: it may or may not have been read.
    static const QRegularExpression start(
        QStringLiteral("^请求不完整（已收到\\d+字节），5秒内未收齐，不予应答，不再读取该连接：127\\.0\\.0\\.1:\\d+$"));
    EXPECT_TRUE(start.match(givenUp[0]).hasMatch()) << givenUp[0].toStdString();
    EXPECT_EQ(givenUp[1], givenUp[0] + QStringLiteral("（又出现%1次，已恢复）").arg(share - 1));

    ASSERT_TRUE(QTest::qWaitFor([&] { return logged().filter(QStringLiteral("拒绝新连接")).size() == 2; }, 10000));
    const QStringList refusals = logged().filter(QStringLiteral("拒绝新连接"));
    EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("客户端127.0.0.1的连接数已达上限%1，拒绝新连接：127.0.0.1:").arg(share)))
        << refusals[0].toStdString();
    EXPECT_EQ(refusals[1], refusals[0] + QStringLiteral("（又出现%1次，已恢复）").arg(slow.size() - share - 1));
}

// Two addresses over their share at the same time: each one's refusals are
// logged under its own address, once when they start and once with their
// count when they end, never counted under the other's.
TEST_F(ManualClockTcpTest, RefusalsOfTwoAddressesAreLoggedEachUnderItsOwn)
{
    constexpr int kRefusedEach = 3;
    setLimits([](verify::TcpLimits &l) {
        l.maxPerHost = 1;
        l.burstEndMs = 100;
    });
    QTcpSocket heldByB;
    ASSERT_TRUE(bindTo(heldByB, kHostB));
    connectClient(heldByB);
    std::vector<std::unique_ptr<RawClient>> refused;
    std::vector<std::unique_ptr<QTcpSocket>> refusedOfB;
    for (int i = 0; i < kRefusedEach; ++i) {
        refused.push_back(std::make_unique<RawClient>(m_service->port()));
        refusedOfB.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(bindTo(*refusedOfB.back(), kHostB));
        refusedOfB.back()->connectToHost(QHostAddress::LocalHost, m_service->port());
        EXPECT_TRUE(closedByStation(*refusedOfB.back())) << "newcomer " << i << " of B";
        EXPECT_TRUE(QTest::qWaitFor([&] { return refused.back()->poll(); }, 10000)) << "newcomer " << i << " of A";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged().filter(QStringLiteral("已恢复")).size() >= 2; }, 10000))
        << logged().join(u'\n').toStdString();
    const QStringList refusals = logged().filter(QStringLiteral("拒绝新连接"));
    for (const char *host : {kHostA, kHostB}) {
        const QString start = QStringLiteral("客户端%1的连接数已达上限1，拒绝新连接：%1:").arg(QLatin1String(host));
        const QStringList own = refusals.filter(start);
        ASSERT_EQ(own.size(), 2) << host << ": " << refusals.join(u'\n').toStdString();
        EXPECT_TRUE(own[0].startsWith(start)) << own[0].toStdString();
        EXPECT_EQ(own[1], own[0] + QStringLiteral("（又出现%1次，已恢复）").arg(kRefusedEach - 1));
    }
    EXPECT_EQ(refusals.size(), 4) << refusals.join(u'\n').toStdString();
}

// How the clients of two addresses keep their connections busy.
enum class Busy {
    WholeRequests,      // a whole request every little while, each answer read at once
    AnswersNeverRead,   // requests whose answers are never taken
    ByteAtATime,        // a byte every 1.9 s: never idle as long as a connection must be to make way
};

struct BusyAddressCase {
    const char *name;
    const char *hostA;
    const char *hostB;
    Busy busy;
};

void PrintTo(const BusyAddressCase &c, std::ostream *os) { *os << c.name; }

class BusyAddresses : public ManualClockTcpTest, public testing::WithParamInterface<BusyAddressCase> {};

// Two addresses (or one machine's IPv4 and IPv6 addresses) hold every place
// and keep each connection busy. Activity alone holds no place for ever: two
// newcomers of a third address are answered within a few seconds, on a clock
// that never lets a busy connection be idle long enough to make way (it
// stands still but for the steps of the client sending a byte at a time).
// The connection that gives way is the longest-held of the address holding
// the most, and only after its answer: every request the station took is
// answered. The day log says once that newcomers wait, and after a quiet
// spell without any, with how many more waited.
TEST_P(BusyAddresses, KeepNoNewcomerOfAThirdOut)
{
    const BusyAddressCase &c = GetParam();
    constexpr int kNewcomers = 2;
    dropFixtureClient();
    setLimits([](verify::TcpLimits &l) {
        l.placeCheckMs = 20;
        l.burstEndMs = 200;
    });
    const verify::TcpLimits &l = m_service->limits();
    const auto connectFrom = [&](QTcpSocket &socket, const char *host) {
        ASSERT_TRUE(bindTo(socket, host)) << host << ": " << socket.errorString().toStdString();
        const bool v6 = QHostAddress(QString::fromLatin1(host)).protocol() == QAbstractSocket::IPv6Protocol;
        socket.connectToHost(v6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost, m_service->port());
    };
    const QByteArray asked = request(unknownNumber(1));
    struct Kept {
        std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
        int asked = 0;
        int answered = 0;
    };
    std::vector<Kept> kept(size_t(l.maxConnections));
    for (size_t i = 0; i < kept.size(); ++i) {
        Kept &k = kept[i];
        if (c.busy == Busy::AnswersNeverRead)
            k.socket->setReadBufferSize(13);   // and never read: the system's buffers fill, slowly
        connectFrom(*k.socket, i % 2 ? c.hostB : c.hostA);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->connectionCount() == int(i) + 1; }, 10000));
        if (c.busy == Busy::WholeRequests)
            QObject::connect(k.socket.get(), &QTcpSocket::readyRead, [&k] {
                while (k.socket->bytesAvailable() >= 13) {
                    EXPECT_EQ(k.socket->read(13), kRefused);
                    ++k.answered;
                }
            });
    }
    const auto askAll = [&] {
        for (Kept &k : kept) {
            if (k.socket->state() == QAbstractSocket::ConnectedState) {
                k.socket->write(c.busy == Busy::ByteAtATime ? asked.mid(k.asked, 1) : asked);
                ++k.asked;
            }
        }
    };
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, askAll);
    askAll();
    if (c.busy == Busy::ByteAtATime)
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->heldBytes() == qint64(kept.size()); }, 10000));
    else
        pump.start(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_verified >= qint64(kept.size()) || c.busy == Busy::ByteAtATime; }, 10000));

    std::vector<std::unique_ptr<QTcpSocket>> newcomers;
    for (int i = 0; i < kNewcomers; ++i) {
        newcomers.push_back(std::make_unique<QTcpSocket>());
        connectFrom(*newcomers.back(), kHostC);
        newcomers.back()->write(request(kId.toLatin1()));
    }
    const QString waits = QStringLiteral("连接数已达上限%1，新连接排队等待空位").arg(l.maxConnections);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged().contains(waits); }, 10000));
    if (c.busy == Busy::ByteAtATime) {
        // A request cut short is given up at its deadline; until then its
        // connection waits for the rest.
        for (int step = 0; step <= l.requestDeadlineMs / 1900; ++step) {
            m_clock.advance(1900);
            askAll();
            QTest::qWait(20);
        }
    }
    for (int i = 0; i < kNewcomers; ++i) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return newcomers[size_t(i)]->bytesAvailable() >= 13; }, 10000))
            << "newcomer " << i;
        EXPECT_EQ(newcomers[size_t(i)]->readAll(), kAccepted) << "newcomer " << i;
    }
    pump.stop();
    EXPECT_LE(m_service->connectionCount(), l.maxConnections);

    if (c.busy == Busy::WholeRequests) {
        // Requests sent after the end of its stream reach no one; every one the station took is answered.
        const auto settled = [&] {
            return std::all_of(kept.begin(), kept.end(), [](const Kept &k) {
                return k.answered == k.asked || k.socket->state() != QAbstractSocket::ConnectedState;
            });
        };
        EXPECT_TRUE(QTest::qWaitFor(settled, 10000));
        int answered = kNewcomers;
        for (const Kept &k : kept)
            answered += k.answered;
        EXPECT_EQ(answered, m_verified) << "every request verified is answered";
        EXPECT_NE(kept[0].socket->state(), QAbstractSocket::ConnectedState) << "the longest-held gave way";
        EXPECT_NE(kept[1].socket->state(), QAbstractSocket::ConnectedState) << "then the other address's";
        EXPECT_GT(kept[0].answered, 0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged().filter(waits).size() == 2; }, 10000))
        << logged().filter(waits).join(u'\n').toStdString();
    EXPECT_EQ(logged().filter(waits), (QStringList{waits, waits + QStringLiteral("（又出现%1次，已恢复）").arg(kNewcomers - 1)}));
}

INSTANTIATE_TEST_SUITE_P(Table, BusyAddresses,
                         testing::Values(BusyAddressCase{"WholeRequests", kHostA, kHostB, Busy::WholeRequests},
                                         BusyAddressCase{"AnswersNeverRead", kHostA, kHostB, Busy::AnswersNeverRead},
                                         BusyAddressCase{"ByteEvery1900ms", kHostA, kHostB, Busy::ByteAtATime},
                                         BusyAddressCase{"IPv4AndIPv6OfOneMachine", kHostA, "::1", Busy::WholeRequests}),
                         [](const auto &info) { return std::string(info.param.name); });

// A number padded to 1,000 bytes: its request spans several segments.
QByteArray paddedRequest() { return request(QByteArray(1000 - kId.size(), ' ') + kId.toLatin1()); }

struct HeldBackCase {
    const char *name;
    qsizetype cut;   // bytes of the request sent before the pause
};

void PrintTo(const HeldBackCase &c, std::ostream *os) { *os << c.name; }

class HeldBack : public ManualClockTcpTest, public testing::WithParamInterface<HeldBackCase> {};

// A request held back mid-way for anything short of its deadline (a client
// that pauses, flow control holding its rest) is answered whole, once: the
// station waits for the length it announced, however long the line is quiet,
// and reads on in step afterwards.
TEST_P(HeldBack, RequestIsAnsweredWhole)
{
    const HeldBackCase &c = GetParam();
    setLimits([](verify::TcpLimits &l) { l.deadlineCheckMs = 10; });
    const QByteArray padded = paddedRequest();
    send(padded.left(c.cut));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->heldBytes() == c.cut; }, 10000));
    m_clock.advance(std::uint32_t(m_service->limits().requestDeadlineMs - 1));
    // Gives a station that answers halves its chance to; one that waits cannot fail here.
    QTest::qWait(100);
    EXPECT_EQ(m_client.bytesAvailable(), 0) << "nothing answered from a half";
    send(padded.mid(c.cut));
    EXPECT_EQ(replies(1), kAccepted);
    send(request(kId.toLatin1()));
    EXPECT_EQ(replies(1), kAccepted) << "in step after it";
    EXPECT_EQ(m_numbers, (QStringList{kId, kId}));
    EXPECT_TRUE(logged().filter(QStringLiteral("证件号码为空")).isEmpty());
    EXPECT_TRUE(logged().filter(QStringLiteral("证件号码长度错误")).isEmpty());
    EXPECT_TRUE(logged().filter(QStringLiteral("请求不完整")).isEmpty());
    EXPECT_EQ(m_client.state(), QAbstractSocket::ConnectedState);
}

INSTANTIATE_TEST_SUITE_P(Table, HeldBack,
                         testing::Values(HeldBackCase{"InTheFirstWord", 2}, HeldBackCase{"InTheLength", 5},
                                         HeldBackCase{"AfterTheHeader", 12}, HeldBackCase{"HalfTheNumber", 12 + 500},
                                         HeldBackCase{"AllButOneByte", 12 + 999}),
                         [](const auto &info) { return std::string(info.param.name); });

struct GivenUpCase {
    const char *name;
    qsizetype sent;     // bytes of the request that come in time
    bool endOfStream;   // the client then shuts down its sending side; otherwise the deadline passes
};

void PrintTo(const GivenUpCase &c, std::ostream *os) { *os << c.name; }

class GivenUp : public ManualClockTcpTest, public testing::WithParamInterface<GivenUpCase> {};

// A request still partial at its deadline, or when its client ends its
// stream, is given up: no answer for its half, and the connection reads no
// more, so its rest, coming late, is never read as a request of its own. The
// answer owed before it still goes out; the day log says so once.
TEST_P(GivenUp, PartialRequestIsNeverAnsweredNorItsRestRead)
{
    const GivenUpCase &c = GetParam();
    dropFixtureClient();
    setLimits([](verify::TcpLimits &l) { l.deadlineCheckMs = 10; });
    const QByteArray padded = paddedRequest();
    RawClient client(m_service->port());
    ASSERT_TRUE(client.send(request(kId.toLatin1()) + padded.left(c.sent)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_numbers.size() == 1 && m_service->heldBytes() == c.sent; }, 10000));
    if (c.endOfStream)
        ASSERT_TRUE(client.endSending());
    else
        m_clock.advance(std::uint32_t(m_service->limits().requestDeadlineMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.poll(); }, 10000)) << "the station ends its side";
    EXPECT_EQ(client.received(), kAccepted) << "the whole request's answer, none for the half";
    if (!c.endOfStream) {
        EXPECT_TRUE(client.send(padded.mid(c.sent) + request(kId.toLatin1())));
        ASSERT_TRUE(client.endSending());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->connectionCount() == 0; }, 10000));
    EXPECT_EQ(m_numbers, QStringList{kId});
    const QStringList givenUp = logged().filter(QStringLiteral("请求不完整"));
    ASSERT_EQ(givenUp.size(), 1) << givenUp.join(u'\n').toStdString();
    EXPECT_TRUE(givenUp[0].startsWith(QStringLiteral("请求不完整（已收到%1字节），%2，不予应答，不再读取该连接：127.0.0.1:")
                                          .arg(c.sent)
                                          .arg(c.endOfStream ? QStringLiteral("客户端已结束发送")
                                                             : QStringLiteral("5秒内未收齐"))))
        << givenUp[0].toStdString();
    EXPECT_EQ(logged().filter(QStringLiteral("包头长度")).size(), 1) << "the whole request only";
}

INSTANTIATE_TEST_SUITE_P(Table, GivenUp,
                         testing::Values(GivenUpCase{"OneByteThenTheEnd", 1, true},
                                         GivenUpCase{"PartOfTheHeaderAtTheDeadline", 7, false},
                                         GivenUpCase{"HeaderOnlyThenTheEnd", 12, true},
                                         GivenUpCase{"HalfTheNumberAtTheDeadline", 12 + 500, false},
                                         GivenUpCase{"AllButOneByteThenTheEnd", 12 + 999, true},
                                         GivenUpCase{"AllButOneByteAtTheDeadline", 12 + 999, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// What a connection holds when the newcomer comes.
enum class Holds {
    Nothing,
    Request,          // a whole request, read and waiting for its turn
    PartOfARequest,   // its header only, read; the rest still to come
};

struct HeldConnection {
    const char *host;
    Holds holds;
};

struct MakeWayCase {
    const char *name;
    QList<HeldConnection> held;   // made in this order, the first idle longest; as many as the cap
    const char *newcomer;         // its host
    int closed;                   // the one that makes way
    bool afterTheAnswers;         // only once the request it holds is answered; the newcomer waits meanwhile
    int idleMs = 0;               // how long all are idle when the newcomer knocks; 0: as long as they must be
};

void PrintTo(const MakeWayCase &c, std::ostream *os) { *os << c.name; }

// As idle as clients that keep their connections and ask every few seconds
// are between two requests.
constexpr int kAskingEveryMs = 3000;

class MakeWay : public ManualClockTcpTest, public testing::WithParamInterface<MakeWayCase> {};

// Which connection makes way at the cap, through real connections from two
// loopback addresses, all idle a while when the newcomer knocks. Turns serve
// nothing while the station fills, so that a request sent stays waiting; then
// every connection left is served.
TEST_P(MakeWay, AtTheCap)
{
    const MakeWayCase &c = GetParam();
    dropFixtureClient();
    setLimits([&](verify::TcpLimits &l) {
        l.maxConnections = int(c.held.size());
        l.requestsPerTurn = 0;
        l.placeCheckMs = 20;
    });
    const std::uint32_t idleAWhile = m_service->limits().makeWayIdleMs;
    const std::uint32_t idleFirst = c.idleMs > 0 ? std::uint32_t(c.idleMs) : idleAWhile;
    const QByteArray asked = request(kId.toLatin1());
    const auto sentFirst = [&](Holds holds) -> qsizetype {
        switch (holds) {
        case Holds::Nothing: return 0;
        case Holds::Request: return asked.size();
        case Holds::PartOfARequest: return TcpVerifyService::kHeaderBytes;
        }
        return 0;
    };
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    qint64 waitingBytes = 0;
    for (const HeldConnection &h : c.held) {
        m_clock.advance(10);
        clients.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(bindTo(*clients.back(), h.host)) << clients.back()->errorString().toStdString();
        connectClient(*clients.back());
        if (const qsizetype sent = sentFirst(h.holds); sent > 0) {
            clients.back()->write(asked.left(sent));
            waitingBytes += sent;
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->heldBytes() == waitingBytes; }, 10000));
        }
    }
    m_clock.advance(idleFirst);
    QTcpSocket newcomer;
    ASSERT_TRUE(bindTo(newcomer, c.newcomer));
    newcomer.connectToHost(QHostAddress::LocalHost, m_service->port());
    newcomer.write(asked);
    QTcpSocket &closed = *clients[size_t(c.closed)];
    if (c.afterTheAnswers) {
        QTest::qWait(200);
        for (const auto &client : clients)
            EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState) << "every connection holds a request";
        EXPECT_EQ(newcomer.state(), QAbstractSocket::ConnectedState) << "waits, unread";
        EXPECT_EQ(newcomer.bytesAvailable(), 0);
    } else {
        EXPECT_TRUE(closedByStation(closed));
    }

    setLimits([](verify::TcpLimits &l) { l.requestsPerTurn = 4; });
    for (size_t i = 0; i < clients.size(); ++i) {
        if (!c.afterTheAnswers && int(i) == c.closed)
            continue;
        clients[i]->write(asked.mid(sentFirst(c.held[qsizetype(i)].holds)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return clients[i]->bytesAvailable() >= 13; }, 10000));
        EXPECT_EQ(clients[i]->readAll(), kAccepted) << "every connection left is served";
    }
    if (c.afterTheAnswers) {
        m_clock.advance(idleAWhile);
        EXPECT_TRUE(closedByStation(closed));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return newcomer.bytesAvailable() >= 13; }, 10000));
    EXPECT_EQ(newcomer.readAll(), kAccepted);
    EXPECT_EQ(m_service->connectionCount(), c.held.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MakeWay,
    testing::Values(
        MakeWayCase{"IdlestOfOneHost", {{kHostA, Holds::Nothing}, {kHostA, Holds::Nothing}, {kHostA, Holds::Nothing}},
                    kHostA, 0, false},
        MakeWayCase{"HostHoldingMostBeforeTheIdlest",
                    {{kHostB, Holds::Nothing}, {kHostA, Holds::Nothing}, {kHostA, Holds::Nothing}, {kHostA, Holds::Nothing}},
                    kHostB, 1, false},
        MakeWayCase{"NewcomerCountsForItsHost",
                    {{kHostB, Holds::Nothing}, {kHostA, Holds::Nothing}, {kHostA, Holds::Nothing}, {kHostB, Holds::Nothing}},
                    kHostA, 1, false},
        MakeWayCase{"WaitingRequestOfTheBusiestHostStays", {{kHostA, Holds::Request}, {kHostB, Holds::Nothing}}, kHostA, 1,
                    false},
        MakeWayCase{"PartOfARequestOfTheIdlestStays", {{kHostA, Holds::PartOfARequest}, {kHostA, Holds::Nothing}}, kHostA,
                    1, false},
        MakeWayCase{"EveryRequestWaitingKeepsTheNewcomerWaiting",
                    {{kHostA, Holds::Request}, {kHostB, Holds::PartOfARequest}}, kHostB, 0, true},
        MakeWayCase{"IdleAFewSecondsTwoPerHost",
                    {{kHostA, Holds::Nothing}, {kHostA, Holds::Nothing}, {kHostB, Holds::Nothing}, {kHostB, Holds::Nothing}},
                    kHostC, 0, false, kAskingEveryMs},
        MakeWayCase{"IdleAFewSecondsOnePerHost",
                    {{kHostA, Holds::Nothing}, {kHostB, Holds::Nothing}}, kHostC, 0, false, kAskingEveryMs}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TcpReplyTest, ReplyBytes)
{
    EXPECT_EQ(TcpVerifyService::reply(QStringLiteral("1")), kAccepted);
    EXPECT_EQ(TcpVerifyService::reply(QStringLiteral("0")), kRefused);
}

} // namespace
