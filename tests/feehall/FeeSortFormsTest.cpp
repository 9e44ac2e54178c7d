/*
 * Drives the kiosk's Qt forms directly: the main window's card poll, the manual-entry and subject
 * dialogs, the ticket window and every message box. Modal parts are replaced: RecordingPrompter
 * collects message boxes, SpeechLog records spoken lines, CardReaderSim supplies the card, and
 * KioskCardTest swaps the main form's ShowQueueInfo and ChooseSubject callbacks for recorders. The
 * timers are stopped or driven by hand, so each TimerTimer call is exactly one tick. The final
 * table triggers each message box of the kiosk and checks its caption, text, icon and buttons.
 */
#include "FeeTestSupport.h"
#include "PromptedBox.h"
#include "UnitConfig.h"
#include "UnitInput.h"
#include "UnitMain.h"
#include "UnitQueueInfo.h"
#include "UnitSubjectSel.h"

#include "CardDetect.h"
#include "CardReaderSim.h"
#include "RecordingPrompter.h"
#include "Speech.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace feesort;
using feetest::intOf;

namespace {

// Opens a kiosk connection for each test; the prompter, speech log and card simulator are fixture
// members, so each test starts with empty records.
class FeeSortFormsTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        m_dm = connect(QStringLiteral("kiosk"));
    }
    void TearDown() override
    {
        m_dm.reset();
        vmtest::DbTest::TearDown();
    }
    int tickets() { return intOf(db(), QStringLiteral("select count(*) from fee_stuinfo")); }

    vmtest::RecordingPrompter m_prompter;
    vmtest::SpeechLog m_speech;
    std::unique_ptr<vm::DbConnection> m_dm;
    vmtest::CardReaderSim m_card;
};

// The card poll against the reader simulator; the modal windows are replaced
// by recorders.
class KioskCardTest : public FeeSortFormsTest {
protected:
    void SetUp() override
    {
        FeeSortFormsTest::SetUp();
    }
    // The timer is stopped so only explicit TimerTimer calls poll; ChooseSubject hands back
    // m_subject, counts each request, and treats 0 as a cancel.
    std::unique_ptr<TFormMain> openKiosk()
    {
        auto form = std::make_unique<TFormMain>(*m_dm, m_prompter);
        form->Timer->stop();
        form->ShowQueueInfo = [this](int already, int id) { m_shown.append({already, id}); };
        form->ChooseSubject = [this](int &subject) {
            ++m_choices;
            subject = m_subject;
            return m_subject > 0;
        };
        form->show();
        return form;
    }
    // Each shown ticket as a pair of the already-numbered flag and the ticket id.
    QList<QPair<int, int>> m_shown;
    int m_choices = 0;
    int m_subject = 0;
};

TEST_F(KioskCardTest, CardDrawsATicketAndASecondReadReshowsIt)
{
    m_card.lay(QStringLiteral("张三"), QStringLiteral("11010119900101123X"));
    const auto form = openKiosk();
    form->TimerTimer();
    ASSERT_EQ(m_shown.size(), 1);
    // The first read issues a ticket, so the flag is 0.
    EXPECT_EQ(m_shown[0].first, 0);
    const int id = m_shown[0].second;
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from fee_stuinfo where id=:i and Name='张三' and"
                                         " IDCardNum='11010119900101123X' and SubjectSelected=0"),
                    {{"i", id}}),
              1);
    EXPECT_EQ(m_choices, 0) << "an undivided hall asks for no subject";
    EXPECT_TRUE(form->Timer->isActive()) << "the poll runs again after the tick";

    // The same card on the next tick re-shows the same ticket with flag 1 and the already-numbered
    // label, and adds no row.
    form->TimerTimer();
    ASSERT_EQ(m_shown.size(), 2);
    EXPECT_EQ(m_shown[1], qMakePair(1, id));
    EXPECT_EQ(form->LabelStr->text(), QStringLiteral("您已排号"));
    EXPECT_EQ(tickets(), 1);
}

TEST_F(KioskCardTest, DividedHallAsksForTheSubjectAndACancelIssuesNothing)
{
    feetest::setDivided(db(), true);
    m_card.lay(QStringLiteral("张三"), QStringLiteral("11010119900101123X"));
    const auto form = openKiosk();
    // m_subject is 0, so the chooser cancels and nothing is issued.
    form->TimerTimer();
    EXPECT_EQ(m_choices, 1);
    EXPECT_TRUE(m_shown.isEmpty());
    EXPECT_EQ(tickets(), 0);

    // With subject 3 chosen, the next tick issues a ticket stored under subject 3.
    m_subject = 3;
    form->TimerTimer();
    ASSERT_EQ(m_shown.size(), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select SubjectSelected from fee_stuinfo where id=:i"),
                    {{"i", m_shown[0].second}}),
              3);
}

