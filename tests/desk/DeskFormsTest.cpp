/*
 * Drives the desk's screens directly through their widgets and slot methods against the test
 * database, then checks the prompter's recorded messages and questions, the widgets' states and
 * the rows each action writes. Each test builds its screen on the fixture's context. Login,
 * password panel, launcher, user list, walk-in registration, queue slip and dispatch screen each
 * get their own test, and a parameterised table checks that screens unable to read the settings
 * row close after one warning.
 */
#include "DeskFormFixture.h"
#include "DeskGrid.h"
#include "DeskTestSupport.h"
#include "LauncherLayout.h"
#include "Prompter.h"
#include "TDMDesk.h"
#include "TestDb.h"
#include "TestSite.h"
#include "ClickLabel.h"
#include "UnitBaseSet.h"
#include "UnitDispatch.h"
#include "UnitLogin.h"
#include "UnitMain.h"
#include "UnitQueueInfo.h"
#include "UnitQueueNew.h"
#include "UnitUserMgr.h"
#include "UserFlow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
using desktest::intOf;
using desktest::DeskFormTest;

TEST_F(DeskFormTest, LoginDialogChecksInOrderAndLogsIn)
{
    // Clears the fixture's operator so the final check on CurTrueName sees what the accepted login
    // wrote, not what SetUp supplied.
    m_ctx->op = {};
    desk::TFormLogin dlg(*m_ctx);
    dlg.show();
    EXPECT_EQ(dlg.EditIP->text(), QStringLiteral("127.0.0.1")) << "pre-filled from the shared file";
    EXPECT_EQ(dlg.EditUser->text(), QStringLiteral("Admin"));

    // Blanks count as empty. The address check comes before any user or password check, and focus
    // returns to the address field.
    dlg.EditIP->setText(QStringLiteral("  "));
    dlg.Button1->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("服务器地址不能为空，请重新输入！"));
    EXPECT_EQ(m_prompter.shown.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(dlg.focusWidget(), dlg.EditIP);

    dlg.EditIP->setText(QStringLiteral("127.0.0.1"));
    dlg.EditPass->setText(QStringLiteral("ADMIN"));
    // Return in the password field submits like Button1. The upper-case password is rejected, so
    // the compare is case-sensitive, and focus moves to the user field while the dialog stays
    // open.
    QTest::keyClick(dlg.EditPass, Qt::Key_Return);
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("用户名或密码错误，请重新输入！"));
    EXPECT_EQ(m_prompter.shown.last().caption, QStringLiteral("错误"));
    EXPECT_EQ(dlg.focusWidget(), dlg.EditUser);
    EXPECT_FALSE(dlg.OKFlag);
    EXPECT_TRUE(dlg.isVisible());

    dlg.EditPass->setText(QStringLiteral("admin"));
    dlg.Button1->click();
    EXPECT_TRUE(dlg.OKFlag);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_ctx->op.CurTrueName, QStringLiteral("系统管理员"));
}

TEST_F(DeskFormTest, PasswordPanelFieldsAndEsc)
{
    desk::TFormLogin dlg(*m_ctx);
    dlg.show();
    dlg.EditIP->clear();
    // The password panel needs a server address first: with the field empty it warns and the panel
    // stays hidden.
    dlg.LabelModPWClick();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("请输入正确的服务器IP地址！"));
    EXPECT_FALSE(dlg.Panel->isVisible());

    dlg.EditIP->setText(QStringLiteral("127.0.0.1"));
    dlg.LabelModPWClick();
    EXPECT_TRUE(dlg.Panel->isVisible());
    EXPECT_EQ(dlg.RzEdit1->text(), QStringLiteral("Admin"));
    // From "ab c!d-1234567890" the space, '!' and '-' are dropped, leaving the 14 characters
    // abcd1234567890, and the 12-character limit cuts that to abcd12345678.
    QTest::keyClicks(dlg.RzEdit3, QStringLiteral("ab c!d-1234567890"));
    EXPECT_EQ(dlg.RzEdit3->text(), QStringLiteral("abcd12345678")) << "letters and digits only, at most 12";

    // The panel's cancel button hides it and empties the new-password field, so a reopened panel
    // starts blank.
    dlg.RzBitBtn2->click();
    EXPECT_FALSE(dlg.Panel->isVisible());
    EXPECT_TRUE(dlg.RzEdit3->text().isEmpty());

    dlg.LabelModPWClick();
    // Esc inside the panel closes the whole dialog, not just the panel, and OKFlag stays false.
    QTest::keyClick(dlg.RzEdit2, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.OKFlag);
}

