// The entrance station's window: the keyboard-wedge staff card reader types
// digits and Enter into the main form.
#include "PromptedBox.h"
#include "StationTestSupport.h"
#include "UnitConfig.h"
#include "UnitMain.h"

#include "CardReaderSim.h"
#include "RecordingPrompter.h"
#include "TestDb.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace stationtest;
using vmtest::Box;
using vmtest::expectOnlyBox;

class EntranceFormTest : public vmtest::DbTest {
public:
    void SetUp() override
    {
        DbTest::SetUp();
        m_dm = connect(QStringLiteral("entrance_form_dm"));
        m_form = std::make_unique<entrance::TFormMain>(m_cfg, *m_dm, m_prompts);
        m_form->show();
    }
    void TearDown() override
    {
        m_form.reset();
        m_dm.reset();
        DbTest::TearDown();
    }
    int passRecords() { return count(db(), QStringLiteral("select count(*) from employee_pass_rec")); }

    SpeechLog m_speech;
    vmtest::CardReaderSim m_card;   // no card on the reader
    vmtest::RecordingPrompter m_prompts;
    entrance::EntranceConfig m_cfg;
    std::unique_ptr<vm::DbConnection> m_dm;
    std::unique_ptr<entrance::TFormMain> m_form;
};

TEST_F(EntranceFormTest, StaffCardTypedByTheWedgeReader)
{
    insertEmployee(db(), QStringLiteral("王五"), QStringLiteral("120101198001011111"), QStringLiteral("8800123"));
    EXPECT_EQ(m_form->LabelTopLeft->text(), QStringLiteral("驾驶人考试中心欢迎您！"));
    EXPECT_TRUE(m_form->TimerCard->isActive());

    // Digits of the numeric pad are not the reader's.
    QTest::keyClick(m_form.get(), Qt::Key_9, Qt::KeypadModifier);
    QTest::keyClicks(m_form.get(), QStringLiteral("88001x23"));
    QTest::keyClick(m_form.get(), Qt::Key_Return);
    EXPECT_EQ(m_form->LabelType->text(), QStringLiteral("工作人员"));
    EXPECT_EQ(m_form->LabelName->text(), QStringLiteral("王五"));
    EXPECT_EQ(m_form->LabelStr->text(), QStringLiteral("验证通过！"));
    EXPECT_TRUE(m_form->TimerClearInfo->isActive());
    EXPECT_TRUE(m_form->TimerCard->isActive());
    EXPECT_EQ(passRecords(), 1);
    EXPECT_TRUE(m_form->flow().KeyBuffer().isEmpty());

    // The clear timer empties the person; the result text stays.
    m_form->TimerClearInfoTimer();
    EXPECT_TRUE(m_form->LabelName->text().isEmpty());
    EXPECT_EQ(m_form->LabelStr->text(), QStringLiteral("验证通过！"));

    // Enter without digits checks nothing.
    QTest::keyClick(m_form.get(), Qt::Key_Enter);
    EXPECT_TRUE(m_form->LabelStr->text().isEmpty());
    EXPECT_EQ(passRecords(), 1);
    EXPECT_EQ(m_speech.texts(), QStringList{QStringLiteral("请通行")});
}

// ---- every message box of the station ----

class EntranceBoxTest;
struct EntranceBoxCase {
    const char *name;
    void (*act)(EntranceBoxTest &);
    Box box;
};
void PrintTo(const EntranceBoxCase &c, std::ostream *os) { *os << c.name; }

