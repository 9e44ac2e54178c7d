// The libfprint backend against libfprint's own virtual sensor with storage and
// identification ("virtual_device_storage"). The sensor listens on the Unix socket
// FP_VIRTUAL_DEVICE_STORAGE names once it is opened; each connection carries one
// text command: "SCAN <id>" places the finger <id>, "INSERT <id>" puts <id> into
// the sensor's own storage (it only identifies fingers it holds).
// GLib's headers use names that Qt defines as macros ("signals"): they come first.
#include <glib.h>

#include "FingerFprint.h"
#include "FingerTestSupport.h"

#include <QSet>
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

// Counts GLib's warnings and criticals (a critical is fatal under G_DEBUG) and
// the engine's reports of unusable templates while it lives.
class LogWatch {
public:
    LogWatch()
    {
        s_current = this;
        m_oldGlib = g_log_set_default_handler(&LogWatch::glibLog, nullptr);
        m_oldQt = qInstallMessageHandler(&LogWatch::qtLog);
    }
    ~LogWatch()
    {
        g_log_set_default_handler(m_oldGlib, nullptr);
        qInstallMessageHandler(m_oldQt);
        s_current = nullptr;
    }
    QStringList glibProblems;
    int unusableReports = 0;

private:
    static void glibLog(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
    {
        if (s_current && (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)))
            s_current->glibProblems << QStringLiteral("%1: %2").arg(QString::fromUtf8(domain), QString::fromUtf8(message));
    }
    static void qtLog(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_current && message.contains(QLatin1String("no whole print")))
            ++s_current->unusableReports;
    }
    static inline LogWatch *s_current = nullptr;
    GLogFunc m_oldGlib = nullptr;
    QtMessageHandler m_oldQt = nullptr;
};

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

// Rows a station loads may hold anything: texts of 0 to 10 characters (2 to 4
// once made libfprint fail its own assertion), a print cut at every length (a
// truncated one ended in a GLib error), every byte of a print damaged three
// ways, and a text far too long. None may end the process or raise a GLib
// warning; what is not a whole print takes its index, never matches and is
// reported once; the good templates around them still identify their owners.
TEST_F(FingerFprintTest, DamagedTemplatesAreUnusableAndNeverEndTheProcess)
{
    FingerFprint engine;
    EventLog log(engine);
    ASSERT_EQ(engine.EngineStart(), 0);
    engine.setFPEngineVersion(kFingerEngineVersion);
    const QString alice = enrol(engine, log, QStringLiteral("alice"));
    ASSERT_TRUE(send(QStringLiteral("INSERT alice")));
    const QByteArray print = QByteArray::fromBase64(alice.toLatin1());
    ASSERT_GT(print.size(), 10);

    QStringList refused;   // never a whole print
    for (int n = 0; n <= 10; ++n) {
        refused << alice.left(n) << QString(n, QLatin1Char('A')) << QStringLiteral("RlAz====").left(n)
                << QStringLiteral("0123456789").left(n);
    }
    for (qsizetype n = 1; n < print.size(); ++n)
        refused << QString::fromLatin1(print.left(n).toBase64());
    refused << QString::fromLatin1(QByteArray(print).replace(0, 3, "FP1").toBase64())
            << QString(2 * 1024 * 1024, QLatin1Char('A'));
    QStringList damaged;   // may still be whole prints, of another owner or none
    for (qsizetype i = 0; i < print.size(); ++i) {
        for (const auto change : {0xFF, 0x01, 0x80}) {
            QByteArray copy = print;
            copy[i] = char(copy[i] ^ change);
            damaged << QString::fromLatin1(copy.toBase64());
        }
    }

    LogWatch watch;
    const int h = engine.CacheCreate();
    ASSERT_EQ(engine.CacheAddTemplate(h, 1, alice), 1);
    int index = 1;
    QSet<QString> distinctRefused;
    for (const QString &text : refused) {
        SCOPED_TRACE(text.left(40).toStdString());
        EXPECT_EQ(engine.CacheAddTemplate(h, ++index, text), 0);
        distinctRefused << text;
    }
    for (const QString &text : damaged)
        engine.CacheAddTemplate(h, ++index, text);
    EXPECT_GE(watch.unusableReports, distinctRefused.size());
    const int reports = watch.unusableReports;
    const int again = engine.CacheCreate();
    for (const QString &text : refused)
        engine.CacheAddTemplate(again, 1, text);
    EXPECT_EQ(watch.unusableReports, reports) << "each unusable template is reported once";
    engine.CacheFree(again);

    engine.CaptureSetup();
    engine.CaptureStart();
    for (const auto &[finger, expected] : {std::pair{"alice", 1}, std::pair{"carol", -1}}) {
        SCOPED_TRACE(finger);
        const int before = log.captures;
        ASSERT_TRUE(send(QStringLiteral("SCAN ") + QLatin1String(finger)));
        ASSERT_TRUE(waitFor([&] { return log.captures == before + 1; }));
        int score = 8, processed = 0;
        EXPECT_EQ(engine.CacheIdentify(h, log.captureTemplate, score, processed), expected);
        EXPECT_EQ(processed, expected == 1 ? 1 : index);
    }
    for (const QString &text : refused + damaged) {
        int score = 8, processed = 0;
        const int found = engine.CacheIdentify(h, text, score, processed);
        if (refused.contains(text))
            EXPECT_EQ(found, -1);
    }
    engine.CacheFree(h);
    engine.EngineStop();
    EXPECT_TRUE(watch.glibProblems.isEmpty()) << watch.glibProblems.join(QLatin1Char('\n')).toStdString();
}
