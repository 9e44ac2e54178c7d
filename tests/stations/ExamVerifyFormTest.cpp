// The exam-room station's window end to end: a finger placed on the
// simulator's sensor reaches the verdict through the engine's capture event.
#include "PromptedBox.h"
#include "StationTestSupport.h"
#include "UnitConfig.h"
#include "UnitMain.h"

#include "CardReaderSim.h"
#include "FingerDrop.h"
#include "FingerSim.h"
#include "RecordingPrompter.h"
#include "TestDb.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace stationtest;
using vmtest::Box;
using vmtest::expectOnlyBox;

// Only the database fixture; each test builds its own form, sensor directory and speech log.
class ExamVerifyFormTest : public vmtest::DbTest {};

TEST_F(ExamVerifyFormTest, PlacedFingerGetsItsVerdict)
{
    QTemporaryDir sensor;
    SpeechLog speech;
    vmtest::CardReaderSim card;
    // Fields in CandidateRow order: name, number, subject 2, day offset 0 (today), car type C1,
    // car model 0, queue number 7, verified.
    const int id = insertCandidate(db(), {QStringLiteral("张三"), QStringLiteral("110101199001011234"), 2, 0,
                                          QStringLiteral("C1"), 0, 7, 1});
    auto dm = connect(QStringLiteral("exam_form_dm"));
    examverify::ExamConfig cfg;
    vmtest::RecordingPrompter prompts;
    {
        // The form takes the simulator by unique_ptr; the block ends the form's life before the
        // speech log is read.
        examverify::TFormMain form(cfg, *dm, prompts, std::make_unique<vm::FingerSim>(sensor.path()));
        form.show();
        EXPECT_EQ(form.LabelTopLeft->text(), QStringLiteral("驾驶人考试中心欢迎您！"));
        // Enrols finger-a for the row in the table the form's own cache names, dated today, and
        // the next line polls so the cache holds it.
        db().exec(QStringLiteral("insert into %1 set StuInfoID=:aID, Finger='finger-a', TestDate=CURRENT_DATE")
                      .arg(form.flow().cache().FingerTable()),
                  {{QStringLiteral("aID"), id}});
        form.flow().cache().TimerFingerTimer();

        // Dropping the file on the sensor directory is what raises the engine's capture event; no
        // call reaches the flow directly.
        ASSERT_TRUE(vmtest::dropFinger(sensor.path(), QStringLiteral("finger"), QStringLiteral("finger-a")));
        // Waits up to ten seconds for the capture to reach the verdict label.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.LabelStr->text().isEmpty(); }, 10000));
        EXPECT_EQ(form.LabelStr->text(), QStringLiteral("通过认证，祝您成功"));
        EXPECT_EQ(form.LabelSequence->text(), QStringLiteral("7"));
        EXPECT_FALSE(form.busy());
    }
    // Read after the form is gone, so all the speech it made is in the log.
    EXPECT_EQ(speech.texts(), QStringList{QStringLiteral("通过认证，祝您成功")});
}

// ---- every message box of the station ----

class ExamVerifyBoxTest;
struct ExamVerifyBoxCase {
    const char *name;
    void (*act)(ExamVerifyBoxTest &);
    Box box;
};
void PrintTo(const ExamVerifyBoxCase &c, std::ostream *os) { *os << c.name; }

class ExamVerifyBoxTest : public testing::TestWithParam<ExamVerifyBoxCase> {
public:
    // Port 1 makes every connection attempt fail quickly.
    ExamVerifyBoxTest()
    {
        // A server nobody answers on: nothing here needs the database.
        dm.settings().server = QStringLiteral("127.0.0.1");
        dm.settings().port = 1;
    }
    // The settings dialog with the host filled in and `ticked` subjects.
    void confirmDialog(const QString &host, bool ticked)
    {
        // The dialog writes its conf file inside this test's temporary directory.
        examverify::TFormConfig dlg(cfg, dm, dir.filePath(QStringLiteral("VMExamVerify.conf")), prompter);
        dlg.RzEditHost->setText(host);
        for (QCheckBox *c : dlg.cbSub)
            c->setChecked(ticked);
        // Clicking OK runs the host, subject and connection checks in turn.
        dlg.ButtonOK->click();
    }

    SpeechLog speech;
    vmtest::RecordingPrompter prompter;
    vm::DbConnection dm{QStringLiteral("exam_box_dm")};
    examverify::ExamConfig cfg;
    QTemporaryDir dir;
};

TEST_P(ExamVerifyBoxTest, CaptionIconAndButtons)
{
    GetParam().act(*this);
    // Each act must raise exactly the one box its case names, with that caption, text and icon.
    expectOnlyBox(prompter, GetParam().box);
}

using Icon = vm::MessagePrompter::Icon;
// NoServer passes the host and subject checks, so the box comes from the failed connection on port
// 1 and carries no icon.
INSTANTIATE_TEST_SUITE_P(Table, ExamVerifyBoxTest, testing::Values(
    ExamVerifyBoxCase{"Exit",
                      [](ExamVerifyBoxTest &t) {
                          examverify::TFormMain form(t.cfg, t.dm, t.prompter,
                                                     std::make_unique<vm::FingerSim>(t.dir.path()));
                          QTest::keyClick(&form, Qt::Key_Escape);
                      },
                      {"提示", "确定要退出吗?", Icon::Question, true}},
    ExamVerifyBoxCase{"NoHost", [](ExamVerifyBoxTest &t) { t.confirmDialog(QString(), true); },
                      {"提示", "请填写服务器地址！", Icon::Warning}},
    ExamVerifyBoxCase{"NoSubject", [](ExamVerifyBoxTest &t) { t.confirmDialog(QStringLiteral("127.0.0.1"), false); },
                      {"提示", "请选择考试科目！", Icon::Warning}},
    ExamVerifyBoxCase{"NoServer", [](ExamVerifyBoxTest &t) { t.confirmDialog(QStringLiteral("127.0.0.1"), true); },
                      {"提示", "服务器连接失败，请确认服务器地址是否正确！", Icon::None}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
