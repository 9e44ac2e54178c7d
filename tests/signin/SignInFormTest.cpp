// The station's window run end to end: the card simulator library, the finger
// simulator folder, the speech log, the relay on a pseudo-terminal, the database.
#include "SignInTestSupport.h"
#include "UnitConfig.h"
#include "UnitMain.h"

#include "CardDetect.h"
#include "CardReaderSim.h"
#include "ConfigValues.h"
#include "DebugLogFolder.h"
#include "FingerDrop.h"
#include "FingerSim.h"
#include "IniFile.h"
#include "PhotoRows.h"
#include "RecordingPrompter.h"
#include "RelayStates.h"
#include "SpeechLog.h"
#include "TestDb.h"
#include "TestSite.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using namespace signin;
using namespace signintest;

namespace {

const QString kNum = QStringLiteral("11010119900101123X");

// Fixture for every test below. SetUp makes a temporary folder with a finger subfolder, a relay
// setting of port 5, address 0A, direction 1 and check code 1F, and a database connection. The
// form itself is built only by start(), so a test can first change cfg, the database, the
// environment or the simulators.
class SignInFormTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first. If an ASSERT in this SetUp fails, gtest skips the test body
        // but still calls TearDown, so TearDown must cope with a null form.
        DbTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("finger"));
        // The finger simulator is pointed at this folder through the variable. It is set before
        // any form exists and unset in TearDown, so no test sees another's folder.
        qputenv("VMQ_FINGER_SIM", fingerDir().toUtf8());
        // Fields in order: server, COM port, gate address, direction, check code. The relay frame
        // checked by the tests carries 0A and 1F from here.
        cfg = {QStringLiteral("127.0.0.1"), QStringLiteral("5"), QStringLiteral("0A"), QStringLiteral("1"),
               QStringLiteral("1F")};
        dm = connect(QStringLiteral("MyConnection"));
    }
    void TearDown() override
    {
        // The form was handed *dm in start(), so it is destroyed before the connection. Only then
        // are the environment variable and the base fixture undone.
        form.reset();
        dm.reset();
        qunsetenv("VMQ_FINGER_SIM");
        DbTest::TearDown();
    }

    QString fingerDir() const { return m_dir.filePath(QStringLiteral("finger")); }
    // Path inside the temporary folder at which a plugged pseudo-terminal appears; the station's
    // warnings and log lines name this path.
    QString relayLink() const { return m_dir.filePath(vmtest::relayLinkName()); }

    // Shows the station with the timers held, so that each test drives them.
    void start()
    {
        // The fixture's clock and prompter are passed in so that tests can move time by hand and
        // read every message box and question the station raises.
        Devices devices{vm::createVoice(), vm::createFingerEngine(), &clock, &prompter};
        form = std::make_unique<TFormMain>(cfg, *dm, std::move(devices));
        form->show();
        // The timers are stopped after show(). waitForSpeech spins the event loop, so a running
        // timer could otherwise poll between a test's steps.
        form->TimerCard->stop();
        form->cache().TimerFinger().stop();
    }


    void addTemplate(int stuInfoId, const QString &finger)
    {
        // The table name comes from the form's cache, which stays empty while the database is
        // unreachable, so call this only after the cache has connected. A new template is seen
        // only after the next TimerFingerTimer poll.
        db().exec(QStringLiteral("insert into %1 set StuInfoID=:aID, Finger=:aFinger, TestDate=CURRENT_DATE")
                      .arg(form->cache().FingerTable()),
                  {{"aID", stuInfoId}, {"aFinger", finger}});
    }
    void dropFinger(const QString &name, const QString &finger)
    {
        // An ASSERT in a void helper only returns from the helper. The calling test goes on, and
        // its own later waits fail instead.
        ASSERT_TRUE(vmtest::dropFinger(fingerDir(), name, finger));
    }

    bool waitForSpeech(int lines)
    {
        // Polls the event loop for up to 10000 ms and returns false on timeout. The count is
        // cumulative: with two lines already logged, waitForSpeech(3) waits for one more.
        return QTest::qWaitFor([&] { return m_speech.lines().size() >= lines; }, 10000);
    }

    QTemporaryDir m_dir;
    vmtest::SpeechLog m_speech;
    vmtest::CardReaderSim m_card;
    SignInConfig cfg;
    std::unique_ptr<vm::DbConnection> dm;
    // Starts at 50000 and moves only when a test calls advance(), so the gaps between card reads
    // are exact.
    vm::ManualTickClock clock{50000};
    vmtest::RecordingPrompter prompter;
    // Declared last, so even without TearDown it would be destroyed before the connection and the
    // simulators it uses.
    std::unique_ptr<TFormMain> form;
};

