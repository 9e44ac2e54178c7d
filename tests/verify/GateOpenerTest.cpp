// The three gate drivers pulsed for real: the relay frame on a pseudo-terminal,
// the door controller through libPTR516.so against ctrlsim, the turnstile
// through the simulator libHsa.so.
#include "GateOpener.h"
#include "VerifyTestSupport.h"

#include "DebugLogFolder.h"

#include "TickClock.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {
using verify::GateKind;
using verify::GateOpener;
using verify::VerifyConfig;

QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class GateOpenerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_hsaLog = m_dir.filePath(QStringLiteral("hsa.log"));
        qputenv("HSA_SIM_LOG", m_hsaLog.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("HSA_SIM_LOG"); }

    static VerifyConfig turnstile(const char *port, const char *machine, const char *direction)
    {
        VerifyConfig cfg;
        cfg.ComPort = QString::fromLatin1(port);
        cfg.AddrCode = QString::fromLatin1(machine);
        cfg.Direction = QString::fromLatin1(direction);
        cfg.ZJType = int(cfg.kindFromTexts());
        return cfg;
    }
    GateOpener opener(const VerifyConfig &cfg)
    {
        return GateOpener(cfg, m_clock, [this](std::uint32_t ms) { m_slept << ms; });
    }

    QTemporaryDir m_dir;
    QString m_hsaLog;
    vm::ManualTickClock m_clock{100000};
    QList<std::uint32_t> m_slept;
};

TEST_F(GateOpenerTest, TurnstileOpensItsPortAndTurnsByDirection)
{
    {
        GateOpener gate(turnstile("COM3", "7", "0"), m_clock);
        EXPECT_EQ(gate.kind(), GateKind::Turnstile);
        EXPECT_EQ(gate.setup(), QString());
        ASSERT_TRUE(gate.ready());
        EXPECT_EQ(gate.open(), std::nullopt);
    }
    m_clock.advance(5000);
    GateOpener right(turnstile("COM4", "12", "1"), m_clock);
    EXPECT_EQ(right.setup(), QString());
    EXPECT_EQ(right.open(), std::nullopt);
    EXPECT_EQ(fileLines(m_hsaLog),
              (QStringList{"open COM3 9600 -> 0", "left 7", "open COM4 9600 -> 0", "right 12"}));
}

// A turnstile whose port does not open is said at start, and its port is
// asked again before each opening; no pass is announced while it stays shut.
TEST_F(GateOpenerTest, TurnstileThatDoesNotOpenIsSaidAndAskedAgain)
{
    const vmtest::DebugLogFolder log;
    GateOpener gate(turnstile("ttyS0", "7", "0"), m_clock);
    EXPECT_EQ(gate.setup(), QString());
    EXPECT_EQ(gate.startMessage(), QStringLiteral("闸机串口ttyS0无法打开，闸机无法开闸，请检查闸机的连接！"));
    EXPECT_TRUE(gate.ready());
    EXPECT_THROW(gate.checkOpening(), vm::GateDeviceError);
    EXPECT_THROW(gate.checkOpening(), vm::GateDeviceError);
    EXPECT_EQ(fileLines(m_hsaLog),
              (QStringList{"open ttyS0 9600 -> 1", "open ttyS0 9600 -> 1", "open ttyS0 9600 -> 1"}));
    EXPECT_FALSE(log.text().contains(QStringLiteral("已重新打开")));
}

// Like the controller's, a fault of the turnstile is handed back, never thrown
// into the decision, and the opening counts for the spacing.
TEST_F(GateOpenerTest, TurnstileMachineThatIsNoNumberIsAFault)
{
    GateOpener gate = opener(turnstile("COM3", "x7", "0"));
    gate.setup();
    ASSERT_TRUE(gate.ready());
    EXPECT_EQ(gate.open(), QStringLiteral("'x7' is not a valid integer value"));
    m_clock.advance(1000);
    gate.open();
    EXPECT_EQ(m_slept, QList<std::uint32_t>{2000});
    EXPECT_EQ(fileLines(m_hsaLog), QStringList{"open COM3 9600 -> 0"});
}

TEST_F(GateOpenerTest, OpeningsAreAtLeastThreeSecondsApart)
{
    GateOpener gate = opener(turnstile("COM3", "7", "1"));
    gate.setup();
    gate.open();
    m_clock.advance(1200);
    gate.open();
    m_clock.advance(3000);
    gate.open();
    m_clock.advance(2999);
    gate.open();
    EXPECT_EQ(m_slept, (QList<std::uint32_t>{1800, 1}));
    EXPECT_EQ(fileLines(m_hsaLog).count(QStringLiteral("right 7")), 4);
}