TEST_F(DeskFormTest, CancelledLoginNeverShowsTheLauncher)
{
    desk::TFormMain main(*m_ctx);
    // runLogin stands in for the real login dialog. Returning false marks the login as failed, and
    // the launcher never becomes visible. The checks follow processEvents, since the login runs
    // from the event loop once the window is shown.
    main.runLogin = [] { return false; };
    main.show();
    QApplication::processEvents();
    EXPECT_TRUE(main.loginFailed());
    EXPECT_FALSE(main.isVisible());
}

TEST_F(DeskFormTest, LauncherNotesAndExitQuestion)
{
    desk::TFormMain main(*m_ctx);
    main.runLogin = [] { return true; };
    main.show();
    QApplication::processEvents();
    ASSERT_FALSE(main.loginFailed());
    EXPECT_EQ(main.LabelUser->text(), QStringLiteral("系统管理员"));
    ASSERT_EQ(main.buttons.size(), 8);

    // Each launcher entry marked unavailable must give exactly one "not yet provided" note when
    // its button, found by tag, is clicked.
    for (const desk::LauncherEntry &e : desk::launcherEntries()) {
        if (e.available)
            continue;
        const int tag = e.tag;
        m_prompter.shown.clear();
        main.buttons[tag]->click();
        ASSERT_EQ(m_prompter.shown.size(), 1) << tag;
        EXPECT_EQ(m_prompter.lastText(), QStringLiteral("该功能尚未提供"));
    }
    m_prompter.shown.clear();
    // With eight buttons the tags run 0 to 7, and tag 8 shows nothing at all.
    main.ToolButtonClick(8);
    EXPECT_TRUE(m_prompter.shown.isEmpty());

    // Closing asks the exit question. Answering No keeps the launcher open; Yes lets the close go
    // through.
    m_prompter.answer = false;
    main.close();
    ASSERT_EQ(m_prompter.questions.size(), 1);
    EXPECT_EQ(m_prompter.questions[0].caption, QStringLiteral("退出"));
    EXPECT_EQ(m_prompter.questions[0].text, QStringLiteral("你确定退出程序吗？"));
    EXPECT_TRUE(main.isVisible());
    m_prompter.answer = true;
    main.close();
    EXPECT_FALSE(main.isVisible());
}

TEST_F(DeskFormTest, UserListEnablesEditAndRetireOnlyWithRows)
{
    desk::TFormUserMgr form(*m_ctx);
    form.show();
    EXPECT_TRUE(form.Grid->isEmpty()) << "the seed Admin account is not listed";
    EXPECT_FALSE(form.ButtonMod->isEnabled());
    EXPECT_FALSE(form.ButtonDel->isEnabled());

    // A user saved through UserFlow appears only after LoadUsers re-reads the list, and with a row
    // present the edit button turns on.
    ASSERT_TRUE(desk::UserFlow(db()).save({}, QStringLiteral("op1"), QStringLiteral("王五"), QStringLiteral("pw")).ok);
    form.LoadUsers();
    ASSERT_EQ(form.Grid->rowCount(), 1);
    EXPECT_EQ(form.Grid->item(0, 1)->text(), QStringLiteral("op1"));
    EXPECT_TRUE(form.ButtonMod->isEnabled());

    // Refusing the delete question leaves the row. Accepting it retires the user: the row stays in
    // the table with InUse 0 but leaves the grid, which disables delete again.
    m_prompter.answer = false;
    form.ButtonDel->click();
    EXPECT_EQ(m_prompter.questions.last().text, QStringLiteral("是否删除用户 op1？"));
    EXPECT_EQ(form.Grid->rowCount(), 1);
    m_prompter.answer = true;
    form.ButtonDel->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("删除成功！"));
    EXPECT_TRUE(form.Grid->isEmpty());
    EXPECT_FALSE(form.ButtonDel->isEnabled());
    EXPECT_EQ(intOf(db(), QStringLiteral("select InUse from `user` where UserName='op1'")), 0);
}