TEST_F(SignInFormTest, CardSignsInShowsSpeaksAndPulsesTheRelay)
{
    // Pseudo-terminal standing in for the relay on COM5; receiveHex reads the frames the station
    // writes to it.
    PtyPeer relay(5);
    ASSERT_TRUE(relay.ok());
    // Subject 2, car type C1 and queue number 23 are the values the labels are checked against
    // below.
    const int id = addStudent(db(), {.testSub = 2, .carType = QStringLiteral("C1"), .sort = 23});
    vmtest::storePhoto(db(), id, vmtest::bmpBytes());
    start();
    EXPECT_EQ(form->LabelTopLeft->text(), QStringLiteral("驾驶人考试中心欢迎您！"));
    EXPECT_EQ(form->Label2->text(), kPromptAny);
    ASSERT_TRUE(form->flow().GateReady());

    m_card.lay(QStringLiteral("张三"), kNum);
    // One card poll does the whole pass: lookup, display, speech, relay frame and the database
    // write.
    form->TimerCardTimer();
    EXPECT_TRUE(form->LabelReadCardStr->text().isEmpty());
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("验证成功！"));
    EXPECT_EQ(form->LabelName->text(), QStringLiteral("张三"));
    EXPECT_EQ(form->LabelIDCardNum->text(), kNum);
    EXPECT_EQ(form->LabelSub->text(), QStringLiteral("科目二"));
    EXPECT_EQ(form->LabelCarType->text(), QStringLiteral("C1"));
    EXPECT_EQ(form->LabelSequence->text(), QStringLiteral("23"));
    EXPECT_FALSE(form->ImagePhoto->pixmap().isNull());
    EXPECT_TRUE(form->TimerClearInfo->isActive());
    EXPECT_TRUE(form->TimerCard->isActive());
    EXPECT_FALSE(form->busy());
    EXPECT_EQ(m_speech.lines(), QStringList({QStringLiteral("async\t验证成功")}));
    // Five bytes; the 0A and 1F come from cfg's address and check code.
    EXPECT_EQ(relay.receiveHex(5), "EB 0A 41 00 1F");
    EXPECT_EQ(signInSequence(db(), id), 1);

    // The clear timer is fired by hand. It stops itself and empties the name and photo.
    form->TimerClearInfoTimer();
    EXPECT_FALSE(form->TimerClearInfo->isActive());
    EXPECT_TRUE(form->LabelName->text().isEmpty());
    EXPECT_TRUE(form->ImagePhoto->pixmap().isNull());

    // The card still lies there a tick later: silent, no pulse, nothing written.
    form->TimerCardTimer();
    EXPECT_TRUE(form->LabelStr->text().isEmpty());
    EXPECT_TRUE(form->LabelName->text().isEmpty());
    EXPECT_EQ(m_speech.lines().size(), 1);
    EXPECT_TRUE(relay.receiveHex(1, 150).isEmpty());
    // The counter read with the first student's subject and car type is still 1, so the repeated
    // read of the same card added nothing.
    EXPECT_EQ(signInCounter(db(), 2, QStringLiteral("C1"), 0), 1);

    // A card without a queue number: shown and spoken, the display cleared.
    m_card.lift();
    // Queue number 0 is treated as having no queue number.
    addStudent(db(), {.name = QStringLiteral("李四"), .idCardNum = QStringLiteral("110101199001010022"), .sort = 0});
    m_card.lay(QStringLiteral("李四"), QStringLiteral("110101199001010022"));
    form->TimerCardTimer();
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("请先排号！"));
    // The speech log records the text exactly as it was handed to the voice.
    EXPECT_EQ(m_speech.lines().last(), QStringLiteral("async\t请先牌号！"));
}

// A committed sign-in whose photo cannot be shown still lets the candidate
// through: success shown and spoken once, one pulse, and the card that still
// lies there on the next ticks changes nothing.
struct PhotoCase {
    const char *name;
    // A non-empty name is the table the student's photo is looked up in, and no bytes are stored.
    const char *photoTable;   // empty: a stored photo of these bytes
    const char *bytes;
};
// Makes gtest print the case name rather than raw pointers.
void PrintTo(const PhotoCase &c, std::ostream *os) { *os << c.name; }
class UnusablePhotoFormTest : public SignInFormTest, public testing::WithParamInterface<PhotoCase> {};

TEST_P(UnusablePhotoFormTest, OpensTheGateOnceAndShowsSuccessOnce)
{
    const vmtest::DebugLogFolder log;
    PtyPeer relay(5);
    ASSERT_TRUE(relay.ok());
    // The photo table name is passed straight to addStudent, so the lookup goes to a month that
    // has no photo table.
    const int id = addStudent(db(), {.sort = 9, .photoTable = QString::fromUtf8(GetParam().photoTable)});
    if (!*GetParam().photoTable)
        vmtest::storePhoto(db(), id, QByteArray(GetParam().bytes));
    start();
    ASSERT_TRUE(form->flow().GateReady());

    m_card.lay(QStringLiteral("张三"), kNum);
    form->TimerCardTimer();
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("验证成功！"));
    EXPECT_EQ(form->LabelName->text(), QStringLiteral("张三"));
    EXPECT_EQ(form->LabelSequence->text(), QStringLiteral("9"));
    EXPECT_TRUE(form->ImagePhoto->pixmap().isNull());
    QStringList shown;
    // Three more polls, each 1000 later on the clock. The same card still lying there must leave
    // the status label empty every time.
    for (int tick = 0; tick < 3; ++tick) {
        clock.advance(1000);
        form->TimerCardTimer();
        shown << form->LabelStr->text();
    }
    EXPECT_EQ(shown, QStringList({QString(), QString(), QString()})) << "the card still lies there";
    EXPECT_EQ(m_speech.lines(), QStringList({QStringLiteral("async\t验证成功")}));
    EXPECT_EQ(relay.receiveHex(5), "EB 0A 41 00 1F");
    EXPECT_TRUE(relay.receiveHex(1, 150).isEmpty()) << "one pulse";
    EXPECT_EQ(signInSequence(db(), id), 1);
    // The failed photo is logged exactly once; the later ticks log nothing more.
    EXPECT_EQ(log.text().count(QStringLiteral(" - VMSignIn - ShowStudentInfo - 程序异常：")), 1);
}

