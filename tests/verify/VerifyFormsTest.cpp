// The station's windows, offscreen: the main form end to end through the card
// simulator, the keypad, the TCP service and the turnstile simulator, and the
// settings dialog presenting and saving a stored gate.
#include "UnitConfig.h"
#include "UnitMain.h"
#include "VerifyTestSupport.h"

#include "CardReaderSim.h"
#include "DebugLogFolder.h"
#include "FingerSim.h"
#include "RecordingPrompter.h"
#include "RelayStates.h"
#include "TestDb.h"
#include "TestSite.h"
#include "IniFile.h"
#include "UnitDebugLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {
using namespace verifytest;

// Reads the whole file as UTF-8 and splits it on newlines, dropping empty lines. A file that
// cannot be opened yields an empty list rather than failing the test.
QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Fixture for the whole main window. Each test gets its own site folders and debug log folder, a
// finger simulator rooted in the site, and a "MyConnection" database connection. The gate config
// is COM2, address 5, direction 1, and the gate kind is derived from those texts.
class VerifyFormTest : public vmtest::DbTest {
public:
    void SetUp() override
    {
        DbTest::SetUp();
        // Set before any form exists, so anything the form logs while it is built lands in this
        // test's site.
        vm::setDebugLogFolder(m_site.logDir());
        m_hsaLog = m_site.root() + QStringLiteral("/hsa.log");
        // The hardware simulator writes its command trace to the file named here. hsa() reads it
        // back: after one pass it reads "open COM2 9600 -> 0" then "right 5".
        qputenv("HSA_SIM_LOG", m_hsaLog.toLocal8Bit());
        // The finger folder is created before the simulator is constructed on it.
        QDir(m_site.root()).mkpath(QStringLiteral("finger"));
        m_engine = std::make_unique<vm::FingerSim>(m_site.root() + QStringLiteral("/finger"));
        m_dm = connect(QStringLiteral("MyConnection"));
        cfg.Server = QStringLiteral("127.0.0.1");
        cfg.ComPort = QStringLiteral("COM2");
        cfg.AddrCode = QStringLiteral("5");
        cfg.Direction = QStringLiteral("1");
        // ZJType is recomputed from ComPort, AddrCode and Direction only after they are set. Tests
        // that change those texts repeat this line so the stored kind matches them.
        cfg.ZJType = int(cfg.kindFromTexts());
    }
    void TearDown() override
    {
        // Cleared so that no later test inherits this test's trace file.
        qunsetenv("HSA_SIM_LOG");
        DbTest::TearDown();
    }

    // Builds and shows the main form with the fixture's devices and site root; the last part is a
    // callback that ignores its value. With tcpPort 0 the tests learn the listening port from
    // server()->port().
    std::unique_ptr<verify::TFormMain> makeForm(quint16 tcpPort = 0)
    {
        auto form = std::make_unique<verify::TFormMain>(
            cfg, *m_dm,
            verify::StationParts{voice, *m_engine, clock, prompter, web, m_site.root(), tcpPort,
                                 [](std::uint32_t) {}});
        // Shown before returning, because several tests check what the form displays right after
        // it is shown.
        form->show();
        return form;
    }
    QStringList hsa() const { return fileLines(m_hsaLog); }

    vmtest::TestSite m_site;
    verify::VerifyConfig cfg;
    vm::ManualTickClock clock{100000};
    RecordingVoice voice;
    vmtest::RecordingPrompter prompter;
    vmtest::CardReaderSim card;
    // Web checks pointed at local port 1.
    StubWebChecks web{QStringLiteral("http://127.0.0.1:1")};
    std::unique_ptr<vm::FingerSim> m_engine;
    std::unique_ptr<vm::DbConnection> m_dm;
    QString m_hsaLog;
};


