// The real termios line against the controller simulator on a pseudo-terminal.
#include "Link.h"
#include "MemoryLine.h"
#include "PTR516.h"
#include "SerialDevicePath.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace gatetest {
namespace {

// Port 7 is named by the VMQ_COM7 variable, which CtrlSim points at its terminal.
constexpr int kPort = 7;

// One ctrlsim process on a fresh pseudo-terminal that port 7 points at.
class CtrlSim {
public:
    // Starts ctrlsim with a link path for its terminal and a log path, plus any options. started()
    // holds only once the process has begun, has output ready and has made the link, so the port
    // is not opened before the terminal exists.
    explicit CtrlSim(const QStringList &options = {})
    {
        m_link = m_dir.filePath(QStringLiteral("com7"));
        m_log = m_dir.filePath(QStringLiteral("frames.log"));
        m_process.start(QStringLiteral(CTRLSIM_PATH),
                        QStringList{QStringLiteral("--link"), m_link, QStringLiteral("--log"), m_log} + options);
        m_started = m_process.waitForStarted(5000) && m_process.waitForReadyRead(5000) && QFile::exists(m_link);
        qputenv("VMQ_COM7", m_link.toLocal8Bit());
    }
    // Unsets VMQ_COM7 after stopping, so a later test does not open a stale path.
    ~CtrlSim()
    {
        stop();
        qunsetenv("VMQ_COM7");
    }
    bool started() const { return m_started; }
    // Asks the process to end, kills it after 5 seconds, then waits again to reap it; a process
    // that is not running is left alone.
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The frames the simulator logged, one hex line each.
    std::string frames() const
    {
        // A missing or unreadable log gives an empty string.
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

private:
    // Declared first, so the directory exists before the constructor builds paths in it and is
    // removed after the process member is destroyed.
    QTemporaryDir m_dir;
    QString m_link, m_log;
    QProcess m_process;
    bool m_started = false;
};

class Ptr516TermiosSimTest : public testing::Test {
protected:
    // Starts from a reset port state with no serial line object set and the recording host
    // attached, so the library's notices land in host.notices.
    void SetUp() override
    {
        ptr516::resetPortState();
        ptr516::setSerialLine(nullptr);
        ptr516::setHost(&host);
    }
    // Closes the port while the host is still attached, then resets so the next test starts with
    // the port closed.
    void TearDown() override
    {
        GX_CloseCom(kPort);
        ptr516::setHost(nullptr);
        ptr516::resetPortState();
    }
    ptr516::RecordingHost host;
};

TEST_F(Ptr516TermiosSimTest, OpensTheDoorOverThePseudoTerminal)
{
    CtrlSim sim;
    ASSERT_TRUE(sim.started());
    ASSERT_EQ(GX_InitCom(kPort, 13), kPort);
    EXPECT_EQ(GX_MjOpenDoor(kPort, 1, 1, 10), 0);
    EXPECT_EQ(GX_MjOpenDoor(kPort, 1, 2, 5), 0);
    // One log line per frame the simulator saw, so this also shows that no retries or extra frames
    // were sent.
    EXPECT_EQ(sim.frames(), "AA 00 00 00 01 02 6A 02 01 0A CA\nAA 00 00 00 01 02 6A 02 02 05 C6\n");
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(Ptr516TermiosSimTest, ReadsDataRepliesWhole)
{
    // The simulator answers as address 7 with that card number, and the calls below read both
    // back.
    CtrlSim sim({QStringLiteral("--address"), QStringLiteral("7"), QStringLiteral("--card"),
                 QStringLiteral("0A0B0C0D0E")});
    ASSERT_TRUE(sim.started());
    ASSERT_EQ(GX_InitCom(kPort, 13), kPort);

    unsigned char state[30] = {};
    EXPECT_EQ(GX_GetSysSt(kPort, 7, state), 0);
    EXPECT_EQ(state[0], 0);
    EXPECT_EQ(state[29], 29);

    unsigned char address = 0;
    EXPECT_EQ(GX_SearchAddr(kPort, &address), 1);
    EXPECT_EQ(address, 7);

    // card[0] = 5 asks for five bytes; they follow the count, and the remaining four bytes become
    // 0x30.
    unsigned char card[10] = {5};
    EXPECT_EQ(GX_IDRReadID(kPort, 7, card, 200), 0);
    EXPECT_EQ(ptr516::toHex(ptr516::Bytes(card, card + 10)), "05 0A 0B 0C 0D 0E 30 30 30 30");

    EXPECT_EQ(GX_DownBlackListWithDate(kPort, 7, "1234567", "20251231"), 1);
}

TEST_F(Ptr516TermiosSimTest, SilentOrCorruptControllerGivesMinusOne)
{
    // Each mode gets its own simulator, and the port is closed at the end of each pass so the next
    // open reaches the new terminal.
    for (const char *mode : {"--silent", "--corrupt"}) {
        CtrlSim sim({QString::fromLatin1(mode)});
        ASSERT_TRUE(sim.started());
        ASSERT_EQ(GX_InitCom(kPort, 13), kPort);
        EXPECT_EQ(GX_MjOpenDoor(kPort, 1, 1, 10), -1) << mode;
        // The request still went out once; the -1 comes from the missing or corrupt reply.
        EXPECT_EQ(sim.frames(), "AA 00 00 00 01 02 6A 02 01 0A CA\n") << mode;
        GX_CloseCom(kPort);
    }
}

TEST_F(Ptr516TermiosSimTest, AVanishedPortGivesNegativeResults)
{
    auto sim = std::make_unique<CtrlSim>();
    ASSERT_TRUE(sim->started());
    ASSERT_EQ(GX_InitCom(kPort, 13), kPort);
    ASSERT_EQ(GX_MjOpenDoor(kPort, 1, 1, 10), 0);
    // Destroying the simulator ends the process and removes its directory and link, so the reopen
    // below fails too.
    sim.reset();
    EXPECT_LT(GX_MjOpenDoor(kPort, 1, 1, 10), 0);
    unsigned char state[30];
    EXPECT_LT(GX_GetSysSt(kPort, 1, state), 0);
    EXPECT_EQ(GX_InitCom(kPort, 13), -1);
}

TEST_F(Ptr516TermiosSimTest, UnknownDeviceOrBaudCodeFailsToOpen)
{
    qputenv("VMQ_COM7", "/nonexistent/tty");
    EXPECT_EQ(GX_InitCom(kPort, 13), -1);
    qunsetenv("VMQ_COM7");
    CtrlSim sim;
    ASSERT_TRUE(sim.started());
    // Baud code 99 is refused, and the refusal does not keep code 13 from opening right after.
    EXPECT_EQ(GX_InitCom(kPort, 99), -1);
    EXPECT_EQ(GX_InitCom(kPort, 13), kPort);
}

// Another process that holds the port: two programs on one line would read
// each other's replies, so the second open fails (also for a privileged
// process) until the holder lets the port go.
TEST_F(Ptr516TermiosSimTest, APortHeldByAnotherProcessDoesNotOpen)
{
    CtrlSim sim;
    ASSERT_TRUE(sim.started());
    // opened carries the child's result; release holds the child until the parent closes its write
    // end.
    int opened[2], release[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(opened[0]);
        ::close(release[1]);
        // The child reports '1' when it holds the port.
        const char result = GX_InitCom(kPort, 13) == kPort ? '1' : '0';
        (void)!::write(opened[1], &result, 1);
        // The read below ends at end of file once the parent closes release[1], which can happen
        // only because the child closed its own copy.
        char done;
        (void)!::read(release[0], &done, 1);   // until the test lets go
        ::_exit(0);
    }
    ::close(opened[1]);
    ::close(release[0]);
    char held = 0;
    ASSERT_EQ(::read(opened[0], &held, 1), 1);
    ASSERT_EQ(held, '1') << "the holder could not open the port";

    EXPECT_EQ(GX_InitCom(kPort, 13), -1);
    EXPECT_EQ(GX_MjOpenDoor(kPort, 1, 1, 10), -1);
    // There is one notice across the refused open and the door call on the port that is not open.
    EXPECT_EQ(host.notices.size(), 1u) << "the port counts as not open";
    EXPECT_EQ(GX_InitCom(kPort, 13), -1) << "a second try is refused alike";

    ::close(release[1]);
    int status = 0;
    // Reaping the child ends its hold before the port is opened again.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ::close(opened[0]);
    EXPECT_EQ(GX_InitCom(kPort, 13), kPort) << "free again once the holder has ended";
    EXPECT_EQ(GX_MjOpenDoor(kPort, 1, 1, 10), 0);
    EXPECT_EQ(GX_InitCom(kPort, 13), kPort) << "opening its own port again is no second holder";
}

struct PathCase {
    const char *name;
    int port;
    const char *named;   // VMQ_COM<port>, nullptr: unset
    const char *path;
};

class Ptr516SerialDevicePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(Ptr516SerialDevicePathTest, PortNumberToDevice)
{
    const QByteArray key = "VMQ_COM" + QByteArray::number(GetParam().port);
    if (GetParam().named)
        qputenv(key.constData(), GetParam().named);
    else
        qunsetenv(key.constData());
    // Without a name, port n maps to /dev/ttyS(n-1): 3 gives ttyS2, and 12 gives ttyS11 because an
    // empty name counts as none. Port 0 or below gives an empty path.
    EXPECT_EQ(ptr516::serialDevicePath(GetParam().port), GetParam().path);
    // Unset afterwards so the name does not reach other tests.
    qunsetenv(key.constData());
}

INSTANTIATE_TEST_SUITE_P(Table, Ptr516SerialDevicePathTest, testing::Values(
    PathCase{"Port1", 1, nullptr, "/dev/ttyS0"},
    PathCase{"Port3", 3, nullptr, "/dev/ttyS2"},
    PathCase{"Named", 3, "/dev/ttyUSB0", "/dev/ttyUSB0"},
    PathCase{"EmptyName", 12, "", "/dev/ttyS11"},
    PathCase{"PortZero", 0, nullptr, ""},
    PathCase{"Negative", -4, nullptr, ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace gatetest