// Each test takes its name from the case's name field, which keeps to letters only, as gtest names
// require.
INSTANTIATE_TEST_SUITE_P(
    Table, UnusablePhotoFormTest,
    testing::Values(PhotoCase{"StoredPhotoIsNoPicture", "", "not a picture"},
                    PhotoCase{"MonthWithoutPhotoTable", "student_photo_190001", ""}),
    [](const testing::TestParamInfo<PhotoCase> &i) { return std::string(i.param.name); });

// A station whose relay gets no frame says the sign-in failed, aloud nothing,
// and logs why; the sign-in itself is written.
struct RelayFaultCase {
    const char *name;
    const char *address;
    // Note: in this suite hangUp() is only called after start().
    bool hungUp;   // the relay's line dies after the station opened it
};
void PrintTo(const RelayFaultCase &c, std::ostream *os) { *os << c.name; }
class SignInRelayFaultFormTest : public SignInFormTest, public testing::WithParamInterface<RelayFaultCase> {};

TEST_P(SignInRelayFaultFormTest, ShowsTheFailureAndSpeaksNoSuccess)
{
    const vmtest::DebugLogFolder log;
    PtyPeer relay(5);
    ASSERT_TRUE(relay.ok());
    // Set straight into cfg, so the letters bypass LoadConfig's checks and reach the frame
    // builder.
    cfg.AddrCode = QString::fromLatin1(GetParam().address);
    const int id = addStudent(db(), {.sort = 9});
    start();
    ASSERT_TRUE(form->flow().GateReady());
    // The line is hung up after start(), so the port opened fine and fails only on the write.
    if (GetParam().hungUp)
        relay.hangUp();

    m_card.lay(QStringLiteral("张三"), kNum);
    form->TimerCardTimer();
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("验证失败！"));
    EXPECT_TRUE(form->LabelName->text().isEmpty());
    // The clear timer stays off because no candidate is shown.
    EXPECT_FALSE(form->TimerClearInfo->isActive());
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(form->TimerCard->isActive());
    // The sign-in is still written even though no frame went out.
    EXPECT_EQ(signInSequence(db(), id), 1);
    EXPECT_TRUE(log.text().contains(QStringLiteral(" - VMSignIn - SendMSCommFrame - 程序异常："))) << log.text().toStdString();
    EXPECT_EQ(m_speech.lines(), QStringList()) << "nothing is spoken";
}

INSTANTIATE_TEST_SUITE_P(Table, SignInRelayFaultFormTest,
                         testing::Values(RelayFaultCase{"AddressLetters", "ZZ", false},
                                         RelayFaultCase{"LineDied", "0A", true}),
                         [](const testing::TestParamInfo<RelayFaultCase> &i) { return std::string(i.param.name); });

// The relay as a site's adapter treats it: missing at start, lost while the
// station runs, back at the same path. A port that cannot be opened is said at
// start; each candidate is signed in and hears "验证成功" exactly when a frame
// went out, and is told "验证失败！" (aloud nothing) otherwise; the station opens
// the port again by itself once the relay is back, and logs it.
class SignInRelayLifeTest : public SignInFormTest, public testing::WithParamInterface<vmtest::RelayLife> {};

TEST_P(SignInRelayLifeTest, AFrameForEveryPassAndNoneWithout)
{
    // Each case is a sequence of relay events with, for each step, whether the card poll after it
    // should pass.
    const vmtest::RelayLife &c = GetParam();
    const vmtest::DebugLogFolder log;
    // Created unplugged at relayLink(); plug() makes the link appear.
    vmtest::PluggedPty relay(5, relayLink());
    if (c.pluggedAtStart)
        ASSERT_TRUE(relay.plug());
    const int id = addStudent(db(), {.sort = 9});
    start();
    ASSERT_TRUE(form->flow().GateReady());
    if (c.pluggedAtStart) {
        EXPECT_TRUE(prompter.shown.isEmpty());
    } else {
        // When missing at start, exactly one warning is raised, and it names port 5 and the link
        // path.
        ASSERT_EQ(prompter.shown.size(), 1);
        EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(prompter.shown[0].icon, vm::MessagePrompter::Icon::Warning);
        EXPECT_TRUE(prompter.shown[0].text.startsWith(QStringLiteral("电脑串口号5（") + relayLink()
                                                      + QStringLiteral("）无法打开：")))
            << prompter.shown[0].text.toStdString();
        EXPECT_TRUE(log.text().contains(QStringLiteral(" - VMSignIn - SetupMSComm - 程序异常：")));
    }

    // The card is laid once and stays there for every step.
    m_card.lay(QStringLiteral("张三"), kNum);
    for (int i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE(i);
        const vmtest::RelayStep &step = c.steps[i];
        ASSERT_TRUE(vmtest::apply(relay, step.event, m_dir.path()));
        // Without this advance the same card would count as the same read and nothing would
        // happen, as the first test shows.
        clock.advance(6000);   // past the repeat filter
        // Snapshot taken so that only the lines this step speaks are compared.
        const qsizetype spoken = m_speech.lines().size();
        form->TimerCardTimer();
        if (step.passes) {
            EXPECT_EQ(form->LabelStr->text(), QStringLiteral("验证成功！"));
            EXPECT_EQ(m_speech.lines().mid(spoken), QStringList{QStringLiteral("async\t验证成功")});
            EXPECT_EQ(relay.receiveHex(5), "EB 0A 41 00 1F");
        } else {
            EXPECT_EQ(form->LabelStr->text(), QStringLiteral("验证失败！"));
            EXPECT_EQ(m_speech.lines().size(), spoken) << "nothing is spoken";
            EXPECT_EQ(relay.receiveHex(1, 150), QByteArray()) << "no frame";
        }
        EXPECT_FALSE(form->busy());
        EXPECT_TRUE(form->TimerCard->isActive());
    }
    // However many steps pass, the sequence read back for the student is 1.
    EXPECT_EQ(signInSequence(db(), id), 1);
    const bool cameBack = std::any_of(c.steps.begin(), c.steps.end(),
                                      [](const vmtest::RelayStep &s) { return s.event == vmtest::RelayEvent::Back; });
    EXPECT_EQ(log.text().contains(QStringLiteral(" - VMSignIn - SetupMSComm - 闸机串口COM5（")
                                  + relayLink() + QStringLiteral("）已重新打开")),
              cameBack)
        << log.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, SignInRelayLifeTest, testing::ValuesIn(vmtest::relayLives()),
                         [](const testing::TestParamInfo<vmtest::RelayLife> &i) { return std::string(i.param.name); });