TEST_F(DeskFormTest, QueueNewOpensCleanAndRegistersTheCheckedChoices)
{
    desk::TFormQueueNew form(*m_ctx);
    QList<QPair<int, int>> slips;
    form.showSlip = [&](int id, int already) { slips.append({id, already}); };
    form.show();
    // A fresh form has no subject button checked and C1 as car type. Its slot box holds one
    // disabled 无 entry.
    EXPECT_EQ(form.chosenSubject(), 0);
    EXPECT_FALSE(form.btn1->isChecked() || form.btn2->isChecked() || form.btn3->isChecked() || form.btn4->isChecked());
    EXPECT_EQ(form.chosenCarType(), QStringLiteral("C1"));
    EXPECT_EQ(form.cbKSCC->count(), 1);
    EXPECT_EQ(form.cbKSCC->currentText(), QStringLiteral("无"));
    EXPECT_FALSE(form.cbKSCC->isEnabled());

    form.EditName->setText(QStringLiteral("赵七"));
    form.EditIDNum->setText(QStringLiteral("110101199905051111"));
    // Without a subject the registration is refused before anything is written.
    form.ButtonOK->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("请选择考试科目！"));

    form.btn3->click();
    for (QPushButton *b : form.carTypeButtons) {
        if (b->text() == QLatin1String("B2"))
            b->click();
    }
    // Subject button 3, the B2 car type button and index 2 of the model box are stored as TestSub
    // 3, CarType B2 and CarModel 1. The first registration gets SortSequence 1 and a slip with
    // already = 0.
    form.cbCarType->setCurrentIndex(2);
    form.ButtonOK->click();
    ASSERT_EQ(slips.size(), 1) << m_prompter.lastText().toStdString();
    EXPECT_EQ(slips[0].second, 0);
    QSqlQuery q = db().exec(QStringLiteral("select TestSub, CarType, CarModel, SortSequence from student_info where id=:id"),
                            {{QStringLiteral("id"), slips[0].first}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("B2"));
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_EQ(q.value(3).toInt(), 1);
}

TEST_F(DeskFormTest, QueueSlipShowsSpeaksAndCountsDown)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("speech.txt"));
    // Routes the slip's speech into a text file, which the test reads back once the slip is
    // destroyed and the variable is unset.
    qputenv("VMQ_SPEECH_LOG", log.toUtf8());
    desktest::Candidate c;
    c.name = QStringLiteral("钱八");
    c.sortSequence = 23;
    c.signInSequence = 23;
    const int id = desktest::addCandidate(db(), c);
    {
        desk::TFormQueueInfo slip(*m_ctx);
        // The countdown starts at 5. With 3 set, two TimerTimer ticks leave the label at 1 with
        // the slip still shown, and the third tick hides it.
        EXPECT_EQ(slip.SecondsLeft, 5);
        slip.SecondsLeft = 3;
        slip.StudentID = id;
        // AlreadyNumbered = 1 selects the "already numbered" heading and leaves LabelStr empty.
        slip.AlreadyNumbered = 1;
        slip.show();
        EXPECT_EQ(slip.LabelStr1->text(), QStringLiteral("您  已  排  号！"));
        EXPECT_EQ(slip.LabelSequence->text(), QStringLiteral("23"));
        EXPECT_TRUE(slip.LabelInfo->text().startsWith(QStringLiteral("考生姓名：钱八\r\n考试科目：理论考试")));
        EXPECT_TRUE(slip.LabelStr->text().isEmpty());
        slip.TimerTimer();
        slip.TimerTimer();
        EXPECT_EQ(slip.LabelSeconds->text(), QStringLiteral("1"));
        EXPECT_TRUE(slip.isVisible());
        slip.TimerTimer();
        EXPECT_FALSE(slip.isVisible());
    }
    qunsetenv("VMQ_SPEECH_LOG");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), QStringLiteral("async\t您的考试续号围，23，号)"));
}