TEST_F(VerifyFormTest, CardThenTcpRequestOfTheSameCandidate)
{
    // The default row carries kName and kId, so the card and the TCP request below both find this
    // row.
    const int id = addStudent(db(), StudentRow{});
    auto form = makeForm();
    EXPECT_EQ(form->LabelTopLeft->text(), QStringLiteral("驾驶人考试中心欢迎您！"));
    EXPECT_TRUE(form->gate().ready());
    EXPECT_TRUE(form->TimerCard->isActive());
    ASSERT_NE(form->server(), nullptr);
    ASSERT_TRUE(form->server()->isListening());

    card.lay(kName, kId, false);
    // Calling the timer slot directly runs exactly one card poll without waiting for the timer.
    form->TimerCardTimer();
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("祝您考试成功！"));
    EXPECT_EQ(form->LabelName->text(), kName);
    EXPECT_EQ(form->LabelCarType->text(), QStringLiteral("C1"));
    EXPECT_TRUE(form->TimerClearInfo->isActive());
    EXPECT_EQ(intOf(db(), QStringLiteral("select HasVerify from student_info where id=%1").arg(id)), 1);
    EXPECT_EQ(voice.spoken, QStringList{QStringLiteral("祝您成功")});
    // One pass leaves two simulator lines: opening COM2 at 9600 baud, then "right 5" for address
    // 5.
    EXPECT_EQ(hsa(), (QStringList{"open COM2 9600 -> 0", "right 5"}));
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(form->TimerCard->isActive());

    // The same candidate over TCP right after: accepted, silent, the gate stays shut.
    card.lift();
    // The same 13-byte answer as any accepted request, whose last byte is the result digit '1'.
    EXPECT_EQ(askOverTcp(form->server()->port(), kId.toLatin1()), QByteArray::fromHex("AA55AA55000000010000001931"));
    // Still two lines: the repeat over TCP sends no gate command.
    EXPECT_EQ(hsa().size(), 2);
    EXPECT_EQ(logTexts(readGbkLines(form->dayLog().fileName())),
              (QStringList{QStringLiteral("包头长度：12"), QStringLiteral("收到证件号码：") + kId + QStringLiteral("，开始验证"),
                           QStringLiteral("验证结果：1"), QStringLiteral("发送验证结果：1")}));
    // The day log is created in the site's log folder under a name that begins with VMVerify.
    EXPECT_TRUE(form->dayLog().fileName().startsWith(m_site.logDir() + QStringLiteral("/VMVerify")));

    // Clearing the info blanks the candidate's name but leaves the status text as it was.
    form->TimerClearInfoTimer();
    EXPECT_EQ(form->LabelName->text(), QString());
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("祝您考试成功！")) << "the status label is not the candidate's";
}