TEST_F(SignInFormTest, ReaderMissingIsReportedAndNothingRead)
{
    addStudent(db(), {});
    start();
    m_card.lay(QStringLiteral("张三"), kNum);
    // The reader is unplugged after the card is laid, so the poll fails at the reader, not for
    // want of a card.
    m_card.unplug();
    form->TimerCardTimer();
    EXPECT_EQ(form->LabelReadCardStr->text(), vm::kReaderFailText);
    EXPECT_TRUE(m_speech.lines().isEmpty());
    // No counter row at all is written when the reader fails.
    EXPECT_EQ(signInCounterRows(db()), 0);
}

// Card first: a finger alone is sent to the card reader; after the card the
// same person's finger signs in.
TEST_F(SignInFormTest, CardThenFingerThroughTheSimulators)
{
    PtyPeer relay(5);
    // VerifyType 1 puts the site in card-then-finger mode, as the kPromptCardFirst prompt below
    // confirms.
    db().exec(QStringLiteral("update baseinfo_set set VerifyType=1"));
    const int id = addStudent(db(), {});
    start();
    EXPECT_EQ(form->Label2->text(), kPromptCardFirst);
    EXPECT_TRUE(form->LabelFingerStr->text().isEmpty());
    addTemplate(id, QStringLiteral("finger-a"));
    // This poll loads the template: the id list holds the student's id as a string.
    form->cache().TimerFingerTimer();
    ASSERT_EQ(form->cache().FingerIDList(), QStringList({QString::number(id)}));

    // Each drop uses a new file name, so every drop is a separate event for the simulator.
    dropFinger(QStringLiteral("1"), QStringLiteral("finger-a"));
    // Fingers arrive through the folder and are handled asynchronously, so the test waits for the
    // event loop to speak.
    ASSERT_TRUE(waitForSpeech(1));
    EXPECT_EQ(m_speech.lines(), QStringList({QStringLiteral("sync\t请刷身奋证")}));
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("请刷二代身份证！"));

    m_card.lay(QStringLiteral("张三"), kNum);
    form->TimerCardTimer();
    m_card.lift();
    EXPECT_TRUE(form->flow().CardMatched());
    EXPECT_EQ(m_speech.lines().last(), QStringLiteral("async\t请按指纹"));
    // The card alone writes nothing in this mode.
    EXPECT_EQ(signInSequence(db(), id), 0);

    dropFinger(QStringLiteral("2"), QStringLiteral("finger-b"));
    // Three lines in all: the finger-only prompt, the card's prompt and this failure.
    ASSERT_TRUE(waitForSpeech(3));
    EXPECT_EQ(m_speech.lines().last(), QStringLiteral("sync\t验证失败")) << "an unknown finger";
    // An unknown finger does not use up the card match.
    EXPECT_TRUE(form->flow().CardMatched()) << "no attempt was made";

    dropFinger(QStringLiteral("3"), QStringLiteral("finger-a"));
    ASSERT_TRUE(waitForSpeech(4));
    EXPECT_EQ(m_speech.lines().last(), QStringLiteral("async\t验证成功"));
    EXPECT_EQ(form->LabelName->text(), QStringLiteral("张三"));
    EXPECT_EQ(signInSequence(db(), id), 1);
    // A successful finger clears the card match, so the next candidate starts with a card again.
    EXPECT_FALSE(form->flow().CardMatched());
}

// A relay address or check code no frame can carry, held by a hand-edited
// file: the station says so before its window opens, logs it, and hands the
// relay to the sign-in with its port left shut, so that no frame ever goes out.
struct UnusableRelayCase {
    const char *name;
    const char *comPort, *addrCode, *checkCode;
    // The log line checked is the first key named after "配置项 ".
    const char *logged;    // the first key the log names
    const char *warning;   // the start-up message
};
void PrintTo(const UnusableRelayCase &c, std::ostream *os) { *os << c.name; }
class SignInUnusableRelayTest : public SignInFormTest, public testing::WithParamInterface<UnusableRelayCase> {};

