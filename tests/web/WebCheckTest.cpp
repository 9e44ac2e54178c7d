/*
 * Tests the booking check (vm::StuYYCheck), the fee check (vm::QueryFeeCheck) and the SOAP client
 * beneath them. They run against an in-process stub service that records every request and answers
 * each operation by an argument key. The WebCheckTest fixture sends the debug log to a temporary
 * folder and reads back today's file, so tests can check exactly what a booking check logged.
 * Booking failures come back as result texts such as the network-fault text, while fee failures
 * raise vm::SoapError. Further tables cover the request text builder, the reply interpretation,
 * answer size limits, HTTP status handling and https addresses.
 */
#include "Gbk.h"
#include "SoapClient.h"
#include "UnitDebugLog.h"
#include "UnitWebCheck.h"
#include "WebStub.h"
#include "../sorting/HttpStub.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The stub's answers are keyed on this identity, so it must match what the checks send.
const QString kId = QStringLiteral("110101199001011234");

class WebCheckTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_logDir.isValid());
        // Each test logs into its own empty folder, so log() sees only lines written by that test.
        vm::setDebugLogFolder(m_logDir.path());
    }

    // Both checks take the ?wsdl address; the stub serves the description there and the operation
    // at the same path without the query.
    QString feeAddress() const { return m_stub.base() + QStringLiteral("/wsKSPD.asmx?wsdl"); }
    QString bookingAddress() const { return m_stub.base() + QStringLiteral("/services/cgsOutAccess.asmx?wsdl"); }

    QString log() const
    {
        // The file name is DebugLog plus today's ISO date plus .txt; a missing file reads as "",
        // which the tests treat as "nothing logged".
        QFile f(m_logDir.filePath(QStringLiteral("DebugLog") + QDate::currentDate().toString(Qt::ISODate)
                                  + QStringLiteral(".txt")));
        return f.open(QIODevice::ReadOnly) ? vm::fromGbk(f.readAll()) : QString();
    }

    QString booking(const QString &kskm, const QString &address, vm::SoapClient *client = nullptr)
    {
        // Starting at "unset" shows up a call that never writes result.
        QString result = QStringLiteral("unset");
        // The interface and request codes, the exam room code K03 and a blank lsh are fixed, so
        // the expected data text only varies with kskm.
        vm::StuYYCheck(QStringLiteral("JK01"), QStringLiteral("Q02"), QStringLiteral("K03"), kId, QString(), kskm,
                       address, result, client);
        return result;
    }

    // The executeMethod data texts the stub received, in order.
    QStringList bookingRequests() const
    {
        QStringList out;
        // Only executeMethod calls are kept, and argument 2 is the data text, after jkxlh and
        // qqlx.
        for (const auto &r : m_stub.stub().requests()) {
            if (r.operation == QStringLiteral("executeMethod"))
                out << r.args.value(2).second;
        }
        return out;
    }

    QTemporaryDir m_logDir;
    // Declared mutable so the const helpers can reach the stub.
    mutable vmtools::WebStubThread m_stub;
};

TEST(AppointmentRequestTest, CompactWithOneBlankAndEscapedValues)
{
    // The expected text has a space only after the first colon. An empty lsh still appears as "".
    // A quote and a backslash are escaped, "/" becomes "\/", and non-ASCII text appears as its GBK
    // bytes.
    EXPECT_EQ(vm::AppointmentRequest(kId, QString(), QStringLiteral("K01"), QStringLiteral("2")),
              QByteArray("{\"sfzmhm\": \"110101199001011234\",\"lsh\":\"\",\"kcdm\":\"K01\",\"kskm\":\"2\"}"));
    EXPECT_EQ(vm::AppointmentRequest(QStringLiteral("1\"}x"), QStringLiteral("a\\b"), QStringLiteral("考场/1"),
                                     QStringLiteral("3")),
              QByteArray("{\"sfzmhm\": \"1\\\"}x\",\"lsh\":\"a\\\\b\",\"kcdm\":\"") + vm::toGbk(QStringLiteral("考场"))
                  + QByteArray("\\/1\",\"kskm\":\"3\"}"));
}

