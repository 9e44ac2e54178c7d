// The TCP verification service byte for byte: requests whole, split, stalled,
// several in one segment, and lengths it must not read.
#include "TcpVerifyService.h"

#include "VerifyTestSupport.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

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

class TcpServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_log = std::make_unique<verify::DayLog>(m_dir.filePath(QStringLiteral("VMVerify.txt")));
        m_service = std::make_unique<TcpVerifyService>(*m_log, [this](const QString &number) {
            m_numbers << number;
            return number == kId ? QStringLiteral("1") : QStringLiteral("0");
        });
        // Long enough that a pause between the parts of a split request never counts as a stall.
        m_service->setQuietTime(10000);
        ASSERT_TRUE(m_service->listen(0)) << m_service->errorString().toStdString();
        m_client.connectToHost(QHostAddress::LocalHost, m_service->port());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_client.state() == QAbstractSocket::ConnectedState; }, 10000));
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

// A length outside 1 to 64 is answered "0" at once, nothing verified, and the
// connection stays in step: the next request is read whole.
TEST_P(BadLength, AnsweredZeroAndTheConnectionStaysInStep)
{
    const LengthCase &c = GetParam();
    QByteArray bytes = header(c.length);
    if (c.length > 0 && c.length < 1000)
        bytes += QByteArray(c.length, '7');
    send(bytes);
    EXPECT_EQ(replies(1), kRefused);
    EXPECT_TRUE(m_numbers.isEmpty());
    EXPECT_EQ(logged(), (QStringList{QStringLiteral("包头长度：12"), QString::fromUtf8(c.logged),
                                     QStringLiteral("发送验证结果：0")}));
    if (c.length > 1000)
        return;   // the rest of its body never comes: the connection is spent
    send(request(kId.toLatin1()));
    EXPECT_EQ(replies(1), kAccepted);
    EXPECT_EQ(m_numbers, QStringList{kId});
}

INSTANTIATE_TEST_SUITE_P(Table, BadLength,
                         testing::Values(LengthCase{"Zero", 0, "证件号码为空"},
                                         LengthCase{"Negative", -18, "证件号码为空"},
                                         LengthCase{"MostNegative", INT32_MIN, "证件号码为空"},
                                         LengthCase{"OneTooLong", 65, "证件号码长度错误：65"},
                                         LengthCase{"Huge", INT32_MAX, "证件号码长度错误：2147483647"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TcpServiceTest, BlankNumberIsEmpty)
{
    send(request("    \t "));
    EXPECT_EQ(replies(1), kRefused);
    EXPECT_TRUE(m_numbers.isEmpty());
    EXPECT_EQ(logged()[1], QStringLiteral("证件号码为空"));
}

// A request that stops half way is taken as it stands once nothing more comes.
TEST_F(TcpServiceTest, StalledShortHeaderCountsAsEmpty)
{
    m_service->setQuietTime(50);
    send(header(18).left(3));
    EXPECT_EQ(replies(1), kRefused);
    EXPECT_TRUE(m_numbers.isEmpty());
    EXPECT_EQ(logged(), (QStringList{QStringLiteral("包头长度：3"), QStringLiteral("证件号码为空"),
                                     QStringLiteral("发送验证结果：0")}));
}

TEST_F(TcpServiceTest, StalledNumberIsVerifiedWithTheBytesThatCame)
{
    m_service->setQuietTime(50);
    send(header(18) + kId.toLatin1().left(10));
    EXPECT_EQ(replies(1), kRefused);
    EXPECT_EQ(m_numbers, QStringList{kId.left(10)});
}

TEST_F(TcpServiceTest, GbkNumberIsDecoded)
{
    send(request(QByteArray::fromHex("d5c5c8fd") + "123"));
    EXPECT_EQ(replies(1), kRefused);
    EXPECT_EQ(m_numbers, QStringList{QStringLiteral("张三123")});
}

TEST(TcpReplyTest, ReplyBytes)
{
    EXPECT_EQ(TcpVerifyService::reply(QStringLiteral("1")), kAccepted);
    EXPECT_EQ(TcpVerifyService::reply(QStringLiteral("0")), kRefused);
}

} // namespace