TEST_P(SignInUnusableRelayTest, SaidAtStartAndNeverOpened)
{
    const UnusableRelayCase &c = GetParam();
    vmtest::DebugLogFolder log;
    PtyPeer relay(5);
    ASSERT_TRUE(relay.ok());
    // The site's binary folder receives a configuration file written with CRLF line endings.
    vmtest::TestSite site;
    site.writeConf(QStringLiteral("VMSignIn.conf"),
                   QStringLiteral("[default]\r\nServer=127.0.0.1\r\nComPort=%1\r\nAddrCode=%2\r\nDirection=1\r\n"
                                  "CheckCode=%3\r\n")
                       .arg(QString::fromUtf8(c.comPort), QString::fromUtf8(c.addrCode), QString::fromUtf8(c.checkCode)));
    SignInConfig read;
    // Loading still succeeds with unusable relay values; they are only warned about and logged.
    ASSERT_TRUE(LoadConfig(read, *dm, site.binDir(), prompter));
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompter.shown[0].icon, vm::MessagePrompter::Icon::Warning);
    EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8(c.warning));
    EXPECT_TRUE(log.text().contains(QStringLiteral("VMSignIn - LoadConfig - 配置项 ") + QString::fromUtf8(c.logged)))
        << log.text().toStdString();

    // The loaded values go to the form, so the station runs with the refused address, check code
    // or port.
    cfg = read;
    start();
    EXPECT_TRUE(form->flow().GateReady()) << "the relay is there, and refuses every frame";
    // Waits 150 for a single byte.
    EXPECT_EQ(relay.receiveHex(1, 150), QByteArray()) << "nothing reaches the relay";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignInUnusableRelayTest,
    testing::Values(
        UnusableRelayCase{"AddressLetters", "5", "ZZ", "1F", "AddrCode=ZZ 无法使用，闸机不会开闸",
                          "闸机地址码“ZZ”不是00～FF的十六进制数，闸机无法开闸，请在参数配置中修改！"},
        UnusableRelayCase{"AddressBeyondAByte", "5", "100", "1F", "AddrCode=100 ",
                          "闸机地址码“100”不是00～FF的十六进制数，闸机无法开闸，请在参数配置中修改！"},
        UnusableRelayCase{"AddressNegative", "5", "-1", "1F", "AddrCode=-1 ",
                          "闸机地址码“-1”不是00～FF的十六进制数，闸机无法开闸，请在参数配置中修改！"},
        UnusableRelayCase{"CheckCodeLetters", "5", "0A", "G1", "CheckCode=G1 ",
                          "闸机校验码“G1”不是00～FF的十六进制数，闸机无法开闸，请在参数配置中修改！"},
        UnusableRelayCase{"PortBeyondSix", "9", "0A", "1F", "ComPort=9 ",
                          "电脑串口号“9”不是1～6，闸机无法开闸，请在参数配置中修改！"},
        UnusableRelayCase{"PortNotANumber", "COM5", "0A", "1F", "ComPort=COM5 ",
                          "电脑串口号“COM5”不是1～6，闸机无法开闸，请在参数配置中修改！"},
        UnusableRelayCase{"AddressAndCheckCode", "5", "0x0A", "1FF", "AddrCode=0x0A ",
                          "闸机地址码“0x0A”不是00～FF的十六进制数，闸机校验码“1FF”不是00～FF的十六进制数，"
                          "闸机无法开闸，请在参数配置中修改！"}),
    [](const testing::TestParamInfo<UnusableRelayCase> &i) { return std::string(i.param.name); });

TEST_F(SignInFormTest, UsableRelayStartsWithoutAWord)
{
    vmtest::TestSite site;
    site.writeConf(QStringLiteral("VMSignIn.conf"),
                   QStringLiteral("[default]\r\nServer=127.0.0.1\r\nComPort=5\r\nAddrCode=0a\r\nDirection=1\r\n"
                                  "CheckCode=1F\r\n"));
    SignInConfig read;
    // Lower-case "0a" passes LoadConfig with no message.
    ASSERT_TRUE(LoadConfig(read, *dm, site.binDir(), prompter));
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(SignInFormTest, StartsWithoutDatabaseSensorOrRelay)
{
    PtyPeer relay(5);
    // Set after the peer is made, so port 5 is opened at this path and fails; the warning checked
    // below names it.
    qputenv("VMQ_COM5", "/nonexistent/tty");
    // An empty marker file in the finger folder makes the simulator report that no sensor is
    // present. The temporary QFile closes on destruction.
    QFile(QDir(fingerDir()).filePath(QString::fromLatin1(vm::FingerSim::kNoSensorMarker))).open(QIODevice::WriteOnly);
    // Port 1 with a 2-second timeout makes the connection fail quickly.
    dm->settings().port = 1;
    dm->settings().connectTimeoutSec = 2;
    start();
    EXPECT_EQ(form->LabelStr->text(), kNetworkFault);
    EXPECT_EQ(form->LabelFingerStr->text(), vm::kFingerInitFailed);
    // The gate counts as ready although the open failed.
    EXPECT_TRUE(form->flow().GateReady()) << "the relay is configured, and is opened again before each frame";
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_TRUE(prompter.shown[0].text.startsWith(QStringLiteral("电脑串口号5（/nonexistent/tty）无法打开：")));
    EXPECT_TRUE(form->cache().FingerTable().isEmpty());

    // The server comes back: the first poll names the table and the site.
    dm->settings().port = vmtest::testDbPort();
    form->cache().TimerFingerTimer();
    EXPECT_FALSE(form->cache().FingerTable().isEmpty());
    EXPECT_EQ(form->LabelTopLeft->text(), QStringLiteral("驾驶人考试中心欢迎您！"));
    EXPECT_TRUE(form->cache().TimerFinger().isActive());

    // Cards are signed in, but nobody hears he may pass while no frame goes out.
    const int id = addStudent(db(), {});
    m_card.lay(QStringLiteral("张三"), kNum);
    form->TimerCardTimer();
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("验证失败！"));
    EXPECT_EQ(m_speech.lines(), QStringList());
    EXPECT_EQ(signInSequence(db(), id), 1);
}

