/*
 * Table-driven tests of vm::HttpAnswerReader on a real loopback connection. Pair connects a client
 * to a local server, and send writes a raw answer and then closes, resets or keeps the connection
 * open. The reader then reads the head and the body under a header bound, a body bound and a
 * deadline. Each ReadCase expects either a status and a body, or the HttpReadFault carried by the
 * thrown HttpReadError.
 */
#include "HttpAnswerReader.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>

#include <sys/socket.h>

using vm::HttpAnswerReader;
using vm::HttpReadError;
using vm::HttpReadFault;

namespace {

// How the server leaves the connection once it has sent its bytes.
enum class End { Close, Reset, Open };

// A connected pair on 127.0.0.1: the server's bytes lie in the client's socket
// before the reader starts, so no event loop and no second thread are needed.
class Pair {
public:
    Pair()
    {
        // Listening without a port takes any free port, and the client connects to it; each wait
        // is capped at 5 s, and the test asserts ConnectedState.
        m_server.listen(QHostAddress::LocalHost);
        client.connectToHost(QHostAddress::LocalHost, m_server.serverPort());
        client.waitForConnected(5000);
        m_server.waitForNewConnection(5000);
        m_peer = m_server.nextPendingConnection();
    }

    void send(const QByteArray &bytes, End end)
    {
        m_peer->write(bytes);
        // Flushes the peer's buffer so every byte is sent before the connection is ended; the loop
        // also stops if a wait fails.
        while (m_peer->bytesToWrite() > 0 && m_peer->waitForBytesWritten(5000)) {
        }
        if (end == End::Reset) {
            // A linger of on with zero seconds makes the close send a reset in place of an orderly
            // end, so the client meets a broken connection.
            const linger abortive{1, 0};
            ::setsockopt(int(m_peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            m_peer->abort();
        } else if (end == End::Close) {
            // Orderly close: the client reads all the bytes and then end of stream.
            m_peer->disconnectFromHost();
        }
    }

    QTcpSocket client;

private:
    QTcpServer m_server;
    QTcpSocket *m_peer = nullptr;
};

// One interim head is 184 bytes (23 + 7 + 150 + 4) and fits within 256 with the final head, but
// two come to 368; HeadWithoutEnd pads 300 bytes, so it exceeds the bound before any end is seen.
constexpr qint64 kHeaderBound = 256;
// A 64-byte body passes and 65 fails; chunk size 0x41 is 65, and a Content-Length of 65 is refused
// before the body is read, even on an open connection.
constexpr qint64 kBodyBound = 64;

struct ReadCase {
    const char *name;
    QByteArray raw;
    End end;
    std::optional<HttpReadFault> fault;   // none: the answer is read whole
    // Most cases expect 200 and "abc", so only the 204 and bound cases set these.
    int status = 200;
    QByteArray body = "abc";
    // Lets gtest print a case by its name in place of its bytes.
    friend void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }
};

class AnswerReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(AnswerReadTest, ReadWholeOrFailedForItsCause)
{
    const ReadCase &c = GetParam();
    Pair pair;
    ASSERT_EQ(pair.client.state(), QAbstractSocket::ConnectedState);
    pair.send(c.raw, c.end);
    // The deadline only ends a connection left open without the answer's end.
    HttpAnswerReader reader(pair.client, kHeaderBound, kBodyBound, QDeadlineTimer(c.end == End::Open ? 200 : 60000));
    try {
        const vm::HttpHead head = reader.readHead();
        const QByteArray body = reader.readBody();
        // A whole read where a fault was expected fails the case.
        ASSERT_FALSE(c.fault) << "read whole: " << body.toStdString();
        EXPECT_EQ(head.status, c.status);
        EXPECT_EQ(body, c.body);
    } catch (const HttpReadError &e) {
        // A thrown error where a whole read was expected fails the case with its reason.
        ASSERT_TRUE(c.fault) << e.why.toStdString();
        EXPECT_EQ(e.fault, *c.fault) << e.why.toStdString();
    }
}

const QByteArray kOk = "HTTP/1.1 200 OK\r\n";
const QByteArray kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";
const QByteArray kInterim = "HTTP/1.1 100 Continue\r\nX-Pad: " + QByteArray(150, 'y') + "\r\n\r\n";

// A body without a length is whole only at an orderly close, so a reset gives Broken and an open
// connection gives TimedOut. A reset after a complete sized body still reads whole. The space-led
// line continues X-Note, so the length stays 3, and a 204 needs no body or close.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerReadTest,
    testing::Values(
        ReadCase{"SizedBody", kOk + "Content-Length: 3\r\n\r\nabc", End::Close, {}},
        ReadCase{"SizedBodyThenReset", kOk + "Content-Length: 3\r\n\r\nabc", End::Reset, {}},
        ReadCase{"BodyEndedByClose", kOk + "\r\nabc", End::Close, {}},
        ReadCase{"BodyEndedByReset", kOk + "\r\nabc", End::Reset, HttpReadFault::Broken},
        ReadCase{"BodyNeverEnded", kOk + "\r\nabc", End::Open, HttpReadFault::TimedOut},
        ReadCase{"ShortBodyClosed", kOk + "Content-Length: 5\r\n\r\nabc", End::Close, HttpReadFault::CutShort},
        ReadCase{"ShortBodyReset", kOk + "Content-Length: 5\r\n\r\nabc", End::Reset, HttpReadFault::Broken},
        ReadCase{"Chunks", kChunked + "1;x=y\r\na\r\n2\r\nbc\r\n0\r\nX-T: 1\r\n\r\n", End::Close, {}},
        ReadCase{"ChunksCutShort", kChunked + "3\r\nabc\r\n", End::Close, HttpReadFault::CutShort},
        ReadCase{"ChunksReset", kChunked + "3\r\nabc\r\n", End::Reset, HttpReadFault::Broken},
        ReadCase{"ChunkPastTheBound", kChunked + "41\r\n" + QByteArray(65, 'a') + "\r\n0\r\n\r\n", End::Close,
                 HttpReadFault::TooLarge},
        ReadCase{"BodyPastTheBound", kOk + "\r\n" + QByteArray(kBodyBound + 1, 'a'), End::Close,
                 HttpReadFault::TooLarge},
        ReadCase{"BodyAtTheBound", kOk + "\r\n" + QByteArray(kBodyBound, 'a'), End::Close, {}, 200,
                 QByteArray(kBodyBound, 'a')},
        ReadCase{"AnnouncedPastTheBound", kOk + "Content-Length: 65\r\n\r\nabc", End::Open, HttpReadFault::TooLarge},
        ReadCase{"InterimThenFinal", kInterim + kOk + "content-LENGTH: 3\r\n\r\nabc", End::Close, {}},
        ReadCase{"InterimHeadsPastTheBound", kInterim + kInterim + kOk + "Content-Length: 3\r\n\r\nabc", End::Close,
                 HttpReadFault::TooLarge},
        ReadCase{"HeadWithoutEnd", kOk + "X-Pad: " + QByteArray(300, 'y'), End::Open, HttpReadFault::TooLarge},
        ReadCase{"FoldedFieldIsNoLength", kOk + "Content-Length: 3\r\nX-Note: a\r\n content-length: 9\r\n\r\nabc",
                 End::Close, {}},
        ReadCase{"NoContentHasNoBody", "HTTP/1.1 204 No Content\r\n\r\n", End::Open, {}, 204, ""},
        ReadCase{"NotHttp", "SSH-2.0-OpenSSH\r\n\r\n", End::Close, HttpReadFault::Malformed},
        ReadCase{"InvalidLength", kOk + "Content-Length: 3x\r\n\r\nabc", End::Close, HttpReadFault::Malformed}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