// A client pipelining a flood of unknown numbers beside a client with one
// request and a card laid on the reader: the client is answered within a
// turn or two of the flood, the card on the card timer's next tick, as when
// the station is quiet; the flood is served on.
TEST_F(VerifyFormTest, PipeliningClientHoldsUpNeitherAnotherClientNorTheCard)
{
    // byCard keeps the default row, which the card's kName and kId match. byTcp gets its own name
    // and number, so the two passes touch different rows.
    StudentRow byCard, byTcp;
    byTcp.name = QStringLiteral("李四");
    byTcp.idCardNum = byTcp.idCardNumEX = QStringLiteral("110101199202022222");
    const int cardId = addStudent(db(), byCard);
    const int tcpId = addStudent(db(), byTcp);
    auto form = makeForm();
    ASSERT_TRUE(form->server()->isListening());

    // Each request asks for "1101011990" plus an eight-digit counter. Request 0 asks for
    // 110101199010000000 and request 2999 for 110101199010002999. All are written at once, so the
    // server always has more queued.
    constexpr int kFlood = 3000;
    QByteArray requests;
    for (int i = 0; i < kFlood; ++i)
        requests += tcpRequest(QByteArray("1101011990") + QByteArray::number(10000000 + i));
    PipeliningClient flood(form->server()->port(), requests, kFlood);
    ASSERT_TRUE(flood.connected());
    // Waits until more than 20 flood answers have arrived, so the second client connects while the
    // flood is in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.answers() > 20; }, 10000));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, form->server()->port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 10000));
    QElapsedTimer waited;
    waited.start();
    client.write(tcpRequest(byTcp.idCardNum.toLatin1()));
    // 13 bytes is one whole answer. The 60-second cap only bounds a hang; the timing itself is
    // judged below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() >= 13; }, 60000));
    const qint64 clientMs = waited.elapsed();
    EXPECT_EQ(client.readAll(), QByteArray::fromHex("AA55AA55000000010000001931"));

    card.lay(kName, kId, false);
    waited.restart();
    // Here the card is polled by the form's own running timer, not by a direct call. The TCP pass
    // gave the first "祝您成功", so the second marks the card pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice.spoken.count(QStringLiteral("祝您成功")) == 2; }, 60000));
    const qint64 cardMs = waited.elapsed();
    card.lift();
    const qint64 floodAnswered = flood.answers();

    // Quiet, a request takes a few milliseconds and a card at most one tick of 1500 ms.
    EXPECT_LT(clientMs, 1500) << "the flood had been answered " << floodAnswered << " times";
    // A card may wait up to one 1500 ms tick, plus 1000 ms of slack for scheduling.
    EXPECT_LT(cardMs, 1500 + 1000) << "the flood had been answered " << floodAnswered << " times";
    // If the flood had finished before the other two were served, the timings would show nothing
    // about contention.
    EXPECT_LT(floodAnswered, kFlood) << "the flood was over before: nothing was shown";
    EXPECT_EQ(intOf(db(), QStringLiteral("select HasVerify from student_info where id=%1").arg(cardId)), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select HasVerify from student_info where id=%1").arg(tcpId)), 1);
    // The flood must go on for another 100 answers, or up to all 3000 if fewer remain. With 850
    // answered, the wait lasts until 950.
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.answers() >= std::min<qint64>(floodAnswered + 100, kFlood); },
                                60000))
        << "the flood is served on";
}

TEST_F(VerifyFormTest, KeypadTakesMainRowDigitsAndEnter)
{
    // An employee whose code is 8800; typing that code and Enter should let them through.
    addEmployee(db(), QStringLiteral("王五"), QStringLiteral("220101199001011234"), QStringLiteral("8800"),
                QStringLiteral("2"));
    auto form = makeForm();

    // A digit from the numeric pad carries KeypadModifier and is not added to the buffer.
    QTest::keyClick(form.get(), Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(form->KeyBuffer(), QString()) << "numeric pad digits are ignored";
    // Return on an empty buffer does nothing: nothing is spoken and no status is shown.
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_TRUE(voice.spoken.isEmpty());
    EXPECT_EQ(form->LabelStr->text(), QString());

    QTest::keyClicks(form.get(), QStringLiteral("8800"));
    EXPECT_EQ(form->KeyBuffer(), QStringLiteral("8800"));
    // A letter between the digits and Enter does not stop the 8800 pass.
    QTest::keyClick(form.get(), Qt::Key_A);
    QTest::keyClick(form.get(), Qt::Key_Enter);
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("王五，请通行！"));
    EXPECT_EQ(voice.spoken, QStringList{QStringLiteral("请通行")});
    EXPECT_EQ(form->KeyBuffer(), QString());
    // An employee pass sends the same turnstile command as a candidate's.
    EXPECT_EQ(hsa().last(), QStringLiteral("right 5"));
    EXPECT_TRUE(form->TimerCard->isActive());
}

TEST_F(VerifyFormTest, NetworkFaultAtShowAndTheStationRunsOn)
{
    // The station's database connection is aimed at port 1 before the form is shown. The form then
    // reports "网络故障" but keeps its card timer and TCP server running.
    m_dm->settings().port = 1;
    auto form = makeForm();
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("网络故障"));
    EXPECT_TRUE(form->TimerCard->isActive());
    EXPECT_TRUE(form->server()->isListening());
}

// A turnstile setting the device cannot use: the ComPort, AddrCode and CheckCode texts, and the
// fault text expected in the day log's gate line.
struct UnusableGate {
    const char *name;
    const char *comPort, *addrCode, *checkCode;
    const char *fault;
};

// gtest prints only the case name in test output.
void PrintTo(const UnusableGate &c, std::ostream *os) { *os << c.name; }