struct BookingValueCase {
    const char *name;
    const char *value;   // UTF-8
    // Lets gtest print the case by its name instead of by its bytes.
    friend void PrintTo(const BookingValueCase &c, std::ostream *os) { *os << c.name; }
};
class AppointmentRequestJsonTest : public testing::TestWithParam<BookingValueCase> {};

// The booking request goes out as the text its GBK bytes stand for: it is
// JSON a strict reader takes and gives every value back, a character whose
// GBK form ends in 0x5C ("運") and control characters included.
TEST_P(AppointmentRequestJsonTest, StrictJsonThatGivesTheValuesBack)
{
    const QString value = QString::fromUtf8(GetParam().value);
    // The built bytes are decoded from GBK before parsing, so the check works on characters: a
    // two-byte GBK character that contains the byte 0x5C must not count as an escape.
    const QString request = vm::fromGbk(vm::AppointmentRequest(kId, value, value, QStringLiteral("2")));
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(request.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << request.toStdString();
    // QJsonDocument lets a raw control character pass inside a string; a
    // strict reader does not.
    EXPECT_TRUE(std::none_of(request.cbegin(), request.cend(), [](QChar c) { return c.unicode() < 0x20; }))
        << request.toStdString();
    EXPECT_EQ(o.value(QStringLiteral("sfzmhm")).toString(), kId);
    EXPECT_EQ(o.value(QStringLiteral("lsh")).toString(), value);
    EXPECT_EQ(o.value(QStringLiteral("kcdm")).toString(), value);
    EXPECT_EQ(o.value(QStringLiteral("kskm")).toString(), QStringLiteral("2"));
}

// Each case's name becomes the test name through the generator.
INSTANTIATE_TEST_SUITE_P(Table, AppointmentRequestJsonTest,
                         testing::Values(BookingValueCase{"GbkTrailBackslash", "運\\"},
                                         BookingValueCase{"GbkTrailBackslashQuote", "運\""},
                                         BookingValueCase{"QuoteAndSlash", "考场\"/1"},
                                         BookingValueCase{"Controls", "考\x01\t\n场\x1f"}),
                         [](const testing::TestParamInfo<BookingValueCase> &i) { return std::string(i.param.name); });

TEST(WebAddressTest, StationAddressesFromServer)
{
    // The fee address uses port 84 and the booking address port 8084; a second booking argument of
    // "1" gives an empty address.
    EXPECT_EQ(vm::FeeCheckAddress(QStringLiteral("10.1.2.3")), QStringLiteral("http://10.1.2.3:84/wsKSPD.asmx?wsdl"));
    EXPECT_EQ(vm::BookingCheckAddress(QStringLiteral("10.1.2.3"), QStringLiteral("0")),
              QStringLiteral("http://10.1.2.3:8084/services/cgsOutAccess.asmx?wsdl"));
    EXPECT_EQ(vm::BookingCheckAddress(QStringLiteral("10.1.2.3"), QStringLiteral("1")), QString());
}

// The booking request goes out after the description was fetched, with the
// operation's SOAP action and the exact request text.
TEST_F(WebCheckTest, BookingExchangeFetchesDescriptionThenPosts)
{
    // The stub answers executeMethod only for the key "identity,kskm", here kId plus ",2".
    m_stub.stub().setAnswer(QStringLiteral("executeMethod"), kId + QStringLiteral(",2"),
                            QStringLiteral("{\"code\":\"1\",\"message\":\"ok\"}"));
    EXPECT_EQ(booking(QStringLiteral("2"), bookingAddress()), QStringLiteral("1"));
    const auto requests = m_stub.stub().requests();
    // Exactly two requests: the description GET first, then the POST to the path without ?wsdl.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, QStringLiteral("GET"));
    EXPECT_EQ(requests[0].target, QStringLiteral("/services/cgsOutAccess.asmx?wsdl"));
    EXPECT_EQ(requests[1].method, QStringLiteral("POST"));
    EXPECT_EQ(requests[1].target, QStringLiteral("/services/cgsOutAccess.asmx"));
    EXPECT_EQ(requests[1].soapAction, QStringLiteral("http://tempuri.org/executeMethod"));
    const vm::SoapArgs expected{{QStringLiteral("jkxlh"), QStringLiteral("JK01")},
                                {QStringLiteral("qqlx"), QStringLiteral("Q02")},
                                {QStringLiteral("data"),
                                 QStringLiteral("{\"sfzmhm\": \"110101199001011234\",\"lsh\":\"\",\"kcdm\":\"K03\",\"kskm\":\"2\"}")}};
    EXPECT_EQ(requests[1].args, expected);
    // A passed check writes nothing to the log.
    EXPECT_EQ(log(), QString());
}

TEST_F(WebCheckTest, EmptyAddressUsesBuiltInEndpointWithoutDescription)
{
    // The variable points the built-in endpoint at the stub. It is unset before the assertions
    // run, so a failed ASSERT cannot leave it set for later tests.
    qputenv("VMQ_WEB_DEFAULT_BASE", m_stub.base().toUtf8());
    m_stub.stub().setAnswer(QStringLiteral("executeMethod"), QStringLiteral("*"), QStringLiteral("{\"code\":1}"));
    EXPECT_EQ(booking(QStringLiteral("1"), QString()), QStringLiteral("1"));
    qunsetenv("VMQ_WEB_DEFAULT_BASE");
    const auto requests = m_stub.stub().requests();
    // With an empty address, no description is fetched: the only request is the POST.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].target, QStringLiteral("/services/cgsOutAccess.asmx"));
}

struct BookingCase {
    const char *name;
    const char *kskm;
    // Read in every case, while replySub1 is set on the stub only when kskm is "4".
    const char *reply;        // to the candidate's subject
    const char *replySub1;    // to the subject-1 question that subject 4 adds
    const char *result;
    int requests;             // requests the stub saw; 0: not checked
    const char *logged;       // expected in the log, "" for no log line
};

void PrintTo(const BookingCase &c, std::ostream *os) { *os << c.name; }

class BookingTable : public WebCheckTest, public testing::WithParamInterface<BookingCase> {};

TEST_P(BookingTable, ReplyGivesResult)
{
    const BookingCase &c = GetParam();
    const QString kskm = QString::fromLatin1(c.kskm);
    // The reply is keyed on "identity,kskm"; any other key gets whatever the stub does for an
    // unknown key.
    m_stub.stub().setAnswer(QStringLiteral("executeMethod"), kId + QLatin1Char(',') + kskm, QString::fromUtf8(c.reply));
    if (kskm == QStringLiteral("4"))
        m_stub.stub().setAnswer(QStringLiteral("executeMethod"), kId + QStringLiteral(",1"),
                                QString::fromUtf8(c.replySub1));
    EXPECT_EQ(booking(kskm, bookingAddress()), QString::fromUtf8(c.result));
    const QStringList sent = bookingRequests();
    // A count of 0 skips this check, used where the stub closes without taking a request.
    if (c.requests > 0)
        ASSERT_EQ(sent.size(), c.requests);
    if (c.requests == 2)
        EXPECT_TRUE(sent[1].endsWith(QStringLiteral("\"kskm\":\"1\"}"))) << sent[1].toStdString();
    // An empty logged text means the log must stay empty; otherwise the line must carry the
    // StuYYCheck header and the given text.
    if (*c.logged)
        EXPECT_TRUE(log().contains(QStringLiteral(" - StuYYCheck - InData--"))
                    && log().contains(QString::fromUtf8(c.logged)))
            << log().toStdString();
    else
        EXPECT_EQ(log(), QString());
}

// Builds the expected request text for K03 and a subject by joining adjacent literals, matching
// what booking() sends.
#define REQ(kskm) "{\"sfzmhm\": \"110101199001011234\",\"lsh\":\"\",\"kcdm\":\"K03\",\"kskm\":\"" kskm "\"}"

// For example, subject4SecondDecidesPass: the subject-4 reply has code "0", but the subject-1
// reply has code "1", so the result is "1" after two requests. Replies starting with @ tell the
// stub to fault, send garbage, send an HTTP status or close.
INSTANTIATE_TEST_SUITE_P(
    Table, BookingTable,
    testing::Values(
        BookingCase{"codeText", "2", "{\"code\":\"1\",\"message\":\"成功\"}", "", "1", 1, ""},
        BookingCase{"codeNumber", "3", "{\"message\":\"x\",\"code\":1}", "", "1", 1, ""},
        BookingCase{"refusedFailMessage", "2", "{\"code\":\"0\",\"message\":\"预约查询失败\"}", "", "您没有预约", 1,
                    "InData--" REQ("2") "; OutData--{\"code\":\"0\",\"message\":\"预约查询失败\"}"},
        BookingCase{"refusedOtherMessage", "1", "{\"code\":\"-1\",\"message\":\"无此记录\"}", "", "预约核查失败", 1,
                    "InData--" REQ("1") "; OutData--{\"code\":\"-1\",\"message\":\"无此记录\"}"},
        BookingCase{"noCode", "2", "{\"message\":\"核查失败\"}", "", "您没有预约", 1, "OutData--{\"message\":\"核查失败\"}"},
        BookingCase{"nullCode", "2", "{\"code\":null}", "", "预约核查失败", 1, "OutData--{\"code\":null}"},
        BookingCase{"notAnObject", "2", "[1]", "", "预约核查失败", 1, "OutData--[1]"},
        BookingCase{"emptyReply", "2", "", "", "网络故障", 1, ""},
        BookingCase{"malformedReply", "2", "{\"code\":", "", "网络故障", 1,
                    "InData--" REQ("2") "; Exception--Empty element at position 8"},
        BookingCase{"soapFault", "2", "@fault:Server was unable to process request.", "", "网络故障", 1,
                    "Exception--"},
        BookingCase{"garbageAnswer", "2", "@garbage", "", "网络故障", 1, "Exception--"},
        BookingCase{"httpError", "2", "@status:503", "", "网络故障", 1, "Exception--"},
        BookingCase{"closedUnanswered", "2", "@close", "", "网络故障", 0, "Exception--"},
        BookingCase{"subject4SecondDecidesPass", "4", "{\"code\":\"0\",\"message\":\"失败\"}", "{\"code\":\"1\"}", "1",
                    2, ""},
        BookingCase{"subject4SecondDecidesRefusal", "4", "{\"code\":\"1\"}", "{\"code\":\"0\",\"message\":\"预约失败\"}",
                    "您没有预约", 2, "InData--" REQ("1") "; OutData--{\"code\":\"0\",\"message\":\"预约失败\"}"},
        BookingCase{"subject4EmptySecond", "4", "{\"code\":\"1\"}", "", "预约核查失败", 2,
                    "InData--" REQ("1") "; OutData--"},
        BookingCase{"subject4FirstNotObject", "4", "[]", "{\"code\":\"1\"}", "预约核查失败", 1,
                    "InData--" REQ("4") "; OutData--[]"}));

struct FeeCase {
    const char *name;
    const char *answer;
    bool paid;
    // Starting at -5 shows which answers leave the flag untouched.
    int flag;   // the fee flag after the call; it starts as -5
};

void PrintTo(const FeeCase &c, std::ostream *os) { *os << c.name; }

class FeeTable : public WebCheckTest, public testing::WithParamInterface<FeeCase> {};

TEST_P(FeeTable, AnswerGivesPaidAndFlag)
{
    // The fee key is "subject,identity", the reverse of the booking key.
    m_stub.stub().setAnswer(QStringLiteral("QueryCheckJF"), QStringLiteral("2,") + kId,
                            QString::fromUtf8(GetParam().answer));
    int flag = -5;
    // Subject 2 matches the stub key above, so any other subject would get no answer.
    EXPECT_EQ(vm::QueryFeeCheck(2, kId, flag, feeAddress()), GetParam().paid);
    EXPECT_EQ(flag, GetParam().flag);
}

// Only a first-record JFBJ of 2 counts as paid. Any integer JFBJ in the first record is copied to
// the flag, as with notPaid (1) and firstRecordDecides (0). Empty, non-integer, missing, malformed
// or non-XML answers leave -5, and so does an XML declaration that is not at the start.
INSTANTIATE_TEST_SUITE_P(
    Table, FeeTable,
    testing::Values(
        FeeCase{"declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><body><row><JFBJ>2</JFBJ></row></body></root>",
                true, 2},
        FeeCase{"declaredGbk", "<?xml version=\"1.0\" encoding=\"GBK\"?><root><head><code>1</code><msg>成功</msg></head>"
                               "<body><QueryCheckJF><XM>张三</XM><JFBJ>2</JFBJ></QueryCheckJF></body></root>",
                true, 2},
        FeeCase{"wrapped", "<Data><Row><SFZMHM>1</SFZMHM><JFBJ>2</JFBJ></Row></Data>", true, 2},
        FeeCase{"attributeRow", "<DATAPACKET><ROWDATA><ROW SFZMHM=\"1\" JFBJ=\"2\"/></ROWDATA></DATAPACKET>", true, 2},
        FeeCase{"notPaid", "<Data><Row><JFBJ>1</JFBJ></Row></Data>", false, 1},
        FeeCase{"firstRecordDecides", "<Data><Row><JFBJ>0</JFBJ></Row><Row><JFBJ>2</JFBJ></Row></Data>", false, 0},
        FeeCase{"emptyFlag", "<Data><Row><JFBJ></JFBJ></Row></Data>", false, -5},
        FeeCase{"flagNotInteger", "<Data><Row><JFBJ>x</JFBJ></Row></Data>", false, -5},
        FeeCase{"noFlagField", "<Data><Row><SFZMHM>1</SFZMHM></Row></Data>", false, -5},
        FeeCase{"plainText", "2", false, -5}, FeeCase{"emptyAnswer", "", false, -5},
        FeeCase{"malformed", "<Data><Row><JFBJ>2</JFBJ></Data>", false, -5},
        FeeCase{"declarationInside", "x<?xml version=\"1.0\"?><Row><JFBJ>2</JFBJ></Row>", false, -5}));

TEST_F(WebCheckTest, FeeExchangeSendsSubjectAndIdentity)
{
    m_stub.stub().setAnswer(QStringLiteral("QueryCheckJF"), QStringLiteral("*"), QStringLiteral("<R><JFBJ>2</JFBJ></R>"));
    int flag = 0;
    EXPECT_TRUE(vm::QueryFeeCheck(3, kId, flag, feeAddress()));
    const auto requests = m_stub.stub().requests();
    // As with booking, the description is fetched before the operation is posted.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target, QStringLiteral("/wsKSPD.asmx?wsdl"));
    EXPECT_EQ(requests[1].soapAction, QStringLiteral("http://tempuri.org/QueryCheckJF"));
    // Subject goes first as inKskm, then identity as inSfzmhm.
    const vm::SoapArgs expected{{QStringLiteral("inKskm"), QStringLiteral("3")}, {QStringLiteral("inSfzmhm"), kId}};
    EXPECT_EQ(requests[1].args, expected);
}

// Transport and SOAP failures reach the caller of the fee check.
TEST_F(WebCheckTest, FeeFailuresRaise)
{
    // A SOAP fault, garbage, a 500 status and a closed connection each raise SoapError rather than
    // returning false.
    for (const char *answer : {"@fault:no database", "@garbage", "@status:500", "@close"}) {
        m_stub.stub().setAnswer(QStringLiteral("QueryCheckJF"), QStringLiteral("*"), QString::fromLatin1(answer));
        int flag = 0;
        EXPECT_THROW(vm::QueryFeeCheck(1, kId, flag, feeAddress()), vm::SoapError) << answer;
    }
    // The fault text appears at the end of the message, after ": ".
    try {
        m_stub.stub().setAnswer(QStringLiteral("QueryCheckJF"), QStringLiteral("*"), QStringLiteral("@fault:no database"));
        int flag = 0;
        vm::QueryFeeCheck(1, kId, flag, feeAddress());
    } catch (const vm::SoapError &e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(": no database"))) << e.what();
    }
    int flag = 0;
    // An address whose path the stub does not serve also raises.
    EXPECT_THROW(vm::QueryFeeCheck(1, kId, flag, m_stub.base() + QStringLiteral("/other.asmx?wsdl")), vm::SoapError);
}