// Card then finger at a site whose station started while the database was
// down: nobody is signed in until the mode is known, and then the card alone
// does not do.
TEST_F(SignInFormTest, StartedWithTheDatabaseDownTheFingerIsStillRequired)
{
    PtyPeer relay(5);
    db().exec(QStringLiteral("update baseinfo_set set VerifyType=1"));
    const int id = addStudent(db(), {});
    dm->settings().port = 1;
    dm->settings().connectTimeoutSec = 2;
    start();
    EXPECT_EQ(form->LabelStr->text(), kNetworkFault);
    // The mode has not been read yet, so the general prompt is shown.
    EXPECT_EQ(form->Label2->text(), kPromptAny);

    m_card.lay(QStringLiteral("张三"), kNum);
    form->TimerCardTimer();
    // The card is refused while the mode is unknown, and nothing is spoken or written.
    EXPECT_EQ(form->LabelStr->text(), kVerifyFailed);
    EXPECT_TRUE(m_speech.lines().isEmpty());
    EXPECT_EQ(signInSequence(db(), id), 0);

    // The server comes back: the template poll connects and the mode is read.
    dm->settings().port = vmtest::testDbPort();
    form->cache().TimerFingerTimer();
    // The reconnecting poll reads VerifyType and switches the prompt.
    EXPECT_EQ(form->Label2->text(), kPromptCardFirst);
    // The card laid earlier is still there. This poll, now with the database up, matches it.
    form->TimerCardTimer();
    m_card.lift();
    EXPECT_TRUE(form->flow().CardMatched());
    EXPECT_EQ(m_speech.lines(), QStringList({QStringLiteral("async\t请按指纹")}));
    EXPECT_EQ(signInSequence(db(), id), 0) << "a card alone signs nobody in";

    addTemplate(id, QStringLiteral("finger-a"));
    // Loads the new template before the finger is dropped.
    form->cache().TimerFingerTimer();
    dropFinger(QStringLiteral("1"), QStringLiteral("finger-a"));
    ASSERT_TRUE(waitForSpeech(2));
    EXPECT_EQ(m_speech.lines().last(), QStringLiteral("async\t验证成功"));
    EXPECT_EQ(signInSequence(db(), id), 1);
}

TEST_F(SignInFormTest, EnrolmentResultsOfTheEngine)
{
    start();
    // A failed enrolment starts a new one of three samples.
    form->FingerEnroll(false, QString());
    EXPECT_EQ(form->LabelFingerStr->text(), QStringLiteral("指纹采集失败，请重新采集！"));
    EXPECT_TRUE(form->engine().IsRegister()) << "a new enrolment of three samples";
    EXPECT_EQ(form->engine().EnrollCount(), 3);

    // Started so the test can see that a successful enrolment stops it.
    form->cache().TimerFinger().start();
    form->FingerEnroll(true, QString());
    EXPECT_EQ(form->LabelFingerStr->text(), QStringLiteral("指纹采集成功！"));
    EXPECT_FALSE(form->cache().TimerFinger().isActive());
    EXPECT_FALSE(form->engine().Active());
}

TEST_F(SignInFormTest, EscAsksBeforeEnding)
{
    start();
    QTest::keyClick(form.get(), Qt::Key_Escape);
    // asked records caption and text joined by "|". The recording prompter's answer leaves the
    // window open.
    EXPECT_EQ(prompter.asked, QStringList({QStringLiteral("提示|确定要退出吗?")}));
    EXPECT_TRUE(form->isVisible()) << "No keeps the station running";
}

