// The libfprint backend against libfprint's own virtual sensor with storage and
// identification ("virtual_device_storage"). The sensor listens on the Unix socket
// FP_VIRTUAL_DEVICE_STORAGE names once it is opened; each connection carries one
// text command: "SCAN <id>" places the finger <id>, "INSERT <id>" puts <id> into
// the sensor's own storage (it only identifies fingers it holds).
#include "FingerFprint.h"
#include "FingerTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace vm;
using fingertest::EventLog;
using fingertest::waitFor;

namespace {

// Sends one command and waits until the sensor has read it (it closes the
// connection then), so commands arrive in order.
bool sendCommand(const QString &socketPath, const QString &command)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = socketPath.toLocal8Bit();
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    const QByteArray bytes = command.toUtf8();
    ok = ok && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (ok) {
        shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        char c;
        ok = poll(&p, 1, 20000) == 1 && ::read(fd, &c, 1) == 0;
    }
    close(fd);
    return ok;
}

class FingerFprintTest : public testing::Test {
protected:
    void SetUp() override
    {
        socketPath = dir.filePath(QStringLiteral("sensor"));
        qputenv("FP_VIRTUAL_DEVICE_STORAGE", socketPath.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("FP_VIRTUAL_DEVICE_STORAGE"); }

    bool send(const QString &command) { return sendCommand(socketPath, command); }

    QString enrol(FingerFprint &engine, EventLog &log, const QString &finger)
    {
        const int before = log.enrolls;
        engine.EnrolStart();
        const int samples = engine.EnrollIndex();
        EXPECT_GT(samples, 0);
        for (int i = 0; i < samples; ++i)
            EXPECT_TRUE(send(QStringLiteral("SCAN ") + finger));
        EXPECT_TRUE(waitFor([&] { return log.enrolls == before + 1; }));
        EXPECT_TRUE(log.enrollResult);
        EXPECT_EQ(engine.EnrolResultText(kFingerEngineVersion), log.enrollTemplate);
        EXPECT_FALSE(engine.IsRegister());
        return log.enrollTemplate;
    }

    QTemporaryDir dir;
    QString socketPath;
};
} // namespace

TEST_F(FingerFprintTest, EnrolledTemplatesSurviveTextAndIdentifyTheirOwner)
{
    QString alice, bob;
    {
        FingerFprint kiosk;
        EventLog log(kiosk);
        ASSERT_EQ(kiosk.EngineStart(), 0);
        EXPECT_TRUE(kiosk.Active());
        kiosk.setFPEngineVersion(kFingerEngineVersion);
        alice = enrol(kiosk, log, QStringLiteral("alice"));
        bob = enrol(kiosk, log, QStringLiteral("bob"));
    }
    ASSERT_FALSE(alice.isEmpty());
    ASSERT_FALSE(bob.isEmpty());
    EXPECT_NE(alice, bob);
    EXPECT_EQ(QByteArray::fromBase64(alice.toLatin1()).toBase64(), alice.toLatin1()) << "templates are base64 text";

    // Another process, as it were: a new engine with a sensor of its own that loads
    // the templates from their stored text.
    FingerFprint station;
    EventLog log(station);
    ASSERT_EQ(station.EngineStart(), 0);
    ASSERT_TRUE(send(QStringLiteral("INSERT alice")));
    ASSERT_TRUE(send(QStringLiteral("INSERT bob")));
    const int h = station.CacheCreate();
    EXPECT_EQ(station.CacheAddTemplate(h, 1, alice), 1);
    EXPECT_EQ(station.CacheAddTemplate(h, 2, QStringLiteral("not a template")), 0);
    EXPECT_EQ(station.CacheAddTemplate(h, 3, QString()), 0);
    EXPECT_EQ(station.CacheAddTemplate(h, 4, bob), 1);
    station.CaptureSetup();
    station.CaptureStart();

    const struct {
        const char *finger;
        int index;
    } cases[] = {{"bob", 4}, {"alice", 1}, {"carol", -1}, {"alice", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.finger);
        const int before = log.captures;
        ASSERT_TRUE(send(QStringLiteral("SCAN ") + QLatin1String(c.finger)));
        ASSERT_TRUE(waitFor([&] { return log.captures == before + 1; }));
        int score = 8, processed = 0;
        EXPECT_EQ(station.CacheIdentify(h, log.captureTemplate, score, processed), c.index);
    }
    int score = 8, processed = 0;
    EXPECT_EQ(station.CacheIdentify(h, bob, score, processed), 4) << "a stored template compares print for print";
    EXPECT_EQ(station.CacheIdentify(h, QStringLiteral("garbage"), score, processed), -1);
    EXPECT_EQ(station.CacheIdentify(h + 1, log.captureTemplate, score, processed), -1);
    station.CacheFree(h);
    station.EngineStop();
    EXPECT_FALSE(station.Active());
}

TEST_F(FingerFprintTest, NoSensorMakesEngineStartFail)
{
    qunsetenv("FP_VIRTUAL_DEVICE_STORAGE");
    FingerFprint engine;
    EXPECT_NE(engine.EngineStart(), 0);
    EXPECT_FALSE(engine.Active());
    const int h = engine.CacheCreate();
    int score = 8, processed = 0;
    EXPECT_EQ(engine.CacheIdentify(h, QStringLiteral("anything"), score, processed), -1);
}
