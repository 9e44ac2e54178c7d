// The TCP service in front of the real decision and database, over real
// sockets: numbers that are no numbers, a day log that cannot be written and
// a database that is down under a flood of requests.
#include "TcpVerifyService.h"
#include "VerifyFixture.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using namespace verifytest;

const QByteArray kAccepted = QByteArray::fromHex("AA55AA55000000010000001931");
const QByteArray kRefused = QByteArray::fromHex("AA55AA55000000010000001930");

class TcpStationTest : public VerifyFixture {
protected:
    void SetUp() override
    {
        VerifyFixture::SetUp();
        m_service = std::make_unique<verify::TcpVerifyService>(
            dayLogFile(), [this](const QString &number) { return flow().VerifyOverTcp(number); });
        ASSERT_TRUE(m_service->listen(0));
        m_client.connectToHost(QHostAddress::LocalHost, m_service->port());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_client.state() == QAbstractSocket::ConnectedState; }, 10000));
    }
    void TearDown() override
    {
        m_service.reset();
        VerifyFixture::TearDown();
    }

    QByteArray ask(const QByteArray &number)
    {
        m_client.write(tcpRequest(number));
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_client.bytesAvailable() >= 13; }, 30000));
        return m_client.read(13);
    }
    qsizetype debugLines(const QString &text) const { return debugLog().count(text); }

    std::unique_ptr<verify::TcpVerifyService> m_service;
    QTcpSocket m_client;
};

struct UndecodableCase {
    const char *name;
    QByteArray number;
};

void PrintTo(const UndecodableCase &c, std::ostream *os) { *os << c.name; }

class UndecodableNumber : public TcpStationTest, public testing::WithParamInterface<UndecodableCase> {};

// A called candidate whose row has an empty number stands beside the ones who
// send bytes that are no GBK text: nobody is let through, nothing is looked up.
TEST_P(UndecodableNumber, IsNeverFoundBesideARowWithAnEmptyNumber)
{
    StudentRow empty;
    empty.idCardNum.clear();
    empty.idCardNumEX.clear();
    const int id = addStudent(db(), empty);
    EXPECT_EQ(ask(GetParam().number), kRefused);
    EXPECT_EQ(hasVerify(id), 0);
    EXPECT_EQ(gate.opened, 0);
    EXPECT_TRUE(screen.shown.isEmpty()) << "refused before any lookup";
    ASSERT_EQ(dayLog().size(), 3);
    EXPECT_TRUE(dayLog()[1].startsWith(QStringLiteral("证件号码无效：\\x"))) << dayLog()[1].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, UndecodableNumber,
                         testing::Values(UndecodableCase{"LoneLeadByte", QByteArray::fromHex("81")},
                                         UndecodableCase{"LoneLeadByteAndBlank", QByteArray::fromHex("8120")},
                                         UndecodableCase{"LeadByteWithoutTrail", QByteArray::fromHex("8130")},
                                         UndecodableCase{"LoneLeadBytes", QByteArray::fromHex("818181")},
                                         UndecodableCase{"BadTrailAfterDigits", QByteArray("110101") + char(0x81)}),
                         [](const auto &info) { return std::string(info.param.name); });

// The day log cannot be written: a committed verification is answered and the
// gate opened; the failure is written to the debug log when it starts and
// when it ends, not once per line.
TEST_F(TcpStationTest, UnwritableDayLogStillAnswers)
{
    const QStringList numbers{kId, QStringLiteral("110101199202022222"), QStringLiteral("110101199303033333")};
    QList<int> ids;
    for (const QString &number : numbers) {
        StudentRow r;
        r.idCardNum = r.idCardNumEX = number;
        r.name = QStringLiteral("考生") + number.right(1);
        ids << addStudent(db(), r);
    }
    const QString file = dayLogFile().fileName();
    ASSERT_TRUE(QDir().mkpath(file)) << "a folder where the day file should be: unwritable, also for root";
    for (const QString &number : numbers)
        EXPECT_EQ(ask(number.toLatin1()), kAccepted);
    for (const int id : ids)
        EXPECT_EQ(hasVerify(id), 1);
    EXPECT_EQ(gate.opened, 3);
    EXPECT_EQ(debugLines(QStringLiteral("写日志失败：")), 1) << debugLog().toStdString();

    ASSERT_TRUE(QDir().rmdir(file));
    EXPECT_EQ(ask("110101199404044444"), kRefused);
    EXPECT_EQ(debugLines(QStringLiteral("写日志失败：")), 2);
    EXPECT_TRUE(debugLog().contains(QStringLiteral("已恢复"))) << debugLog().toStdString();
    EXPECT_EQ(dayLog().first(), QStringLiteral("包头长度：12"));
}