class UnusableGateTest : public VerifyFormTest, public testing::WithParamInterface<UnusableGate> {};

// A turnstile setting the device cannot use: the verification stands (one
// success, shown, spoken and answered "1"), the fault is the day log's gate
// line, and nothing says the verification failed.
TEST_P(UnusableGateTest, SuccessStandsAndTheFaultIsLogged)
{
    const UnusableGate &c = GetParam();
    // A pty listening as relay port 6, used to check that no byte reaches a relay line.
    PtyPeer relay(6);
    cfg.ComPort = QString::fromLatin1(c.comPort);
    cfg.AddrCode = QString::fromLatin1(c.addrCode);
    cfg.CheckCode = QString::fromLatin1(c.checkCode);
    cfg.ZJType = int(cfg.kindFromTexts());
    const int id = addStudent(db(), StudentRow{});
    auto form = makeForm();
    // The gate still counts as ready with an unusable address. The fault appears only when the
    // gate is asked to open.
    ASSERT_TRUE(form->gate().ready());

    EXPECT_EQ(askOverTcp(form->server()->port(), kId.toLatin1()), QByteArray::fromHex("AA55AA55000000010000001931"));
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("祝您考试成功！"));
    EXPECT_EQ(voice.spoken, QStringList{QStringLiteral("祝您成功")});
    EXPECT_EQ(intOf(db(), QStringLiteral("select HasVerify from student_info where id=%1").arg(id)), 1);
    // The gate line sits between the start and result lines. For row 7 it reads "开闸异常: 7, 'ZZ' is
    // not a valid integer value".
    EXPECT_EQ(logTexts(readGbkLines(form->dayLog().fileName())),
              (QStringList{QStringLiteral("包头长度：12"), QStringLiteral("收到证件号码：") + kId + QStringLiteral("，开始验证"),
                           QStringLiteral("开闸异常: %1, %2").arg(id).arg(QString::fromUtf8(c.fault)),
                           QStringLiteral("验证结果：1"), QStringLiteral("发送验证结果：1")}));
    EXPECT_EQ(relay.receive(1, 300), QByteArray()) << "nothing reaches the relay";
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnusableGateTest,
    testing::Values(UnusableGate{"Turnstile", "COM2", "ZZ", "", "'ZZ' is not a valid integer value"}),
    [](const auto &info) { return std::string(info.param.name); });

// A relay that gets no frame lets nobody through. Over TCP the verification is
// written and answered "1", the screen says "验证失败，请重试！" and the debug log
// "程序异常_8："; a frame that cannot be formed, or a line known dead, announces
// nothing.
struct RelayFault {
    // The day log lines are the same for every case. Only the debug log text and the spoken list
    // vary.
    const char *name;
    const char *addrCode;
    bool hungUp;   // the relay's line dies after the station opened it
    // The text expected after "程序异常_8：" in the debug log. It is empty for LineDied, so only the
    // prefix is checked there.
    const char *logged;
    QStringList spoken;
    // Defaults to the pty's port "6"; PortBeyondTheSix sets "9".
    const char *comPort = "6";
};

void PrintTo(const RelayFault &c, std::ostream *os) { *os << c.name; }

class RelayFaultFormTest : public VerifyFormTest, public testing::WithParamInterface<RelayFault> {};