TEST_F(GateOpenerTest, SerialRelaySendsItsFrame)
{
    verifytest::PtyPeer peer(6);
    VerifyConfig cfg;
    cfg.ComPort = QStringLiteral("6");
    cfg.AddrCode = QStringLiteral("0A");
    cfg.Direction = QStringLiteral("1");
    cfg.CheckCode = QStringLiteral("1F");
    cfg.ZJType = int(cfg.kindFromTexts());
    GateOpener gate(cfg, m_clock);
    ASSERT_EQ(gate.kind(), GateKind::SerialFrame);
    EXPECT_EQ(gate.setup(), QString());
    ASSERT_TRUE(gate.ready());
    EXPECT_EQ(gate.open(), std::nullopt);
    EXPECT_EQ(peer.receive(5).toHex(' ').toUpper(), "EB 0A 41 00 1F");
}

// A relay frame that cannot be formed or sent is thrown: without it the relay
// lets nobody through. An unusable address or port number, and a line that
// died, are known before any opening.
struct RelayFault {
    const char *name;
    const char *address;
    bool hungUp;
    bool formable;
    const char *port = "6";
};
void PrintTo(const RelayFault &c, std::ostream *os) { *os << c.name; }
class GateOpenerRelayFaultTest : public GateOpenerTest, public testing::WithParamInterface<RelayFault> {};

TEST_P(GateOpenerRelayFaultTest, ThrowsAndNothingReachesTheRelay)
{
    verifytest::PtyPeer peer(6);
    ASSERT_TRUE(peer.ok());
    VerifyConfig cfg;
    cfg.ComPort = QString::fromLatin1(GetParam().port);
    cfg.AddrCode = QString::fromLatin1(GetParam().address);
    cfg.Direction = QStringLiteral("1");
    cfg.CheckCode = QStringLiteral("1F");
    cfg.ZJType = int(cfg.kindFromTexts());
    GateOpener gate = opener(cfg);
    const QString atStart = GetParam().formable ? QString() : QStringLiteral("程序异常_2：") + cfg.relayProblem();
    EXPECT_EQ(gate.setup(), atStart) << "an unusable address or port is said at start";
    ASSERT_TRUE(gate.ready()) << "the gate counts as present, so that no pass goes without it";
    if (GetParam().hungUp)
        peer.hangUp();
    EXPECT_THROW(gate.checkOpening(), vm::GateDeviceError) << "known before any pass is announced";
    EXPECT_THROW(gate.open(), vm::GateDeviceError);
    EXPECT_EQ(peer.receive(1, 300), QByteArray()) << "nothing reaches the relay";
}