TEST_F(KioskCardTest, MissingReaderIsReportedAndNothingElseHappens)
{
    m_card.lay(QStringLiteral("张三"), QStringLiteral("11010119900101123X"));
    // The card is laid but the reader is unplugged, so only the read-card label changes.
    m_card.unplug();
    const auto form = openKiosk();
    form->TimerTimer();
    EXPECT_EQ(form->LabelReadCardStr->text(), vm::kReaderFailText);
    EXPECT_TRUE(m_shown.isEmpty());
    EXPECT_EQ(tickets(), 0);
}

TEST_F(KioskCardTest, CardPollWaitsWhileTheManualEntryIsOpen)
{
    m_card.lay(QStringLiteral("张三"), QStringLiteral("11010119900101123X"));
    const auto form = openKiosk();
    // ManualInput stands in for the modal dialog and runs a card tick while the kiosk is busy with
    // it.
    form->ManualInput = [&](QString &name, QString &number, int &subject) {
        form->LabelReadCardStr->setText(QStringLiteral("x"));
        form->TimerTimer();   // a card tick while the dialog is open
        // The busy tick clears the read-card label and reads no card.
        EXPECT_TRUE(form->LabelReadCardStr->text().isEmpty());
        EXPECT_EQ(tickets(), 0) << "the busy kiosk ignores the card";
        name = QStringLiteral("李四");
        number = QStringLiteral("A1234567");
        subject = 0;
        return true;
    };
    form->ButtonInputClick();
    ASSERT_EQ(m_shown.size(), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fee_stuinfo where Name='李四' and IDCardNum='A1234567'")),
              1);
}

TEST_F(FeeSortFormsTest, ManualEntryChecksNameThenNumber)
{
    TFormInput dlg(false, m_prompter);
    dlg.show();
    dlg.EditName->setText(QStringLiteral("  "));
    dlg.EditIDCardNum->setText(QStringLiteral("123"));
    // A blank name is checked first, then a filled name with a blank number.
    dlg.ButtonOK->click();
    dlg.EditName->setText(QStringLiteral(" 张三 "));
    dlg.EditIDCardNum->setText(QStringLiteral("  "));
    dlg.ButtonOK->click();
    EXPECT_EQ(m_prompter.texts(), (QStringList{QStringLiteral("请输入您的姓名！"), QStringLiteral("请输入您的证件号码！")}));
    EXPECT_EQ(m_prompter.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(m_prompter.shown[0].icon, vm::MessagePrompter::Icon::Warning);
    // After the number warning, focus is on the number field.
    EXPECT_EQ(dlg.focusWidget(), dlg.EditIDCardNum);
    EXPECT_FALSE(dlg.OKFlag);

    // Accepted fields are trimmed, and the undivided dialog (false) leaves subject 0.
    dlg.EditIDCardNum->setText(QStringLiteral(" 110101 "));
    dlg.ButtonOK->click();
    EXPECT_TRUE(dlg.OKFlag);
    EXPECT_EQ(dlg.InputName, QStringLiteral("张三"));
    EXPECT_EQ(dlg.InputIDCardNum, QStringLiteral("110101"));
    EXPECT_EQ(dlg.InputSubject, 0);
    EXPECT_EQ(dlg.EditName->maxLength(), 50);
}

TEST_F(FeeSortFormsTest, ManualEntryInADividedHallNeedsASubject)
{
    TFormInput dlg(true, m_prompter);
    int answer = 0;
    // In a divided dialog (true), OK asks ChooseSubject; answer 0 is a cancel that keeps the
    // dialog open.
    dlg.ChooseSubject = [&](int &subject) {
        subject = answer;
        return answer > 0;
    };
    dlg.show();
    dlg.EditName->setText(QStringLiteral("张三"));
    dlg.EditIDCardNum->setText(QStringLiteral("110101"));
    dlg.ButtonOK->click();
    EXPECT_FALSE(dlg.OKFlag);
    EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
    answer = 2;
    dlg.ButtonOK->click();
    EXPECT_TRUE(dlg.OKFlag);
    EXPECT_EQ(dlg.InputSubject, 2);
}

TEST_F(FeeSortFormsTest, SubjectChooserWantsOneTicked)
{
    TFormSubjectSel dlg(m_prompter);
    dlg.show();
    dlg.ButtonOK->click();
    EXPECT_EQ(m_prompter.texts(), QStringList{QStringLiteral("请选择科目！")});
    EXPECT_FALSE(dlg.OKFlag);
    // Radio button 3 maps to SelectedSubject 3.
    dlg.RadioSub3->setChecked(true);
    dlg.ButtonOK->click();
    EXPECT_TRUE(dlg.OKFlag);
    EXPECT_EQ(dlg.SelectedSubject, 3);
}

TEST_F(FeeSortFormsTest, TicketWindowSpeaksAndCountsDownToItsClose)
{
    const int id = feetest::addTicket(db(), 15, 2);
    FeeQueueFlow flow(*m_dm);
    const std::unique_ptr<vm::Voice> voice = vm::createVoice();
    TFormQueueInfo win(flow, *voice);
    win.TicketID = id;
    win.show();
    // Showing the window loads the ticket: subject 2, number 15 reads K2-15, and the speech is
    // recorded as an async line.
    EXPECT_EQ(win.LabelSequence->text(), QStringLiteral("K2-15"));
    EXPECT_EQ(win.LabelHead->text(), QStringLiteral("排  号  成  功！"));
    EXPECT_EQ(m_speech.lines(), QStringList{QStringLiteral("async\t您的缴费续浩围，K2-15,号)")});
    QStringList corner;
    // Each tick counts the corner down by one from 5; after the sixth tick, at 0, the window is
    // hidden.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(win.isVisible());
        win.TimerTimer();
        corner << win.LabelSeconds->text();
    }
    EXPECT_EQ(corner, (QStringList{"5", "4", "3", "2", "1", "0"}));
    EXPECT_FALSE(win.isVisible());
}