// The database is down while a client keeps asking: every request is answered
// "0", and the debug log holds one line for the outage's start and one with
// the count at its end, instead of one per request.
TEST_F(TcpStationTest, OutageFloodIsLoggedAtItsStartAndEnd)
{
    const int id = addStudent(db(), StudentRow{});
    const int serverPort = station().settings().port;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    station().settings().port = closed.serverPort();
    closed.close();   // nothing listens there any more: the server is "down"

    QByteArray flood;
    for (int i = 0; i < 50; ++i)
        flood += tcpRequest(kId.toLatin1());
    m_client.write(flood);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_client.bytesAvailable() >= 50 * 13; }, 60000));
    EXPECT_EQ(m_client.readAll(), kRefused.repeated(50));
    EXPECT_EQ(debugLines(QStringLiteral("程序异常_8：")), 1) << debugLog().toStdString();

    station().settings().port = serverPort;
    EXPECT_EQ(ask(kId.toLatin1()), kAccepted);
    EXPECT_EQ(hasVerify(id), 1);
    EXPECT_EQ(debugLines(QStringLiteral("程序异常_8：")), 2);
    EXPECT_TRUE(debugLog().contains(QStringLiteral("（又出现49次，已恢复）"))) << debugLog().toStdString();
}

// Connections repeating a called candidate's number: the pass is written once
// with a count of the repeats the repeat filter kept silent, the gate opened
// once; once the filter's window has passed, the next pass is written again.
TEST_F(TcpStationTest, RepeatedAcceptedRequestIsLoggedOnceWithACount)
{
    constexpr int kConnections = 16, kEach = 5;
    const int id = addStudent(db(), StudentRow{});
    verify::TcpLimits limits = m_service->limits();
    limits.burstEndMs = 100;
    m_service->setLimits(limits);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < kConnections; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        // An address of their own: the fixture's client holds a place of 127.0.0.1.
        ASSERT_TRUE(clients.back()->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
        clients.back()->connectToHost(QHostAddress::LocalHost, m_service->port());
        clients.back()->write(tcpRequest(kId.toLatin1()).repeated(kEach));
    }
    for (const auto &client : clients) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->bytesAvailable() >= 13 * kEach; }, 30000));
        EXPECT_EQ(client->readAll(), kAccepted.repeated(kEach));
    }
    EXPECT_EQ(hasVerify(id), 1);
    EXPECT_EQ(gate.opened, 1);
    const QStringList pass{QStringLiteral("包头长度：12"), QStringLiteral("收到证件号码：") + kId + QStringLiteral("，开始验证"),
                           QStringLiteral("验证结果：1"), QStringLiteral("发送验证结果：1")};
    const QString counted = QStringLiteral("以上请求又重复%1次").arg(kConnections * kEach - 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dayLog().size() == pass.size() + 1; }, 10000)) << dayLog().join(u'\n').toStdString();
    EXPECT_EQ(dayLog(), pass + QStringList{counted});

    clock.advance(vm::RepeatFilter::kWindowMs + 1);
    EXPECT_EQ(ask(kId.toLatin1()), kAccepted);
    EXPECT_EQ(gate.opened, 2);
    EXPECT_EQ(dayLog(), pass + QStringList{counted} + pass);
}

} // namespace