TEST_F(SignInFormTest, SettingsDialogChecksConnectsAndWrites)
{
    vmtest::TestSite site;
    const QString path = signInConfigPath(site.binDir());
    // Empty server, port 2, address 0B, direction 1, check code 2C. Stored gate values make the
    // dialog open with the check box on and the group enabled.
    SignInConfig stored{QString(), QStringLiteral("2"), QStringLiteral("0B"), QStringLiteral("1"), QStringLiteral("2C")};
    TFormConfig dlg(stored, *dm, path, prompter);
    dlg.show();
    EXPECT_TRUE(dlg.CheckBox->isChecked());
    EXPECT_TRUE(dlg.GroupBox->isEnabled());
    EXPECT_EQ(dlg.cbbDirection->currentIndex(), 1);
    EXPECT_EQ(dlg.EditCheckCode->text(), QStringLiteral("2C"));

    // The field already holds its one permitted digit, so the typed 9 is refused and the 2 stays.
    QTest::keyClicks(dlg.EditComPort, QStringLiteral("9"));
    EXPECT_EQ(dlg.EditComPort->text(), QStringLiteral("2")) << "one digit 1 to 6";

    // The first check is the server address, which is empty here.
    dlg.BtnLogIn->click();
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown.last().text, QStringLiteral("请填写服务器地址！"));
    EXPECT_EQ(prompter.shown.last().icon, vm::MessagePrompter::Icon::Warning);

    dlg.RzEditHost->setText(QStringLiteral("127.0.0.1"));
    // Turning the box off empties the port field and unselects the direction. Turning it back on
    // leaves them empty, so the next click asks for the port.
    dlg.CheckBox->click();
    EXPECT_FALSE(dlg.GroupBox->isEnabled());
    EXPECT_TRUE(dlg.EditComPort->text().isEmpty());
    EXPECT_EQ(dlg.cbbDirection->currentIndex(), -1);
    dlg.CheckBox->click();
    dlg.BtnLogIn->click();
    EXPECT_EQ(prompter.shown.last().text, QStringLiteral("请填写电脑串口号！"));

    dlg.EditComPort->setText(QStringLiteral("3"));
    dlg.EditAddrCode->setText(QStringLiteral("0A"));
    dlg.cbbDirection->setCurrentIndex(0);
    // All fields are now filled, so the next click reaches the connection attempt, which fails.
    // Nothing is written and OKFlag stays false.
    dm->settings().port = 1;
    dm->settings().connectTimeoutSec = 2;
    dlg.BtnLogIn->click();
    EXPECT_EQ(prompter.shown.last().text, vm::kServerConnectFailed);
    EXPECT_EQ(prompter.shown.last().icon, vm::MessagePrompter::Icon::None);
    EXPECT_FALSE(dlg.OKFlag);
    EXPECT_FALSE(QFile::exists(path));

    dm->settings().port = vmtest::testDbPort();
    // With the server reachable the dialog accepts and writes the file. Direction reads back as
    // "0" from index 0, and the check code is still 2C.
    dlg.BtnLogIn->click();
    EXPECT_TRUE(dlg.OKFlag);
    EXPECT_TRUE(dm->isOpen());
    SignInConfig back;
    EXPECT_EQ(readSignInConfig(path, back), vm::ConfigRead::Ready);
    EXPECT_EQ(back.Server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(back.ComPort, QStringLiteral("3"));
    EXPECT_EQ(back.Direction, QStringLiteral("0"));
    EXPECT_EQ(back.CheckCode, QStringLiteral("2C"));
}