INSTANTIATE_TEST_SUITE_P(Table, GateOpenerRelayFaultTest,
                         testing::Values(RelayFault{"AddressLetters", "ZZ", false, false},
                                         RelayFault{"AddressBeyondAByte", "100", false, false},
                                         RelayFault{"PortBeyondTheSix", "0A", false, false, "9"},
                                         RelayFault{"LineDied", "0A", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A relay port that cannot be opened is logged and said at start; the relay
// stays the gate, and every opening is refused before it is announced until
// the port opens again.
TEST_F(GateOpenerTest, SerialRelayThatCannotBeOpenedIsSaidAndRefusesEveryOpening)
{
    qputenv("VMQ_COM6", "/nonexistent/tty");
    VerifyConfig cfg;
    cfg.ComPort = QStringLiteral("6");
    cfg.AddrCode = QStringLiteral("0A");
    cfg.Direction = QStringLiteral("0");
    cfg.CheckCode = QStringLiteral("1F");
    cfg.ZJType = 0;
    GateOpener gate(cfg, m_clock);
    EXPECT_TRUE(gate.setup().startsWith(QStringLiteral("程序异常_2：")));
    EXPECT_TRUE(gate.startMessage().startsWith(QStringLiteral("电脑串口号6（/nonexistent/tty）无法打开："))) << gate.startMessage().toStdString();
    EXPECT_TRUE(gate.ready());
    EXPECT_THROW(gate.checkOpening(), vm::GateDeviceError);
    EXPECT_THROW(gate.open(), vm::GateDeviceError);
    qunsetenv("VMQ_COM6");
}

TEST_F(GateOpenerTest, NoGateConfigured)
{
    GateOpener gate(VerifyConfig{}, m_clock);
    EXPECT_EQ(gate.kind(), GateKind::None);
    EXPECT_EQ(gate.setup(), QString());
    EXPECT_FALSE(gate.ready());
}

// One ctrlsim process on a fresh pseudo-terminal that port 5 points at.
class CtrlSim {
public:
    CtrlSim()
    {
        m_link = m_dir.filePath(QStringLiteral("com5"));
        m_log = m_dir.filePath(QStringLiteral("frames.log"));
        m_process.start(QStringLiteral(CTRLSIM_PATH),
                        {QStringLiteral("--link"), m_link, QStringLiteral("--log"), m_log, QStringLiteral("--address"),
                         QStringLiteral("3")});
        m_started = m_process.waitForStarted(5000) && m_process.waitForReadyRead(5000) && QFile::exists(m_link);
        qputenv("VMQ_COM5", m_link.toLocal8Bit());
    }
    ~CtrlSim()
    {
        qunsetenv("VMQ_COM5");
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool started() const { return m_started; }
    QStringList frames() const { return fileLines(m_log); }

private:
    QTemporaryDir m_dir;
    QString m_link, m_log;
    QProcess m_process;
    bool m_started = false;
};

// A controller missing at start is said and logged; every opening is refused
// before it is announced until the controller is there, and its port is then
// opened again by itself.
TEST_F(GateOpenerTest, ControllerMissingAtStartIsOpenedOnceThere)
{
    const vmtest::DebugLogFolder log;
    qputenv("VMQ_COM5", "/nonexistent/tty");
    VerifyConfig cfg;
    cfg.iPort = QStringLiteral("5");
    cfg.iJQH = QStringLiteral("3");
    cfg.iNo = QStringLiteral("2");
    cfg.iDelay = QStringLiteral("10");
    cfg.ZJType = int(cfg.kindFromTexts());
    GateOpener gate = opener(cfg);
    const QString logged = gate.setup();
    EXPECT_EQ(logged, QStringLiteral("程序异常_2：") + gate.startMessage());
    EXPECT_EQ(gate.startMessage(),
              QStringLiteral("门禁控制器的电脑串口号5（/nonexistent/tty）无法打开，闸机无法开闸，请检查门禁控制器的连接！"));
    ASSERT_TRUE(gate.ready());
    EXPECT_THROW(gate.checkOpening(), vm::GateDeviceError);

    CtrlSim sim;
    ASSERT_TRUE(sim.started());
    EXPECT_NO_THROW(gate.checkOpening());
    EXPECT_EQ(gate.open(), std::nullopt);
    EXPECT_EQ(sim.frames().size(), 1);
    EXPECT_TRUE(log.text().contains(QStringLiteral(" - VMVerify - UnitMain - 门禁控制器串口COM5（")))
        << log.text().toStdString();
    gate.close();
}

TEST_F(GateOpenerTest, ControllerOpensTheDoorThroughPtr516)
{
    CtrlSim sim;
    ASSERT_TRUE(sim.started());
    VerifyConfig cfg;
    cfg.iPort = QStringLiteral("5");
    cfg.iJQH = QStringLiteral("3");
    cfg.iNo = QStringLiteral("2");
    cfg.iDelay = QStringLiteral("10");
    cfg.ZJType = int(cfg.kindFromTexts());
    GateOpener gate = opener(cfg);
    ASSERT_EQ(gate.kind(), GateKind::Controller);
    EXPECT_EQ(gate.setup(), QString());
    ASSERT_TRUE(gate.ready());
    EXPECT_EQ(gate.open(), std::nullopt);
    ASSERT_EQ(sim.frames().size(), 1);
    EXPECT_TRUE(sim.frames()[0].startsWith(QStringLiteral("AA 00 00 00 03 02 6A 02 02 0A ")))
        << sim.frames()[0].toStdString();

    // A setting that is no number is a controller fault: handed back, the
    // opening still counts for the spacing.
    VerifyConfig bad = cfg;
    bad.iDelay = QStringLiteral("1x");
    GateOpener faulty(bad, m_clock, [this](std::uint32_t ms) { m_slept << ms; });
    faulty.setup();
    EXPECT_EQ(faulty.open(), QStringLiteral("'1x' is not a valid integer value"));
    m_clock.advance(500);
    faulty.open();
    EXPECT_EQ(m_slept, QList<std::uint32_t>{2500});
    EXPECT_EQ(sim.frames().size(), 1);
    gate.close();
}

} // namespace