TEST_F(WebCheckTest, ServerDownGivesNetworkFaultOrRaises)
{
    // Listening and then closing leaves a local port with nothing listening, so connections to it
    // are refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    int flag = 0;
    EXPECT_THROW(vm::QueryFeeCheck(1, kId, flag, base + QStringLiteral("/wsKSPD.asmx?wsdl")), vm::SoapError);
    // The same refusal raises in the fee check but becomes the network-fault text in the booking
    // check, with an Exception line logged.
    EXPECT_EQ(booking(QStringLiteral("1"), base + QStringLiteral("/services/cgsOutAccess.asmx?wsdl")),
              QStringLiteral("网络故障"));
    EXPECT_TRUE(log().contains(QStringLiteral("; Exception--"))) << log().toStdString();
}

TEST_F(WebCheckTest, SilentServerEndsAtReplyTimeout)
{
    m_stub.stub().setAnswer(QStringLiteral("executeMethod"), QStringLiteral("*"), QStringLiteral("@hang"));
    // The 300 matches the 300 ms in the expected log line, so the stub's hang ends the check long
    // before any default deadline.
    vm::SoapClient quick(1000, 300);
    EXPECT_EQ(booking(QStringLiteral("1"), bookingAddress(), &quick), QStringLiteral("网络故障"));
    EXPECT_TRUE(log().contains(QStringLiteral("no reply within 300 ms"))) << log().toStdString();
}