// ---- every message box of the kiosk ----

class FeeSortBoxTest;
// One box case: act drives a form into a message box, and box is the only box expected.
struct FeeSortBoxCase {
    const char *name;
    void (*act)(FeeSortBoxTest &);
    vmtest::Box box;
};
void PrintTo(const FeeSortBoxCase &c, std::ostream *os) { *os << c.name; }

// A plain TestWithParam, not DbTest: the connection is named but points at port 1 on the local
// host.
class FeeSortBoxTest : public testing::TestWithParam<FeeSortBoxCase> {
public:
    FeeSortBoxTest()
    {
        // A server nobody answers on: nothing here needs the database.
        dm.settings().server = QStringLiteral("127.0.0.1");
        dm.settings().port = 1;
    }
    // Undivided manual entry with the given texts, pressing OK once.
    void input(const QString &name, const QString &number)
    {
        TFormInput dlg(false, prompter);
        dlg.show();
        dlg.EditName->setText(name);
        dlg.EditIDCardNum->setText(number);
        dlg.ButtonOK->click();
    }
    // Settings dialog with the given host, writing into the temporary directory.
    void settings(const QString &host)
    {
        TFormConfig dlg(dm, dir.filePath(QStringLiteral("VMFeeSort.conf")), prompter);
        dlg.RzEditHost->setText(host);
        dlg.ButtonOK->click();
    }

    vmtest::SpeechLog speech;
    vmtest::RecordingPrompter prompter;
    vm::DbConnection dm{QStringLiteral("feesort_box_dm")};
    QTemporaryDir dir;
};

TEST_P(FeeSortBoxTest, CaptionIconAndButtons)
{
    GetParam().act(*this);
    vmtest::expectOnlyBox(prompter, GetParam().box);
}

using Icon = vm::MessagePrompter::Icon;
// The Exit case presses Escape on the main form; the failed-connection case is the only one with
// no icon.
INSTANTIATE_TEST_SUITE_P(Table, FeeSortBoxTest, testing::Values(
    FeeSortBoxCase{"Exit",
                   [](FeeSortBoxTest &t) {
                       TFormMain form(t.dm, t.prompter);
                       form.Timer->stop();
                       QTest::keyClick(&form, Qt::Key_Escape);
                   },
                   {"提示", "确定要退出吗?", Icon::Question, true}},
    FeeSortBoxCase{"NoName", [](FeeSortBoxTest &t) { t.input(QStringLiteral(" "), QStringLiteral("110101199001011234")); },
                   {"提示", "请输入您的姓名！", Icon::Warning}},
    FeeSortBoxCase{"NoNumber", [](FeeSortBoxTest &t) { t.input(QStringLiteral("张三"), QString()); },
                   {"提示", "请输入您的证件号码！", Icon::Warning}},
    FeeSortBoxCase{"NoSubject",
                   [](FeeSortBoxTest &t) {
                       TFormSubjectSel dlg(t.prompter);
                       dlg.ButtonOK->click();
                   },
                   {"提示", "请选择科目！", Icon::Warning}},
    FeeSortBoxCase{"NoHost", [](FeeSortBoxTest &t) { t.settings(QString()); }, {"提示", "请填写服务器地址！", Icon::Warning}},
    FeeSortBoxCase{"NoServer", [](FeeSortBoxTest &t) { t.settings(QStringLiteral("127.0.0.1")); },
                   {"提示", "服务器连接失败，请确认服务器地址是否正确！", Icon::None}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
