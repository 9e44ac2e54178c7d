// The station's windows, offscreen: the main form end to end through the card
// simulator, the keypad, the TCP service and the turnstile simulator, and the
// settings dialog presenting and saving a stored gate.
#include "UnitConfig.h"
#include "UnitMain.h"
#include "VerifyTestSupport.h"

#include "CardReaderSim.h"
#include "FingerSim.h"
#include "RecordingPrompter.h"
#include "TestDb.h"
#include "TestSite.h"
#include "IniFile.h"
#include "UnitDebugLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {
using namespace verifytest;

QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class VerifyFormTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        vm::setDebugLogFolder(m_site.logDir());
        m_hsaLog = m_site.root() + QStringLiteral("/hsa.log");
        qputenv("HSA_SIM_LOG", m_hsaLog.toLocal8Bit());
        QDir(m_site.root()).mkpath(QStringLiteral("finger"));
        m_engine = std::make_unique<vm::FingerSim>(m_site.root() + QStringLiteral("/finger"));
        m_dm = connect(QStringLiteral("MyConnection"));
        cfg.Server = QStringLiteral("127.0.0.1");
        cfg.ComPort = QStringLiteral("COM2");
        cfg.AddrCode = QStringLiteral("5");
        cfg.Direction = QStringLiteral("1");
        cfg.ZJType = int(cfg.kindFromTexts());
    }
    void TearDown() override
    {
        qunsetenv("HSA_SIM_LOG");
        DbTest::TearDown();
    }

    std::unique_ptr<verify::TFormMain> makeForm()
    {
        auto form = std::make_unique<verify::TFormMain>(
            cfg, *m_dm,
            verify::StationParts{voice, *m_engine, clock, prompter, web, m_site.root(), 0,
                                 [](std::uint32_t) {}});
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
    StubWebChecks web{QStringLiteral("http://127.0.0.1:1")};
    std::unique_ptr<vm::FingerSim> m_engine;
    std::unique_ptr<vm::DbConnection> m_dm;
    QString m_hsaLog;
};

QByteArray request(const QString &number)
{
    QByteArray h(12, '\0');
    qToBigEndian<qint32>(qint32(number.size()), h.data() + 4);
    return h + number.toLatin1();
}

TEST_F(VerifyFormTest, CardThenTcpRequestOfTheSameCandidate)
{
    const int id = addStudent(db(), StudentRow{});
    auto form = makeForm();
    EXPECT_EQ(form->LabelTopLeft->text(), QStringLiteral("驾驶人考试中心欢迎您！"));
    EXPECT_TRUE(form->gate().ready());
    EXPECT_TRUE(form->TimerCard->isActive());
    ASSERT_NE(form->server(), nullptr);
    ASSERT_TRUE(form->server()->isListening());

    card.lay(kName, kId, false);
    form->TimerCardTimer();
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("祝您考试成功！"));
    EXPECT_EQ(form->LabelName->text(), kName);
    EXPECT_EQ(form->LabelCarType->text(), QStringLiteral("C1"));
    EXPECT_TRUE(form->TimerClearInfo->isActive());
    EXPECT_EQ(intOf(db(), QStringLiteral("select HasVerify from student_info where id=%1").arg(id)), 1);
    EXPECT_EQ(voice.spoken, QStringList{QStringLiteral("祝您成功")});
    EXPECT_EQ(hsa(), (QStringList{"open COM2 9600 -> 0", "right 5"}));
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(form->TimerCard->isActive());

    // The same candidate over TCP right after: accepted, silent, the gate stays shut.
    card.lift();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, form->server()->port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 10000));
    client.write(request(kId));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() >= 13; }, 10000));
    EXPECT_EQ(client.readAll(), QByteArray::fromHex("AA55AA55000000010000001931"));
    EXPECT_EQ(hsa().size(), 2);
    EXPECT_EQ(logTexts(readGbkLines(form->dayLog().fileName())),
              (QStringList{QStringLiteral("包头长度：12"), QStringLiteral("收到证件号码：") + kId + QStringLiteral("，开始验证"),
                           QStringLiteral("验证结果：1"), QStringLiteral("发送验证结果：1")}));
    EXPECT_TRUE(form->dayLog().fileName().startsWith(m_site.logDir() + QStringLiteral("/VMVerify")));

    form->TimerClearInfoTimer();
    EXPECT_EQ(form->LabelName->text(), QString());
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("祝您考试成功！")) << "the status label is not the candidate's";
}

TEST_F(VerifyFormTest, KeypadTakesMainRowDigitsAndEnter)
{
    addEmployee(db(), QStringLiteral("王五"), QStringLiteral("220101199001011234"), QStringLiteral("8800"),
                QStringLiteral("2"));
    auto form = makeForm();

    QTest::keyClick(form.get(), Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(form->KeyBuffer(), QString()) << "numeric pad digits are ignored";
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_TRUE(voice.spoken.isEmpty());
    EXPECT_EQ(form->LabelStr->text(), QString());

    QTest::keyClicks(form.get(), QStringLiteral("8800"));
    EXPECT_EQ(form->KeyBuffer(), QStringLiteral("8800"));
    QTest::keyClick(form.get(), Qt::Key_A);
    QTest::keyClick(form.get(), Qt::Key_Enter);
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("王五，请通行！"));
    EXPECT_EQ(voice.spoken, QStringList{QStringLiteral("请通行")});
    EXPECT_EQ(form->KeyBuffer(), QString());
    EXPECT_EQ(hsa().last(), QStringLiteral("right 5"));
    EXPECT_TRUE(form->TimerCard->isActive());
}

TEST_F(VerifyFormTest, NetworkFaultAtShowAndTheStationRunsOn)
{
    m_dm->settings().port = 1;
    auto form = makeForm();
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("网络故障"));
    EXPECT_TRUE(form->TimerCard->isActive());
    EXPECT_TRUE(form->server()->isListening());
}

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
    verify::VerifyConfig cfgInForce = loaded;
    verify::TFormConfig dialog(cfgInForce, *m_dm, path, prompter);
    dialog.RzEditHost->setText(loaded.Server);
    dialog.show();
    EXPECT_TRUE(dialog.CheckBox->isChecked());
    EXPECT_TRUE((dialog.*c.radio)->isChecked());
    EXPECT_TRUE((dialog.*c.group)->isVisibleTo(&dialog));
    EXPECT_TRUE((dialog.*c.group)->isEnabled());
    EXPECT_FALSE(dialog.CheckBox3->isChecked());

    dialog.BtnLogInClick();
    EXPECT_TRUE(prompter.shown.isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(dialog.OKFlag);
    verify::VerifyConfig saved;
    ASSERT_EQ(verify::readVerifyConfig(path, saved), vm::ConfigRead::Ready);
    EXPECT_EQ(saved.gateKind(), loaded.gateKind());
    for (const auto &[k, v] : c.keys)
        EXPECT_EQ(vm::IniFile(path).ReadString(QStringLiteral("default"), k), v) << k.toStdString();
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

} // namespace