// The calling thread waits without handling its own events: a timer that is
// due during the exchange fires only after the call returned.
TEST_F(WebCheckTest, CallerRunsNoEventLoopDuringExchange)
{
    m_stub.stub().setAnswer(QStringLiteral("executeMethod"), QStringLiteral("*"), QStringLiteral("{\"code\":\"1\"}"));
    m_stub.stub().setAnswer(QStringLiteral("QueryCheckJF"), QStringLiteral("*"), QStringLiteral("<R><JFBJ>2</JFBJ></R>"));
    bool fired = false;
    // A zero-delay timer fires only when this thread handles events, so it stays unfired unless a
    // check spins the event loop.
    QTimer::singleShot(0, [&fired] { fired = true; });
    // Subject 4 makes two exchanges, so the timer is due across several waits.
    EXPECT_EQ(booking(QStringLiteral("4"), bookingAddress()), QStringLiteral("1"));
    int flag = 0;
    EXPECT_TRUE(vm::QueryFeeCheck(1, kId, flag, feeAddress()));
    EXPECT_FALSE(fired);
    // Processing events once is enough to fire it, which shows it was due all along.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}

// A booking service that cannot be reached writes one line when the outage
// starts, none for the checks that fail the same way, and one with their count
// when it answers again.
TEST_F(WebCheckTest, OutageIsLoggedAtItsStartAndEnd)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString down = QStringLiteral("http://127.0.0.1:%1/services/cgsOutAccess.asmx?wsdl").arg(probe.serverPort());
    probe.close();
    // Four refused checks: the first writes the start line, and the other three add nothing.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(booking(QStringLiteral("1"), down), QStringLiteral("网络故障"));
    QStringList lines = log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << log().toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" - StuYYCheck - InData--"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("; Exception--"))) << lines[0].toStdString();

    m_stub.stub().setAnswer(QStringLiteral("executeMethod"), QStringLiteral("*"), QStringLiteral("{\"code\":\"1\"}"));
    EXPECT_EQ(booking(QStringLiteral("1"), bookingAddress()), QStringLiteral("1"));
    lines = log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << log().toStdString();
    // After a success, the second line reports the three further failures, so the count is 3 and
    // not 4.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("（又出现3次，已恢复）"))) << lines[1].toStdString();
}