TEST_F(DeskFormTest, DispatchScreenCallsAndClears)
{
    desktest::addSignedIn(db(), 4, 2, QStringLiteral("C1"));
    desk::TFormDispatch form(*m_ctx);
    form.show();
    EXPECT_TRUE(form.btnClean->isVisible()) << "the seed row allows clearing";
    EXPECT_FALSE(form.cbbCarType->isEnabled());
    EXPECT_EQ(form.LabelStr->text(), QStringLiteral("当前已呼叫总人数：0，已呼叫的最大考试序号：0"));

    // Picking the second subject entry enables the car type box, preset to C1, and lists the four
    // candidates added above.
    form.cbbTestSub->setCurrentIndex(1);
    form.cbbTestSubSelect();
    EXPECT_TRUE(form.cbbCarType->isEnabled());
    EXPECT_EQ(form.cbbCarType->currentText(), QStringLiteral("C1"));
    ASSERT_EQ(form.candidates().size(), 4);

    // A count of 0 is refused. A count of 2 asks the confirmation, calls two, sets the totals
    // label to 2 and 2, resets the count field to 0 and marks column 9 of the first row yes.
    form.edtStuNo->setText(QStringLiteral("0"));
    form.ButtonCallClick();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("请填写呼叫人数！"));

    form.edtStuNo->setText(QStringLiteral("2"));
    form.ButtonCallClick();
    ASSERT_EQ(m_prompter.questions.size(), 1) << "the seed asks before every call";
    EXPECT_EQ(m_prompter.questions[0].text, QStringLiteral("是否进行学员呼叫？"));
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("成功呼叫2人！"));
    EXPECT_EQ(form.LabelStr->text(), QStringLiteral("当前已呼叫总人数：2，已呼叫的最大考试序号：2"));
    EXPECT_EQ(form.edtStuNo->text(), QStringLiteral("0"));
    EXPECT_EQ(form.Grid->item(0, 9)->text(), QStringLiteral("是"));

    // Clearing is refused for row 0, which was just called. For row 3 it asks with name and ID
    // number, drops the candidate from the list and writes one sequence_cancelrec row for its id.
    form.Grid->setCurrentCell(0, 1);
    form.btnCleanClick();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("当前考生已允许进入考场，不能清除排号信息！"));

    form.Grid->setCurrentCell(3, 1);
    const int id = form.candidates()[3].id;
    form.btnCleanClick();
    EXPECT_EQ(m_prompter.questions.last().text,
              QStringLiteral("确认清除考生考生4(110101199001010004)的排号信息？"));
    EXPECT_EQ(form.candidates().size(), 3) << "the cleared candidate leaves the list";
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from sequence_cancelrec where InfoID=:id"), {{QStringLiteral("id"), id}}),
              1);
}