class EntranceBoxTest : public EntranceFormTest, public testing::WithParamInterface<EntranceBoxCase> {
public:
    // The settings dialog on a server that does not answer; host filled in.
    entrance::TFormConfig &dialog()
    {
        if (!m_dialog) {
            vm::DbSettings nowhere = vmtest::testDbSettings();
            nowhere.port = 1;
            m_deadDm = std::make_unique<vm::DbConnection>(QStringLiteral("entrance_dialog_dm"), nowhere);
            m_dialog = std::make_unique<entrance::TFormConfig>(m_dialogCfg, *m_deadDm,
                                                               m_dir.filePath(QStringLiteral("VMEntrance.conf")), m_prompts);
            m_dialog->show();
            m_dialog->RzEditHost->setText(QStringLiteral("127.0.0.1"));
        }
        return *m_dialog;
    }
    // The gate group ticked and filled up to (not including) field `upTo`.
    void gate(int upTo)
    {
        entrance::TFormConfig &d = dialog();
        d.cbGate->click();
        QLineEdit *fields[] = {d.EditPort, d.EditJQH, d.EditNo, d.EditDelay};
        for (int i = 0; i < 4; ++i)
            fields[i]->setText(i < upTo ? QStringLiteral("1") : QString());
    }
    void booking(const QString &jkxlh, const QString &qqlx)
    {
        entrance::TFormConfig &d = dialog();
        d.cbCheckYY->click();
        d.EditJKXLH->setText(jkxlh);
        d.EditQQLX->setText(qqlx);
    }
    void ok() { dialog().ButtonOK->click(); }

    QTemporaryDir m_dir;
    entrance::EntranceConfig m_dialogCfg;
    std::unique_ptr<vm::DbConnection> m_deadDm;
    std::unique_ptr<entrance::TFormConfig> m_dialog;
};

TEST_P(EntranceBoxTest, CaptionIconAndButtons)
{
    GetParam().act(*this);
    expectOnlyBox(m_prompts, GetParam().box);
}

using Icon = vm::MessagePrompter::Icon;
INSTANTIATE_TEST_SUITE_P(Table, EntranceBoxTest, testing::Values(
    EntranceBoxCase{"Exit", [](EntranceBoxTest &t) { QTest::keyClick(t.m_form.get(), Qt::Key_Escape); },
                    {"提示", "确定要退出吗?", Icon::Question, true}},
    EntranceBoxCase{"NoHost", [](EntranceBoxTest &t) { t.dialog().RzEditHost->clear(); t.ok(); },
                    {"提示", "请填写服务器地址！", Icon::Warning}},
    EntranceBoxCase{"NoPort", [](EntranceBoxTest &t) { t.gate(0); t.ok(); }, {"提示", "请填写电脑串口号！", Icon::Warning}},
    EntranceBoxCase{"NoAddress", [](EntranceBoxTest &t) { t.gate(1); t.ok(); }, {"提示", "请填写地址编号！", Icon::Warning}},
    EntranceBoxCase{"NoRelay", [](EntranceBoxTest &t) { t.gate(2); t.ok(); }, {"提示", "请填写继电器编号！", Icon::Warning}},
    EntranceBoxCase{"NoDelay", [](EntranceBoxTest &t) { t.gate(3); t.ok(); }, {"提示", "请填写继电器延时！", Icon::Warning}},
    EntranceBoxCase{"NoSerial", [](EntranceBoxTest &t) { t.booking(QStringLiteral(" "), QStringLiteral("Q")); t.ok(); },
                    {"提示", "请输入接口序列号！", Icon::Warning}},
    EntranceBoxCase{"NoRequestType", [](EntranceBoxTest &t) { t.booking(QStringLiteral("J"), QString()); t.ok(); },
                    {"提示", "请输入请求类型！", Icon::Warning}},
    EntranceBoxCase{"NoSiteCode", [](EntranceBoxTest &t) { t.booking(QStringLiteral("J"), QStringLiteral("Q")); t.ok(); },
                    {"提示", "请输入考场代码！", Icon::Warning}},
    EntranceBoxCase{"NoServer", [](EntranceBoxTest &t) { t.gate(4); t.ok(); },
                    {"提示", "服务器连接失败，请确认服务器地址是否正确！", Icon::None}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