// An answer without end, at the description or at the operation, fails the
// check as soon as it passes what the services ever send: memory stays bounded
// and the failure names the size, long before the reply deadline.
struct EndlessCase {
    const char *label;
    bool fee;             // the fee check, else the booking check
    const char *where;    // "wsdl": the description; else the operation's answer
    const char *answer;
};

void PrintTo(const EndlessCase &c, std::ostream *os) { *os << c.label; }

// Returns the first number after field in /proc/self/status (values in kB), or -1 when the file
// cannot be read or has no such line.
qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

class EndlessAnswerTest : public WebCheckTest, public testing::WithParamInterface<EndlessCase> {};

TEST_P(EndlessAnswerTest, FailsTheCheckWithinBoundedMemory)
{
    const EndlessCase &c = GetParam();
    const QString where = QString::fromLatin1(c.where);
    const QString operation = c.fee ? QStringLiteral("QueryCheckJF") : QStringLiteral("executeMethod");
    // The stub keys a description answer under "wsdl" and an operation answer under the
    // operation's name.
    m_stub.stub().setAnswer(where == QStringLiteral("wsdl") ? where : operation, QStringLiteral("*"),
                            QString::fromLatin1(c.answer));
    // The peak resident size starts again from what the process holds now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
    clear.write("5");
    clear.close();
    // VmRSS right after the reset serves as the baseline for the VmHWM peak read after the check.
    const qint64 before = statusKiB("VmRSS:");
    QString failure;
    if (c.fee) {
        int flag = 0;
        try {
            vm::QueryFeeCheck(1, kId, flag, feeAddress());
            ADD_FAILURE() << "an endless answer passed the fee check";
        } catch (const vm::SoapError &e) {
            failure = e.message();
        }
    } else {
        EXPECT_EQ(booking(QStringLiteral("1"), bookingAddress()), QStringLiteral("网络故障"));
        failure = log();
        EXPECT_TRUE(failure.contains(QStringLiteral("; Exception--"))) << failure.toStdString();
    }
    // The failure must name the size limit, whichever check and whichever part of the exchange was
    // endless.
    EXPECT_TRUE(failure.contains(QStringLiteral("larger than"))) << failure.toStdString();
    const qint64 peak = statusKiB("VmHWM:");
    ASSERT_GT(before, 0);
    // 64 * 1024 KiB is 64 MiB of growth at most; ASSERT_GT first makes sure the baseline was read.
    EXPECT_LT(peak - before, 64 * 1024) << "KiB taken by the check";
}