// Every message box of the station: caption, icon, and one OK button or a
// Yes/No question with its default.
struct BoxCase {
    const char *name;
    void (*fill)(TFormConfig &);   // nullptr: Esc on the station
    bool serverDown;
    const char *text;
    vm::MessagePrompter::Icon icon;
};
void PrintTo(const BoxCase &c, std::ostream *os) { *os << c.name; }
class SignInMessageBoxTest : public SignInFormTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(SignInMessageBoxTest, CaptionIconAndButtons)
{
    const BoxCase &c = GetParam();
    // A case without a fill function presses Esc on the station instead and expects a question
    // with Yes as its default, never a plain box.
    if (!c.fill) {
        PtyPeer relay(5);
        start();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        ASSERT_EQ(prompter.questions.size(), 1);
        EXPECT_TRUE(prompter.shown.isEmpty());
        EXPECT_EQ(prompter.questions[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(prompter.questions[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(prompter.questions[0].icon, c.icon);
        EXPECT_EQ(prompter.questions[0].def, vm::MessagePrompter::Default::Yes);
        return;
    }
    vmtest::TestSite site;
    SignInConfig fresh;
    TFormConfig dlg(fresh, *dm, signInConfigPath(site.binDir()), prompter);
    dlg.show();
    dlg.RzEditHost->setText(QStringLiteral("127.0.0.1"));
    dlg.CheckBox->click();
    // Fills the fields as the case requires. With serverDown, the port is also moved so that the
    // connect attempt is what fails.
    c.fill(dlg);
    if (c.serverDown) {
        dm->settings().port = 1;
        dm->settings().connectTimeoutSec = 2;
    }
    dlg.BtnLogIn->click();
    // Exactly one box, and no question, for every dialog case.
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8(c.text));
    EXPECT_EQ(prompter.shown[0].icon, c.icon);
    EXPECT_FALSE(dlg.OKFlag);
}

// Fills the first `fields` gate fields in the order the dialog checks them. gateUpTo(d, 2) sets
// port and address and leaves the direction, so the click reports "请选择闸机开闸方向！".
void gateUpTo(TFormConfig &d, int fields)
{
    if (fields > 0)
        d.EditComPort->setText(QStringLiteral("3"));
    if (fields > 1)
        d.EditAddrCode->setText(QStringLiteral("0A"));
    if (fields > 2)
        d.cbbDirection->setCurrentIndex(1);
    if (fields > 3)
        d.EditCheckCode->setText(QStringLiteral("1F"));
}

using Icon = vm::MessagePrompter::Icon;
INSTANTIATE_TEST_SUITE_P(
    Table, SignInMessageBoxTest,
    testing::Values(
        BoxCase{"NoServer", [](TFormConfig &d) { d.RzEditHost->clear(); }, false, "请填写服务器地址！", Icon::Warning},
        BoxCase{"NoPort", [](TFormConfig &d) { gateUpTo(d, 0); }, false, "请填写电脑串口号！", Icon::Warning},
        BoxCase{"NoAddress", [](TFormConfig &d) { gateUpTo(d, 1); }, false, "请填写闸机地址码！", Icon::Warning},
        BoxCase{"NoDirection", [](TFormConfig &d) { gateUpTo(d, 2); }, false, "请选择闸机开闸方向！", Icon::Warning},
        BoxCase{"NoCheckCode", [](TFormConfig &d) { gateUpTo(d, 3); }, false, "请填写闸机校验码！", Icon::Warning},
        BoxCase{"ServerUnreachable", [](TFormConfig &d) { gateUpTo(d, 4); }, true,
                "服务器连接失败，请确认服务器地址是否正确！", Icon::None},
        BoxCase{"EscOnTheStation", nullptr, false, "确定要退出吗?", Icon::Question}),
    [](const testing::TestParamInfo<BoxCase> &i) { return std::string(i.param.name); });

// The relay frame carries the gate address and check code as one byte each:
// the dialog takes one or two hexadecimal digits, typed or held by the file,
// and refuses anything else (a sign-in would be announced while no frame is
// ever sent).
struct AddressCase {
    const char *name;
    const char *address;
    bool typed;             // typed into the field, else held by the file
    const char *shown;      // the field's text before "确定"
    const char *message;    // empty: accepted
};
void PrintTo(const AddressCase &c, std::ostream *os) { *os << c.name; }
class SignInGateAddressTest : public SignInFormTest, public testing::WithParamInterface<AddressCase> {};

TEST_P(SignInGateAddressTest, OnlyAHexadecimalByte)
{
    const AddressCase &c = GetParam();
    vmtest::TestSite site;
    const QString path = signInConfigPath(site.binDir());
    SignInConfig stored{QStringLiteral("127.0.0.1"), QStringLiteral("2"), QStringLiteral("0B"), QStringLiteral("1"),
                        QStringLiteral("2C")};
    // A stored value skips the field's typing rule and is refused only when OK is pressed, with a
    // different message from a typed value.
    if (!c.typed)
        stored.AddrCode = QString::fromUtf8(c.address);
    TFormConfig dlg(stored, *dm, path, prompter);
    dlg.show();
    if (c.typed) {
        dlg.EditAddrCode->clear();
        // Typing goes through the field's rule: "ZZ" leaves it empty, and "1AF" stops at "1A".
        QTest::keyClicks(dlg.EditAddrCode, QString::fromUtf8(c.address));
    }
    EXPECT_EQ(dlg.EditAddrCode->text(), QString::fromUtf8(c.shown));
    dlg.BtnLogIn->click();
    const QString message = QString::fromUtf8(c.message);
    if (!message.isEmpty()) {
        ASSERT_EQ(prompter.shown.size(), 1);
        EXPECT_EQ(prompter.shown[0].text, message);
        EXPECT_FALSE(dlg.OKFlag);
        EXPECT_FALSE(QFile::exists(path));
        return;
    }
    EXPECT_TRUE(prompter.shown.isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(dlg.OKFlag);
    SignInConfig back;
    readSignInConfig(path, back);
    // The value is written as shown, so "0f" stays lower case.
    EXPECT_EQ(back.AddrCode, QString::fromUtf8(c.shown));
    // Every accepted address also makes the read-back config count the gate as configured.
    EXPECT_TRUE(back.gateConfigured());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignInGateAddressTest,
    testing::Values(AddressCase{"TypedLetters", "ZZ", true, "", "请填写闸机地址码！"},
                    AddressCase{"TypedThreeDigits", "1AF", true, "1A", ""},
                    AddressCase{"TypedLowerCase", "0f", true, "0f", ""},
                    AddressCase{"TypedOneDigit", "7", true, "7", ""},
                    AddressCase{"StoredLetters", "ZZ", false, "ZZ", "闸机地址码须为十六进制数00～FF！"},
                    AddressCase{"StoredHalfHex", "G1", false, "G1", "闸机地址码须为十六进制数00～FF！"},
                    AddressCase{"StoredBlank", " 1", false, " 1", "闸机地址码须为十六进制数00～FF！"},
                    AddressCase{"StoredBeyondAByte", "100", false, "100", "闸机地址码须为十六进制数00～FF！"},
                    AddressCase{"StoredNegative", "-1", false, "-1", "闸机地址码须为十六进制数00～FF！"},
                    AddressCase{"StoredByte", "EB", false, "EB", ""}),
    [](const testing::TestParamInfo<AddressCase> &i) { return std::string(i.param.name); });

TEST_F(SignInFormTest, CheckCodeHeldByTheFileMustBeAHexadecimalByte)
{
    vmtest::TestSite site;
    const QString path = signInConfigPath(site.binDir());
    SignInConfig stored{QStringLiteral("127.0.0.1"), QStringLiteral("2"), QStringLiteral("0B"), QStringLiteral("1"),
                        QStringLiteral("X9")};
    TFormConfig dlg(stored, *dm, path, prompter);
    dlg.show();
    dlg.BtnLogIn->click();
    // Only the check code is refused; the server, port, address and direction from the file pass.
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("闸机校验码须为十六进制数00～FF！")});
    EXPECT_FALSE(dlg.OKFlag);
}

} // namespace