TEST_F(DeskFormTest, DispatchScreenShowsAndStoresTwoDigitRepeats)
{
    // CallTimes = 12 checks that a two-digit repeat count survives both the field's display and
    // the call_param row. CallVerify = 0 skips the question so the call runs straight through.
    db().exec(QStringLiteral("update baseinfo_set set CallTimes=12, CallVerify=0"));
    desktest::addSignedIn(db(), 2, 1);
    desk::TFormDispatch form(*m_ctx);
    form.show();
    EXPECT_EQ(form.edtTimes->text(), QStringLiteral("12"));
    form.edtStuNo->setText(QStringLiteral("1"));
    form.ButtonCallClick();
    ASSERT_EQ(m_prompter.lastText(), QStringLiteral("成功呼叫1人！"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select CallTimes from call_param")), 12);
    EXPECT_EQ(form.edtTimes->text(), QStringLiteral("12")) << "read back from the call row";
}

TEST_F(DeskFormTest, LauncherBackgroundAndExitLabelBehindTheLogin)
{
    desk::TFormMain main(*m_ctx);
    // 6304010 is 0x60310A, so RR = 0x0A = 10, GG = 0x31 = 49 and BB = 0x60 = 96, matching the
    // QColor checked here.
    EXPECT_EQ(main.palette().color(QPalette::Window), QColor(10, 49, 96)) << "6304010 as 0x00BBGGRR";
    QRect exitDuringLogin;
    // The exit label's geometry is read inside runLogin, so its top-right placement must already
    // be done before the login returns.
    main.runLogin = [&] {
        exitDuringLogin = main.LabelExit->geometry();
        return true;
    };
    main.show();
    QApplication::processEvents();
    ASSERT_FALSE(main.loginFailed());
    EXPECT_GT(exitDuringLogin.left(), main.width() / 2) << "top right already behind the login dialog";
    EXPECT_LT(exitDuringLogin.top(), 50);
    // Closing asks the exit question, and Yes lets the launcher close at the end of the test.
    m_prompter.answer = true;
    main.close();
}

// Both screens read the settings row when they open; without it they close
// after their message rather than stay as empty windows.
struct FailedOpenCase {
    // label names the generated instance. make builds the screen on the given context. An empty
    // message leaves the warning's text unchecked and tests only its caption and icon.
    const char *label;
    std::function<std::unique_ptr<QDialog>(desk::DeskContext &)> make;
    QString message;
};

// Each case runs on the full fixture, so every instance gets its own database, site and context.
class FailedOpenTest : public DeskFormTest, public testing::WithParamInterface<FailedOpenCase> {};

TEST_P(FailedOpenTest, ScreenClosesAfterItsMessage)
{
    // Renaming the table makes every read of baseinfo_set fail while its data stays in the test
    // database.
    db().exec(QStringLiteral("rename table baseinfo_set to baseinfo_set_gone"));
    const std::unique_ptr<QDialog> screen = GetParam().make(*m_ctx);
    screen->show();
    // processEvents lets the screen's open-time read, its warning and its close all run before the
    // checks.
    QApplication::processEvents();
    ASSERT_EQ(m_prompter.shown.size(), 1);
    EXPECT_EQ(m_prompter.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(m_prompter.shown[0].icon, desk::Prompter::Icon::Warning);
    if (!GetParam().message.isEmpty())
        EXPECT_EQ(m_prompter.shown[0].text, GetParam().message);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(screen->result(), QDialog::Rejected);
}

// The last argument names each instance by its label, giving
// Table/FailedOpenTest.ScreenClosesAfterItsMessage/BaseSet and /QueueNew.
INSTANTIATE_TEST_SUITE_P(
    Table, FailedOpenTest,
    testing::Values(FailedOpenCase{"BaseSet",
                                   [](desk::DeskContext &c) { return std::make_unique<desk::TFormBaseSet>(c); },
                                   QStringLiteral("数据查询失败，请检查网络！")},
                    FailedOpenCase{"QueueNew",
                                   [](desk::DeskContext &c) { return std::make_unique<desk::TFormQueueNew>(c); },
                                   QString()}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