// Each endless form (plain body, open body, chunked, header) is paired with both checks, and the
// description is covered as well.
INSTANTIATE_TEST_SUITE_P(
    Table, EndlessAnswerTest,
    testing::Values(EndlessCase{"FeeBody", true, "op", "@endless"},
                    EndlessCase{"FeeOpenBody", true, "op", "@endless-open"},
                    EndlessCase{"FeeChunks", true, "op", "@endless-chunked"},
                    EndlessCase{"FeeHeader", true, "op", "@endless-header"},
                    EndlessCase{"FeeDescription", true, "wsdl", "@endless-chunked"},
                    EndlessCase{"BookingBody", false, "op", "@endless"},
                    EndlessCase{"BookingOpenBody", false, "op", "@endless-open"},
                    EndlessCase{"BookingChunks", false, "op", "@endless-chunked"},
                    EndlessCase{"BookingHeader", false, "op", "@endless-header"},
                    EndlessCase{"BookingDescription", false, "wsdl", "@endless"},
                    EndlessCase{"FeeOpenDescription", true, "wsdl", "@endless-open"}),
    [](const testing::TestParamInfo<EndlessCase> &i) { return std::string(i.param.label); });

// The service's answer counts only when its status says the call succeeded:
// a SOAP result under any other status (a redirect, which is never followed,
// or an error page that echoes one) fails the call, so that no check passes
// on an answer to a request the service did not take.
class SoapStatusTest : public testing::TestWithParam<int> {};