TEST_P(RelayFaultFormTest, VerificationFailsOnScreenAndIsAnsweredOne)
{
    const RelayFault &c = GetParam();
    // A debug log folder for this test; its text is searched for the 程序异常_8 line.
    const vmtest::DebugLogFolder debugLog;
    PtyPeer relay(6);
    ASSERT_TRUE(relay.ok());
    cfg.ComPort = QString::fromLatin1(c.comPort);
    cfg.AddrCode = QString::fromLatin1(c.addrCode);
    cfg.CheckCode = QStringLiteral("1F");
    // Derived only after the three texts above are set, so the kind matches them.
    cfg.ZJType = int(cfg.kindFromTexts());
    const int id = addStudent(db(), StudentRow{});
    auto form = makeForm();
    ASSERT_TRUE(form->gate().ready());
    // Hung up after the form opened the port, so the station holds a line that has died.
    if (c.hungUp)
        relay.hangUp();

    // The answer is still '1' and HasVerify is still written, even though the screen reports
    // failure.
    EXPECT_EQ(askOverTcp(form->server()->port(), kId.toLatin1()), QByteArray::fromHex("AA55AA55000000010000001931"));
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("验证失败，请重试！"));
    EXPECT_EQ(voice.spoken, c.spoken);
    EXPECT_EQ(intOf(db(), QStringLiteral("select HasVerify from student_info where id=%1").arg(id)), 1);
    EXPECT_EQ(logTexts(readGbkLines(form->dayLog().fileName())),
              (QStringList{QStringLiteral("包头长度：12"), QStringLiteral("收到证件号码：") + kId + QStringLiteral("，开始验证"),
                           QStringLiteral("验证结果：1"), QStringLiteral("发送验证结果：1")}));
    EXPECT_TRUE(debugLog.text().contains(QStringLiteral(" - VMVerify - UnitMain - 程序异常_8：")
                                         + QString::fromUtf8(c.logged)))
        << debugLog.text().toStdString();
    // Waits up to 300 ms for a single byte; none may arrive.
    EXPECT_EQ(relay.receive(1, 300), QByteArray()) << "nothing reaches the relay";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RelayFaultFormTest,
    testing::Values(RelayFault{"AddressLetters", "ZZ", false, "'ZZ' is not a valid hexadecimal byte", {}},
                    RelayFault{"PortBeyondTheSix", "0A", false, "电脑串口号“9”不是1～6", {}, "9"},
                    RelayFault{"LineDied", "0A", true, "", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The relay as a site's adapter treats it: missing at start, lost while the
// gate runs, back at the same path. A port that cannot be opened is said at
// start; a candidate hears "祝您成功" exactly when a frame went out, and where
// the port is known shut before anything is spoken he sees "验证失败，请重试！"
// and hears nothing; the gate opens the port again by itself once the relay
// is back, and logs it.
class RelayLifeFormTest : public VerifyFormTest, public testing::WithParamInterface<vmtest::RelayLife> {};

TEST_P(RelayLifeFormTest, AFrameForEveryPassAndNoneWithout)
{
    const vmtest::RelayLife &c = GetParam();
    const vmtest::DebugLogFolder debugLog;
    // The path at which the pty appears when plugged, which the warnings and the reopen line name.
    const QString link = m_site.root() + QStringLiteral("/") + vmtest::relayLinkName();
    vmtest::PluggedPty relay(5, link);
    // Unplugged at start, port 5 cannot be opened. The form must then show exactly one warning and
    // log 程序异常_2.
    if (c.pluggedAtStart)
        ASSERT_TRUE(relay.plug());
    cfg.ComPort = QStringLiteral("5");
    cfg.AddrCode = QStringLiteral("0A");
    cfg.CheckCode = QStringLiteral("1F");
    cfg.ZJType = int(cfg.kindFromTexts());
    const int id = addStudent(db(), StudentRow{});
    auto form = makeForm();
    ASSERT_TRUE(form->gate().ready());
    if (c.pluggedAtStart) {
        EXPECT_TRUE(prompter.shown.isEmpty());
    } else {
        ASSERT_EQ(prompter.shown.size(), 1);
        EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(prompter.shown[0].icon, vm::MessagePrompter::Icon::Warning);
        EXPECT_TRUE(prompter.shown[0].text.startsWith(QStringLiteral("电脑串口号5（") + link + QStringLiteral("）无法打开：")))
            << prompter.shown[0].text.toStdString();
        EXPECT_TRUE(debugLog.text().contains(QStringLiteral(" - VMVerify - UnitMain - 程序异常_2：")));
    }

    card.lay(kName, kId, false);
    // Each step applies one relay event, moves the clock on, then runs one card poll with the card
    // still laid.
    for (int i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE(i);
        const vmtest::RelayStep &step = c.steps[i];
        ASSERT_TRUE(vmtest::apply(relay, step.event, m_site.root()));
        clock.advance(6000);   // past the repeat filter and the gate's spacing
        // The speech count before this poll, so only what this poll speaks is compared.
        const qsizetype spoken = voice.spoken.size();
        form->TimerCardTimer();
        if (step.passes) {
            EXPECT_EQ(form->LabelStr->text(), QStringLiteral("祝您考试成功！"));
            EXPECT_EQ(voice.spoken.mid(spoken), QStringList{QStringLiteral("祝您成功")});
            // A pass must put exactly one five-byte frame on the line: start byte, address 0A, a
            // command byte, a zero byte, check code 1F.
            EXPECT_EQ(relay.receiveHex(5), "EB 0A 41 00 1F");
        } else {
            EXPECT_EQ(form->LabelStr->text(), QStringLiteral("验证失败，请重试！"));
            EXPECT_EQ(voice.spoken.size(), spoken) << "nothing is spoken";
            // Waits up to 150 ms for any byte; a refused step must send nothing.
            EXPECT_EQ(relay.receiveHex(1, 150), QByteArray()) << "no frame";
        }
        EXPECT_FALSE(form->busy());
        EXPECT_TRUE(form->TimerCard->isActive());
    }
    EXPECT_EQ(intOf(db(), QStringLiteral("select HasVerify from student_info where id=%1").arg(id)), 1);
    // The reopen line must appear in the debug log exactly when some step brought the relay back.
    const bool cameBack = std::any_of(c.steps.begin(), c.steps.end(),
                                      [](const vmtest::RelayStep &s) { return s.event == vmtest::RelayEvent::Back; });
    EXPECT_EQ(debugLog.text().contains(QStringLiteral(" - VMVerify - UnitMain - 闸机串口COM5（") + link
                                       + QStringLiteral("）已重新打开")),
              cameBack)
        << debugLog.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, RelayLifeFormTest, testing::ValuesIn(vmtest::relayLives()),
                         [](const auto &info) { return std::string(info.param.name); });

// A gate kind as stored in the ini file: its keys, and member pointers to the dialog's radio
// button and group box that must present it.
struct StoredGate {
    const char *name;
    QList<QPair<QString, QString>> keys;
    QRadioButton *verify::TFormConfig::*radio;
    QGroupBox *verify::TFormConfig::*group;
};

void PrintTo(const StoredGate &c, std::ostream *os) { *os << c.name; }

class SettingsDialogTest : public VerifyFormTest, public testing::WithParamInterface<StoredGate> {};

// Reopening the settings for a stored gate presents that kind and saves it unchanged.
TEST_P(SettingsDialogTest, StoredGateIsPresentedAndSavedUnchanged)
{
    const StoredGate &c = GetParam();
    // Scoped so the writer is gone before readVerifyConfig opens the same file.
    const QString path = verify::verifyConfigPath(m_site.binDir());
    {
        vm::IniFile ini(path);
        ini.WriteString(QStringLiteral("default"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        ini.WriteString(QStringLiteral("default"), QStringLiteral("Sub3"), QStringLiteral("0"));
        for (const auto &[k, v] : c.keys)
            ini.WriteString(QStringLiteral("default"), k, v);
    }
    verify::VerifyConfig loaded;
    ASSERT_EQ(verify::readVerifyConfig(path, loaded), vm::ConfigRead::Ready);
    // A copy handed to the dialog, checked afterwards to show that saving leaves the gate kind in
    // force unchanged.
    verify::VerifyConfig cfgInForce = loaded;
    verify::TFormConfig dialog(cfgInForce, *m_dm, path, prompter);
    dialog.RzEditHost->setText(loaded.Server);
    dialog.show();
    EXPECT_TRUE(dialog.CheckBox->isChecked());
    EXPECT_TRUE((dialog.*c.radio)->isChecked());
    EXPECT_TRUE((dialog.*c.group)->isVisibleTo(&dialog));
    EXPECT_TRUE((dialog.*c.group)->isEnabled());
    EXPECT_FALSE(dialog.CheckBox3->isChecked());

    // Pressing OK on an unchanged stored gate must raise no box and must set OKFlag. The file is
    // then read back.
    dialog.BtnLogInClick();
    EXPECT_TRUE(prompter.shown.isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(dialog.OKFlag);
    verify::VerifyConfig saved;
    ASSERT_EQ(verify::readVerifyConfig(path, saved), vm::ConfigRead::Ready);
    EXPECT_EQ(saved.gateKind(), loaded.gateKind());
    // Each stored key must come back with its text unchanged, not just an equivalent kind.
    for (const auto &[k, v] : c.keys)
        EXPECT_EQ(vm::IniFile(path).ReadString(QStringLiteral("default"), k), v) << k.toStdString();
    // Sub3 was stored as "0" above and must survive the save.
    EXPECT_EQ(saved.Sub3, QStringLiteral("0"));
    EXPECT_EQ(cfgInForce.gateKind(), loaded.gateKind());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsDialogTest,
    testing::Values(StoredGate{"Controller",
                               {{"iPort", "3"}, {"iJQH", "1"}, {"iNo", "2"}, {"iDelay", "15"}, {"ZJType", "1"}},
                               &verify::TFormConfig::rbZJ2, &verify::TFormConfig::GroupBox1},
                    StoredGate{"Turnstile",
                               {{"ComPort", "COM4"}, {"AddrCode", "9"}, {"Direction", "1"}, {"ZJType", "2"}},
                               &verify::TFormConfig::rbZJ3, &verify::TFormConfig::GroupBox2},
                    StoredGate{"Relay",
                               {{"ComPort", "2"}, {"AddrCode", "0A"}, {"Direction", "0"}, {"CheckCode", "1F"},
                                {"ZJType", "0"}},
                               &verify::TFormConfig::rbZJ1, &verify::TFormConfig::GroupBox}),
    [](const auto &info) { return std::string(info.param.name); });

using Icon = vm::MessagePrompter::Icon;

// One message box: the action that raises it, the caption, text and icon expected, and whether it
// asks a question.
struct BoxCase {
    const char *name;
    std::function<void(VerifyFormTest &)> raise;
    const char *caption;
    const char *text;   // empty: the system's own error text
    Icon icon;
    bool question;      // Yes/No with Yes the default
};

void PrintTo(const BoxCase &c, std::ostream *os) { *os << c.name; }

class MessageBoxTest : public VerifyFormTest, public testing::WithParamInterface<BoxCase> {
public:
    // A stored file of the relay kind with `key` = `value`; its path.
    QString storeRelay(const QString &key, const QString &value)
    {
        // Writes Server and the four relay keys, then key=value on top of them.
        // storeRelay("AddrCode", "ZZ") leaves AddrCode as ZZ, and an empty key writes nothing
        // more.
        const QString path = verify::verifyConfigPath(m_site.binDir());
        vm::IniFile ini(path);
        ini.WriteString(QStringLiteral("default"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        for (const auto &[k, v] : QList<QPair<QString, QString>>{{QStringLiteral("ComPort"), QStringLiteral("2")},
                                                                  {QStringLiteral("AddrCode"), QStringLiteral("0A")},
                                                                  {QStringLiteral("Direction"), QStringLiteral("0")},
                                                                  {QStringLiteral("CheckCode"), QStringLiteral("1F")}})
            ini.WriteString(QStringLiteral("default"), k, v);
        if (!key.isEmpty())
            ini.WriteString(QStringLiteral("default"), key, value);
        return path;
    }

    // The settings dialog over a stored file with `key` = `value`, "确定" pressed.
    void confirmSettings(const QString &key, const QString &value)
    {
        const QString path = storeRelay(key, value);
        verify::VerifyConfig loaded;
        // The result is not checked, so each stored file still reaches the dialog.
        verify::readVerifyConfig(path, loaded);
        verify::TFormConfig dialog(loaded, *m_dm, path, prompter);
        dialog.RzEditHost->setText(loaded.Server);
        dialog.show();
        dialog.BtnLogInClick();
        // Every case using this helper expects the dialog to refuse the save.
        EXPECT_FALSE(dialog.OKFlag);
    }
};

// Every message box of the station: caption, text, icon and buttons.
TEST_P(MessageBoxTest, CaptionIconAndButtons)
{
    const BoxCase &c = GetParam();
    // raise runs the action that shows the box. A question is looked for in questions with Yes as
    // the default; anything else must be exactly one entry in shown.
    c.raise(*this);
    const QString text = QString::fromUtf8(c.text);
    if (c.question) {
        ASSERT_EQ(prompter.questions.size(), 1);
        EXPECT_TRUE(prompter.shown.isEmpty());
        const auto &q = prompter.questions[0];
        EXPECT_EQ(q.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(q.text, text);
        EXPECT_EQ(q.icon, c.icon);
        EXPECT_EQ(q.def, vm::MessagePrompter::Default::Yes);
        return;
    }
    ASSERT_EQ(prompter.shown.size(), 1) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompter.questions.isEmpty());
    const auto &b = prompter.shown[0];
    EXPECT_EQ(b.caption, QString::fromUtf8(c.caption));
    // An empty expected text accepts any non-empty text, such as the system error for a taken
    // port.
    if (!text.isEmpty())
        EXPECT_EQ(b.text, text);
    else
        EXPECT_FALSE(b.text.isEmpty());
    EXPECT_EQ(b.icon, c.icon);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageBoxTest,
    testing::Values(
        BoxCase{"EscAsksToExit",
                [](VerifyFormTest &t) {
                    auto form = t.makeForm();
                    // Escape on the main form asks before exiting.
                    QTest::keyClick(form.get(), Qt::Key_Escape);
                },
                "提示", "确定要退出吗?", Icon::Question, true},
        BoxCase{"PortTaken",
                [](VerifyFormTest &t) {
                    QTcpServer taken;
                    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
                    // This port is already held by a listener, so the form's own server cannot use
                    // it.
                    auto form = t.makeForm(taken.serverPort());
                },
                "VMVerify", "", Icon::Critical, false},
        BoxCase{"SettingsWithoutServer",
                [](VerifyFormTest &t) { static_cast<MessageBoxTest &>(t).confirmSettings(QStringLiteral("Server"), {}); },
                "提示", "请填写服务器地址！", Icon::Warning, false},
        BoxCase{"RelayAddressNoHexByte",
                [](VerifyFormTest &t) {
                    static_cast<MessageBoxTest &>(t).confirmSettings(QStringLiteral("AddrCode"), QStringLiteral("ZZ"));
                },
                "提示", "闸机地址码须为十六进制数00～FF！", Icon::Warning, false},
        BoxCase{"StartWithAnUnusableRelayAddress",
                [](VerifyFormTest &t) {
                    auto &m = static_cast<MessageBoxTest &>(t);
                    // "100" does not fit in one hex byte. LoadConfig still returns true, with a
                    // warning that the gate stays shut.
                    m.storeRelay(QStringLiteral("AddrCode"), QStringLiteral("100"));
                    verify::VerifyConfig loaded;
                    EXPECT_TRUE(verify::LoadConfig(loaded, *m.m_dm, m.m_site.binDir(), m.prompter))
                        << "the station starts and says why its gate stays shut";
                },
                "提示", "闸机地址码“100”不是00～FF的十六进制数，闸机无法开闸，请在参数配置中修改！", Icon::Warning, false},
        BoxCase{"RelayCheckCodeNoHexByte",
                [](VerifyFormTest &t) {
                    static_cast<MessageBoxTest &>(t).confirmSettings(QStringLiteral("CheckCode"), QStringLiteral("G"));
                },
                "提示", "闸机校验码须为十六进制数00～FF！", Icon::Warning, false},
        BoxCase{"ServerUnreachable",
                [](VerifyFormTest &t) {
                    // An empty key stores a valid relay file. The failure comes only from the
                    // database port being set to 1.
                    t.m_dm->settings().port = 1;
                    static_cast<MessageBoxTest &>(t).confirmSettings({}, {});
                },
                "提示", "服务器连接失败，请确认服务器地址是否正确！", Icon::None, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
