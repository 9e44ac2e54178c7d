// The entrance station's window: the keyboard-wedge staff card reader types
// digits and Enter into the main form.
#include "PromptedBox.h"
#include "StationTestSupport.h"
#include "UnitConfig.h"
#include "UnitMain.h"

#include "CardDetect.h"
#include "CardReaderSim.h"
#include "ElidedLabel.h"
#include "LabelLines.h"
#include "RecordingPrompter.h"
#include "TestDb.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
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

// Without a card reader its message stands on the screen whole: every line
// of it inside the window at its full height, and all of its text there.
TEST_F(EntranceFormTest, ReaderMessageReadsWholeWithoutAReader)
{
    m_card.unplug();
    m_form->TimerCardTimer();
    QTest::qWait(20);
    ASSERT_EQ(m_form->LabelReadCardStr->text(), vm::kReaderFailText);
    EXPECT_EQ(vmtest::labelLinesFault(m_form->LabelReadCardStr, m_form.get()).toStdString(), "");
    const auto *line = qobject_cast<vm::ElidedLabel *>(m_form->LabelReadCardStr);
    ASSERT_NE(line, nullptr) << "one line, cut with an ellipsis where it could not fit";
    EXPECT_EQ(line->shownText(), vm::kReaderFailText) << "whole on the smallest screen";
}

// ---- the window on the smallest screen ----

struct ScreenCase {
    const char *name;
    QString staffName;   // shown by the wedge reader, or empty: no one
    QString number;
    QString status;      // then put in the status line alone, or empty
    bool numberWhole;    // the number fits beside the photo
};
void PrintTo(const ScreenCase &c, std::ostream *os) { *os << c.name; }
class EntranceScreenTest : public EntranceFormTest, public testing::WithParamInterface<ScreenCase> {};

// Opened as the program opens it on a 1024x768 screen, the window keeps the
// screen's frame whatever it shows: names and numbers as long as their columns
// hold, or a long status text. Every text stands inside the window; an
// identity number of 18 digits shows whole.
TEST_P(EntranceScreenTest, FrameStaysWithinTheScreen)
{
    const ScreenCase &c = GetParam();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen.size(), QSize(1024, 768)) << "run through CTest, which gives this binary its screen";
    m_form.reset();   // opened here as the program opens it
    m_form = std::make_unique<entrance::TFormMain>(m_cfg, *m_dm, m_prompts);
    m_form->showFullScreen();
    QTest::qWait(20);
    const QRect before = m_form->frameGeometry();

    if (!c.staffName.isEmpty()) {
        insertEmployee(db(), c.staffName, c.number, QStringLiteral("8800123"));
        QTest::keyClicks(m_form.get(), QStringLiteral("8800123"));
        QTest::keyClick(m_form.get(), Qt::Key_Return);
        ASSERT_EQ(m_form->LabelIDCardNum->text(), c.number);
    }
    if (!c.status.isEmpty()) {
        m_form->flow().screen().LabelStr = c.status;
        m_form->TimerClearInfoTimer();   // shows the screen as it stands
        ASSERT_EQ(m_form->LabelStr->text(), c.status);
    }
    QTest::qWait(20);

    EXPECT_TRUE(screen.contains(m_form->frameGeometry())) << "frame " << m_form->frameGeometry().x() << ","
                                                          << m_form->frameGeometry().y() << " "
                                                          << m_form->frameGeometry().width() << "x"
                                                          << m_form->frameGeometry().height();
    EXPECT_EQ(m_form->frameGeometry(), before);
    for (const QLabel *label : m_form->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            const QRect at(label->mapTo(m_form.get(), QPoint()), label->size());
            EXPECT_TRUE(m_form->rect().contains(at)) << label->text().toStdString();
        }
    }
    if (!c.number.isEmpty()) {
        const auto *number = qobject_cast<vm::ElidedLabel *>(m_form->LabelIDCardNum);
        ASSERT_NE(number, nullptr);
        if (c.numberWhole)
            EXPECT_EQ(number->shownText(), c.number);
        else
            EXPECT_TRUE(number->shownText().endsWith(QStringLiteral("…"))) << number->shownText().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntranceScreenTest,
    testing::Values(
        ScreenCase{"EighteenDigitNumber", QStringLiteral("欧阳娜娜娜娜"), QStringLiteral("110101198001011234"), {}, true},
        ScreenCase{"ColumnsFull", QString(50, QChar(0x6B27)), QString(50, QLatin1Char('8')), {}, false},
        ScreenCase{"LongStatusText", {}, {},
                   QStringLiteral("预约信息核对失败：该考生今日无有效预约记录，请到服务窗口核实身份与预约科目后再行入场，谢谢配合。").repeated(2),
                   false}),
    [](const testing::TestParamInfo<ScreenCase> &i) { return std::string(i.param.name); });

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