TEST_P(SoapStatusTest, ResultCountsOnlyUnderSuccess)
{
    const int status = GetParam();
    sorttest::HttpStub stub;
    // Every answer carries a Location header, so the redirect statuses have a target that the
    // client could follow.
    stub.answer = [status](const sorttest::HttpExchange &) {
        return sorttest::HttpStub::response(status, vm::soapResponseEnvelope(QStringLiteral("QueryCheckJF"),
                                                                             QStringLiteral("<R><JFBJ>2</JFBJ></R>")),
                                            "Content-Type: text/xml; charset=utf-8\r\nLocation: /moved\r\n");
    };
    vm::SoapClient client;
    client.bind(false, stub.url(QStringLiteral("/wsKSPD.asmx")), {}, {});
    // Only 200 and 202 are 2xx here, and only they may return the result text.
    if (status / 100 == 2) {
        EXPECT_EQ(client.invoke(QStringLiteral("QueryCheckJF"), {}), QStringLiteral("<R><JFBJ>2</JFBJ></R>"));
    } else {
        try {
            client.invoke(QStringLiteral("QueryCheckJF"), {});
            ADD_FAILURE() << "a result under HTTP " << status << " passed";
        } catch (const vm::SoapError &e) {
            // The message ends with the exact status, e.g. ": HTTP status 302".
            EXPECT_TRUE(e.message().endsWith(QStringLiteral(": HTTP status %1").arg(status))) << e.what();
        }
    }
    const QList<sorttest::HttpExchange> r = stub.requests();
    // One request, and it is the POST: no redirect was followed and no description was fetched,
    // because bind was given the operation URL directly.
    ASSERT_EQ(r.size(), 1) << "a redirect is not followed";
    EXPECT_EQ(r[0].method, "POST");
}

INSTANTIATE_TEST_SUITE_P(Statuses, SoapStatusTest, testing::Values(200, 202, 301, 302, 303, 307, 308, 404, 500),
                         [](const testing::TestParamInfo<int> &i) { return "Status" + std::to_string(i.param); });

// An https address is never sent in clear text, on whatever port: a plain
// service listening there reads nothing.
TEST_F(WebCheckTest, HttpsAddressIsNeverSentInClearText)
{
    sorttest::HttpStub plain;
    plain.answer = [](const sorttest::HttpExchange &) {
        return sorttest::HttpStub::response(200, vm::soapResponseEnvelope(QStringLiteral("QueryCheckJF"),
                                                                          QStringLiteral("<R><JFBJ>2</JFBJ></R>")));
    };
    // The stub speaks plain HTTP on this port; only the scheme is changed to https.
    const QString address = plain.url(QStringLiteral("/wsKSPD.asmx")).replace(QStringLiteral("http://"),
                                                                              QStringLiteral("https://"));
    ASSERT_TRUE(address.startsWith(QStringLiteral("https://127.0.0.1:")));
    int flag = 0;
    EXPECT_THROW(vm::QueryFeeCheck(1, kId, flag, address + QStringLiteral("?wsdl")), vm::SoapError);
    EXPECT_EQ(booking(QStringLiteral("1"), address + QStringLiteral("?wsdl")), QStringLiteral("网络故障"));
    // The wait gives the stub time to record any request that arrived late, before checking that
    // none did.
    QTest::qWait(100);
    EXPECT_TRUE(plain.requests().isEmpty());
}

} // namespace
