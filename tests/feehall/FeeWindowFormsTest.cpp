/*
 * Drives the Qt forms of the fee window: TFormMain, the settings dialog TFormConfig, and the
 * start-up path through LoadConfig and checkStart. Tests click widgets, read labels and button
 * states, and check message boxes that a RecordingPrompter records instead of showing. Each test
 * builds forms over the fixture's m_dm connection and a temporary folder for settings and
 * held-ticket files, then checks fee_stuinfo and fee_windowinfo through db(). The VMQ_PCID
 * environment variable supplies the machine id the settings dialog uses. The tables cover killed
 * connections, and outages in which a held ticket is kept in a file and ended once the server
 * answers. They also cover the caption, text and icon of every box.
 */
#include "FeeTestSupport.h"
#include "PromptedBox.h"
#include "IniFile.h"
#include "RecordingPrompter.h"
#include "TestDb.h"
#include "UnitConfig.h"
#include "UnitMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <ostream>

using namespace feewindow;
using feetest::addTicket;
using feetest::intOf;

namespace {

class FeeWindowFormsTest : public vmtest::DbTest {
public:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        // Window 2 with subject mask 2, that is subject 2 only.
        m_dm = connect(QStringLiteral("dm"));
        cfg.Server = m_dm->settings().server;
        cfg.WindowNum = 2;
        cfg.subject = 2;
    }
    void TearDown() override
    {
        m_dm.reset();
        vmtest::DbTest::TearDown();
    }
    int status(int id) { return intOf(db(), QStringLiteral("select Status from fee_stuinfo where id=:i"), {{"i", id}}); }

    WindowConfig cfg;
    // Records each box the forms raise; texts() lists their messages and shown keeps caption and
    // icon too.
    vmtest::RecordingPrompter m_prompter;
    std::unique_ptr<vm::DbConnection> m_dm;
    // A fresh folder per test, removed with the fixture, for settings and held-ticket files.
    QTemporaryDir m_dir;
};

TEST_F(FeeWindowFormsTest, ButtonsFollowTheHeldPayer)
{
    feetest::setDivided(db(), true);
    // A subject-2 ticket in a divided hall, so window 2's caption lists only k2 and the call takes
    // this ticket.
    const int id = addTicket(db(), 4, 2, 0, 0, QStringLiteral("张三"), QStringLiteral("110101199001011234"));
    TFormMain form(*m_dm, cfg, m_prompter);
    form.show();
    EXPECT_EQ(form.LabelWindow->text(), QStringLiteral("当前窗口号：2( k2)"));
    EXPECT_FALSE(form.btnEnd->isEnabled());

    form.btnCall->click();
    EXPECT_EQ(form.LabelName->text(), QStringLiteral("张三: K2"));
    EXPECT_EQ(form.LabelIDNo->text(), QStringLiteral("110101199001011234"));
    EXPECT_TRUE(form.btnEnd->isEnabled());
    EXPECT_TRUE(form.btnCall->isEnabled());
    form.btnEnd->click();
    EXPECT_EQ(form.btnEnd->text(), QStringLiteral("结束办理"));
    EXPECT_EQ(status(id), 2);
    // The second serve press finishes the ticket at 4, empties the labels and disables the end
    // button until the next call.
    form.btnEnd->click();
    EXPECT_FALSE(form.btnEnd->isEnabled());
    EXPECT_EQ(form.btnEnd->text(), QStringLiteral("办理业务"));
    EXPECT_TRUE(form.LabelName->text().isEmpty());
    EXPECT_EQ(status(id), 4);

    // With nobody waiting, exactly one box is recorded, and the call button stays usable.
    form.btnCall->click();
    EXPECT_EQ(m_prompter.texts(), QStringList{QStringLiteral("无等待缴费的人员！")});
    EXPECT_EQ(m_prompter.shown[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(form.btnCall->isEnabled());
    EXPECT_FALSE(form.btnEnd->isEnabled());
}

TEST_F(FeeWindowFormsTest, ClosingTheWindowEndsTheCalledTicketAndEscapeDoesNot)
{
    const int id = addTicket(db(), 1);
    TFormMain form(*m_dm, cfg, m_prompter);
    form.show();
    form.btnCall->click();
    // Escape does not close the main window, so the called ticket stays at 1. Only the real close
    // ends it as not served, at 3.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(status(id), 1);
    form.close();
    EXPECT_EQ(status(id), 3);
}

TEST_F(FeeWindowFormsTest, SettingsDialogChecksHostThenNumberThenClaims)
{
    // The dialog reads this machine id when it is shown.
    qputenv("VMQ_PCID", "AAAA1111");
    WindowConfig fresh;
    const QString path = m_dir.path() + QStringLiteral("/VMFeeWindow.conf");
    TFormConfig dlg(*m_dm, fresh, path, m_prompter);
    dlg.show();
    EXPECT_EQ(fresh.pcId, QStringLiteral("AAAA1111")) << "computed when the dialog shows";
    // A new WindowConfig opens with all three subjects checked and window 0.
    EXPECT_TRUE(dlg.cbSub1->isChecked() && dlg.cbSub2->isChecked() && dlg.cbSub3->isChecked());
    EXPECT_EQ(dlg.edtWindowNum->text(), QStringLiteral("0"));

    // The first OK fails on the empty host, and the second on window 0, each with its own box and
    // in that order.
    dlg.ButtonOK->click();
    dlg.RzEditHost->setText(cfg.Server);
    dlg.edtWindowNum->clear();
    QTest::keyClicks(dlg.edtWindowNum, QStringLiteral("-3+"));
    EXPECT_EQ(dlg.edtWindowNum->text(), QStringLiteral("3")) << "sign keys are dropped";
    dlg.edtWindowNum->setText(QStringLiteral("0"));
    dlg.ButtonOK->click();
    EXPECT_EQ(m_prompter.texts(),
              (QStringList{QStringLiteral("请填写服务器地址！"), QStringLiteral("请填写缴费窗口号(必须大于0)！")}));
    EXPECT_FALSE(dlg.OKFlag);

    // Window 3 with subject 1 unchecked gives mask 2 + 4 = 6. The dialog claims window 3 for this
    // machine with one fee_windowinfo row.
    dlg.edtWindowNum->setText(QStringLiteral("3"));
    dlg.cbSub1->setChecked(false);
    dlg.ButtonOK->click();
    EXPECT_TRUE(dlg.OKFlag);
    EXPECT_EQ(fresh.WindowNum, 3);
    EXPECT_EQ(fresh.subject, 6);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fee_windowinfo where WindowNum=3 and PCMac='AAAA1111'")),
              1);
    qunsetenv("VMQ_PCID");
}

// The dialog that opens over a stored file (here: no window number) shows the
// subjects stored, so confirming it without touching them keeps them.
class FeeWindowDialogSubjectsTest : public FeeWindowFormsTest, public testing::WithParamInterface<int> {};

TEST_P(FeeWindowDialogSubjectsTest, ConfirmedUntouchedKeepsTheStoredSubjects)
{
    const int mask = GetParam();
    qputenv("VMQ_PCID", "AAAA1111");
    const QString path = m_dir.path() + QStringLiteral("/VMFeeWindow.conf");
    {
        vm::IniFile ini(path);
        ini.WriteString(QStringLiteral("default"), QStringLiteral("Server"), cfg.Server);
        ini.WriteInteger(QStringLiteral("default"), QStringLiteral("WindowNum"), 0);
        ini.WriteInteger(QStringLiteral("default"), QStringLiteral("subject"), mask);
    }
    WindowConfig stored;
    // The stored window 0 makes the start check refuse, as the start-up would before opening the
    // dialog.
    ASSERT_EQ(checkStart(*m_dm, path, stored).message, QStringLiteral("请指定正确的缴费窗口号！"));
    TFormConfig dlg(*m_dm, stored, path, m_prompter);
    dlg.show();
    // The boxes mirror the stored bits: mask 5 checks the first and third boxes.
    EXPECT_EQ(dlg.cbSub1->isChecked(), (mask & 1) != 0);
    EXPECT_EQ(dlg.cbSub2->isChecked(), (mask & 2) != 0);
    EXPECT_EQ(dlg.cbSub3->isChecked(), (mask & 4) != 0);

    dlg.edtWindowNum->setText(QStringLiteral("4"));
    dlg.ButtonOK->click();
    ASSERT_TRUE(dlg.OKFlag) << m_prompter.texts().join(QLatin1Char('|')).toStdString();
    // Confirming with window 4 keeps the mask unchanged, both in the WindowConfig and in the file
    // read back.
    EXPECT_EQ(stored.subject, mask);
    WindowConfig back;
    ASSERT_TRUE(readWindowConfig(path, back));
    EXPECT_EQ(back.subject, mask);
    EXPECT_EQ(back.WindowNum, 4);
    qunsetenv("VMQ_PCID");
}

// 0 and 7 cover no subjects and all subjects.
INSTANTIATE_TEST_SUITE_P(Masks, FeeWindowDialogSubjectsTest, testing::Values(5, 2, 0, 7));

// A dropped connection (a server restart, or here a connection killed from
// another session) is made again by whatever the operator does next: the
// call, the serve button and the close all work at once, and the ticket the
// window held does not stay called.
enum class After { Call, Serve, Close };
struct LostCase {
    const char *name;
    int serves;     // presses of the serve button before the connection drops
    After after;    // what the operator does next
    // Status the first ticket must reach after the operator's next action.
    int heldEndsAt;
};
void PrintTo(const LostCase &c, std::ostream *os) { *os << c.name; }
class FeeWindowLostConnectionTest : public FeeWindowFormsTest, public testing::WithParamInterface<LostCase> {
protected:
    void killWindowConnection()
    {
        // The form's connection id is read through m_dm and killed from the fixture's session. The
        // settings stay untouched, so the next statement can connect again.
        const int id = m_dm->scalar(QStringLiteral("select connection_id()")).toInt();
        db().exec(QStringLiteral("KILL %1").arg(id));
    }
};

TEST_P(FeeWindowLostConnectionTest, NextPressWorksOnAFreshConnection)
{
    const LostCase &c = GetParam();
    const int first = addTicket(db(), 1, 0, 0, 0, QStringLiteral("张三"));
    const int second = addTicket(db(), 2, 0, 0, 0, QStringLiteral("李四"));
    TFormMain form(*m_dm, cfg, m_prompter);
    form.show();
    form.btnCall->click();
    for (int i = 0; i < c.serves; ++i)
        form.btnEnd->click();
    // One serve press puts the ticket at 2; none leaves it at 1.
    ASSERT_EQ(status(first), c.serves ? 2 : 1);
    ASSERT_TRUE(m_prompter.shown.isEmpty());

    killWindowConnection();
    // Serving or closing must not call anyone, so the second ticket stays at 0. Serve moves a
    // called ticket to 2, and a served one to 4.
    if (c.after != After::Call) {
        if (c.after == After::Close)
            form.close();
        else
            form.btnEnd->click();
        EXPECT_TRUE(m_prompter.shown.isEmpty()) << m_prompter.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(status(first), c.heldEndsAt);
        EXPECT_EQ(status(second), 0);
        return;
    }

    // The call first ends the held ticket at 3 or 4, then takes the second. Serving the second
    // proves the new connection keeps working.
    form.btnCall->click();
    EXPECT_TRUE(m_prompter.shown.isEmpty()) << m_prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(status(first), c.heldEndsAt);
    EXPECT_EQ(status(second), 1);
    EXPECT_EQ(form.LabelName->text(), QStringLiteral("李四"));
    form.btnEnd->click();
    EXPECT_EQ(status(second), 2);
}

INSTANTIATE_TEST_SUITE_P(Table, FeeWindowLostConnectionTest,
                         testing::Values(LostCase{"CalledThenPress", 0, After::Call, 3},
                                         LostCase{"ServedThenPress", 1, After::Call, 4},
                                         LostCase{"CalledThenServe", 0, After::Serve, 2},
                                         LostCase{"ServedThenFinish", 1, After::Serve, 4},
                                         LostCase{"CalledThenClose", 0, After::Close, 3},
                                         LostCase{"ServedThenClose", 1, After::Close, 4}),
                         [](const testing::TestParamInfo<LostCase> &i) { return std::string(i.param.name); });

// A window closed, or its program killed, while the server is down cannot end
// the ticket it holds: it keeps the ticket in its own folder and ends it as its
// close would have once the server answers again, at its next start (or, when
// that start too meets the outage, at its close or before its next call), so
// that the payer is not called all day at a window that no longer holds him.
enum class Gone { Closed, Killed };
struct OutageCase {
    const char *name;
    int serves;          // presses of the serve button before the outage
    Gone gone;
    bool startsInOutage; // the window starts again while the server is still down,
                         // and is closed once it answers
    int endsAt;
};
void PrintTo(const OutageCase &c, std::ostream *os) { *os << c.name; }
class FeeWindowOutageTest : public FeeWindowFormsTest, public testing::WithParamInterface<OutageCase> {
protected:
    std::unique_ptr<TFormMain> window()
    {
        // keepHeldTicketIn is given before show, so the start can find and end a ticket left in
        // the file.
        auto form = std::make_unique<TFormMain>(*m_dm, cfg, m_prompter);
        form->flow().keepHeldTicketIn(m_held);
        form->show();
        return form;
    }
    void serverDown()
    {
        // Port 1 with a 2-second timeout makes every reconnect fail quickly. Killing the current
        // connection forces the form to reconnect, while db() still reaches the rows.
        m_dm->settings().port = 1;
        m_dm->settings().connectTimeoutSec = 2;
        const int id = m_dm->scalar(QStringLiteral("select connection_id()")).toInt();
        db().exec(QStringLiteral("KILL %1").arg(id));
    }
    // The next statement through m_dm connects to the real server again.
    void serverBack() { m_dm->settings().port = vmtest::testDbPort(); }

    // The 2 matches cfg.WindowNum.
    const QString m_held = heldTicketPath(m_dir.path(), 2);
};

TEST_P(FeeWindowOutageTest, HeldTicketIsEndedOnceTheServerAnswers)
{
    const OutageCase &c = GetParam();
    const int first = addTicket(db(), 1, 0, 0, 0, QStringLiteral("张三"));
    const int second = addTicket(db(), 2, 0, 0, 0, QStringLiteral("李四"));
    // 1 when the ticket was only called, 2 when it was served.
    const int heldAt = c.serves ? 2 : 1;
    {
        // The form is destroyed at the end of this scope with the server down. A closed window
        // reports one failed close; a killed one never runs its close.
        const auto form = window();
        form->btnCall->click();
        for (int i = 0; i < c.serves; ++i)
            form->btnEnd->click();
        ASSERT_EQ(status(first), heldAt);
        ASSERT_TRUE(m_prompter.shown.isEmpty());
        serverDown();
        if (c.gone == Gone::Closed) {
            form->close();
            EXPECT_EQ(m_prompter.shown.size(), 1) << "the close that failed is reported";
        }
    }
    m_dm->close();   // the program ended
    // The server never saw the end, so the row keeps its status and the ticket stays recorded in
    // the file.
    EXPECT_EQ(status(first), heldAt) << "the server did not answer";
    EXPECT_TRUE(QFile::exists(m_held));
    m_prompter.shown.clear();

    if (!c.startsInOutage) {
        // With the server back before the next start, showing the form ends the left ticket
        // without a box. It also removes the file and leaves the form holding nobody.
        serverBack();
        const auto form = window();
        EXPECT_TRUE(m_prompter.shown.isEmpty()) << m_prompter.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(status(first), c.endsAt);
        EXPECT_EQ(status(second), 0);
        EXPECT_FALSE(QFile::exists(m_held));
        EXPECT_TRUE(form->LabelName->text().isEmpty());
        EXPECT_FALSE(form->btnEnd->isEnabled());
        return;
    }

    const auto form = window();
    // A start during the outage reports one failure and keeps both the row and the file. Closing
    // after the server returns then ends the ticket.
    EXPECT_EQ(m_prompter.shown.size(), 1) << "the start that met the outage is reported";
    EXPECT_EQ(status(first), heldAt);
    EXPECT_TRUE(QFile::exists(m_held));
    m_prompter.shown.clear();
    serverBack();
    form->close();
    EXPECT_TRUE(m_prompter.shown.isEmpty()) << m_prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(status(first), c.endsAt);
    EXPECT_EQ(status(second), 0);
    EXPECT_FALSE(QFile::exists(m_held));
}

// A left ticket the start could not end is ended before the window's next
// call writes its own ticket in its place.
TEST_F(FeeWindowFormsTest, LeftTicketIsEndedBeforeTheNextCall)
{
    const QString held = heldTicketPath(m_dir.path(), 2);
    // The left ticket is at status 2 and window 2, as if it were being served here; next waits at
    // 0.
    const int left = addTicket(db(), 1, 0, 2, 2, QStringLiteral("张三"));
    const int next = addTicket(db(), 2, 0, 0, 0, QStringLiteral("李四"));
    TFormMain form(*m_dm, cfg, m_prompter);
    form.show();
    // The file appears only now, as if the start had not been able to end it.
    form.flow().keepHeldTicketIn(held);
    vm::IniFile ini(held);
    ASSERT_TRUE(ini.WriteInteger(QStringLiteral("held"), QStringLiteral("id"), left));
    // The call first finishes the left ticket at 4, then takes next and writes next's id into the
    // file in place of the old one.
    form.btnCall->click();
    EXPECT_TRUE(m_prompter.shown.isEmpty()) << m_prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(status(left), 4);
    EXPECT_EQ(status(next), 1);
    EXPECT_EQ(vm::IniFile(held).ReadInteger(QStringLiteral("held"), QStringLiteral("id"), 0), next);
    form.btnEnd->click();
    form.btnEnd->click();
    // Finishing next removes the file, since nothing is held any more.
    EXPECT_EQ(status(next), 4);
    EXPECT_FALSE(QFile::exists(held));
}

INSTANTIATE_TEST_SUITE_P(Table, FeeWindowOutageTest,
                         testing::Values(OutageCase{"CalledClosed", 0, Gone::Closed, false, 3},
                                         OutageCase{"ServedClosed", 1, Gone::Closed, false, 4},
                                         OutageCase{"CalledKilled", 0, Gone::Killed, false, 3},
                                         OutageCase{"ServedKilled", 1, Gone::Killed, false, 4},
                                         OutageCase{"CalledClosedStartedInOutage", 0, Gone::Closed, true, 3},
                                         OutageCase{"ServedKilledStartedInOutage", 1, Gone::Killed, true, 4}),
                         [](const testing::TestParamInfo<OutageCase> &i) { return std::string(i.param.name); });

// A ticket that moved on since the window left it (ended by hand, called
// again at another window) is not touched at the next start.
TEST_F(FeeWindowFormsTest, LeftTicketThatMovedOnIsLeftAlone)
{
    const QString held = heldTicketPath(m_dir.path(), 2);
    // One ticket was called again at window 5 and one was already ended at 4. Each is named in the
    // file in turn, and the start only removes the file.
    const int elsewhere = addTicket(db(), 1, 0, 1, 5);
    const int ended = addTicket(db(), 2, 0, 4, 2);
    for (const int id : {elsewhere, ended}) {
        vm::IniFile ini(held);
        ASSERT_TRUE(ini.WriteInteger(QStringLiteral("held"), QStringLiteral("id"), id));
        TFormMain form(*m_dm, cfg, m_prompter);
        form.flow().keepHeldTicketIn(held);
        form.show();
        EXPECT_FALSE(QFile::exists(held));
    }
    EXPECT_EQ(status(elsewhere), 1);
    EXPECT_EQ(status(ended), 4);
    EXPECT_TRUE(m_prompter.shown.isEmpty());
}

// ---- every message box of the window ----

class FeeWindowBoxTest;
struct FeeWindowBoxCase {
    const char *name;
    // Puts the fixture into one situation that raises a box.
    void (*act)(FeeWindowBoxTest &);
    // The single box expectOnlyBox must find, by caption, text and icon.
    vmtest::Box box;
};
void PrintTo(const FeeWindowBoxCase &c, std::ostream *os) { *os << c.name; }

class FeeWindowBoxTest : public FeeWindowFormsTest, public testing::WithParamInterface<FeeWindowBoxCase> {
public:
    using FeeWindowFormsTest::db;
    void SetUp() override
    {
        FeeWindowFormsTest::SetUp();
        // Every case runs with the same machine id, for the dialogs that claim a window.
        qputenv("VMQ_PCID", "AAAA1111");
    }
    void TearDown() override
    {
        qunsetenv("VMQ_PCID");
        FeeWindowFormsTest::TearDown();
    }
    // Start-up over a stored file; the settings dialog that follows is
    // confirmed with usable values.
    void start(const QString &file)
    {
        // LoadConfig is given the Bin folder, and the file is written into the sibling Conf
        // folder. Each comma-separated item must have the form key=value, stored under the default
        // section.
        QDir(m_dir.path()).mkpath(QStringLiteral("Bin"));
        QDir(m_dir.path()).mkpath(QStringLiteral("Conf"));
        vm::IniFile ini(m_dir.filePath(QStringLiteral("Conf/VMFeeWindow.conf")));
        for (const QString &line : file.split(QLatin1Char(','))) {
            const QStringList kv = line.split(QLatin1Char('='));
            ini.WriteString(QStringLiteral("default"), kv[0], kv[1]);
        }
        // The zero-delay timer fires once LoadConfig's modal dialog runs the event loop. It fills
        // in the host and window 2 and confirms, so LoadConfig returns true.
        QTimer::singleShot(0, [this] {
            auto *dlg = qobject_cast<TFormConfig *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->RzEditHost->setText(cfg.Server);
            dlg->edtWindowNum->setText(QStringLiteral("2"));
            dlg->ButtonOK->click();
        });
        WindowConfig started;
        EXPECT_TRUE(LoadConfig(*m_dm, started, m_dir.filePath(QStringLiteral("Bin")), m_prompter));
    }
    // The main window, shown, with one waiting ticket when `ticket`.
    std::unique_ptr<TFormMain> window(bool ticket)
    {
        // The waiting ticket's id is kept in m_ticket.
        if (ticket)
            m_ticket = addTicket(db(), 1);
        auto form = std::make_unique<TFormMain>(*m_dm, cfg, m_prompter);
        form->show();
        return form;
    }
    // The server refuses to give a ticket `status`.
    void refuse(int status)
    {
        // Nulling SortSequence on an update to that status makes the server reject it, so only
        // that one transition fails.
        db().exec(QStringLiteral("create trigger refuse before update on fee_stuinfo for each row "
                                 "set NEW.SortSequence = if(NEW.Status=%1, NULL, NEW.SortSequence)")
                      .arg(status));
    }
    void settings(const QString &host, const QString &windowNum)
    {
        WindowConfig fresh;
        // A fresh config saved into the temporary folder. The host and window number are typed
        // before OK.
        TFormConfig dlg(*m_dm, fresh, m_dir.filePath(QStringLiteral("VMFeeWindow.conf")), m_prompter);
        dlg.show();
        dlg.RzEditHost->setText(host);
        dlg.edtWindowNum->setText(windowNum);
        dlg.ButtonOK->click();
    }

    int m_ticket = 0;
};

TEST_P(FeeWindowBoxTest, CaptionIconAndButtons)
{
    // The action runs first, so only the boxes it raised are checked.
    GetParam().act(*this);
    vmtest::expectOnlyBox(m_prompter, GetParam().box);
}

using Icon = vm::MessagePrompter::Icon;
INSTANTIATE_TEST_SUITE_P(Table, FeeWindowBoxTest, testing::Values(
    FeeWindowBoxCase{"StartWithoutServer", [](FeeWindowBoxTest &t) { t.start(QStringLiteral("WindowNum=2")); },
                     {"提示", "请填写服务器地址！", Icon::Warning}},
    FeeWindowBoxCase{"StartWithoutWindow", [](FeeWindowBoxTest &t) { t.start(QStringLiteral("Server=x,WindowNum=0")); },
                     {"提示", "请指定正确的缴费窗口号！", Icon::Warning}},
    FeeWindowBoxCase{"NobodyWaits", [](FeeWindowBoxTest &t) { t.window(false)->btnCall->click(); },
                     {"提示", "无等待缴费的人员！", Icon::Warning}},
    FeeWindowBoxCase{"CallFailed",
                     [](FeeWindowBoxTest &t) {
                         // Refusing status 1 makes the call itself fail, giving the retry message.
                         t.refuse(1);
                         t.window(true)->btnCall->click();
                     },
                     {"提示", "叫号失败，请重试！", Icon::Warning}},
    // Errors the window leaves to the application's own report.
    FeeWindowBoxCase{"ServeRefused",
                     [](FeeWindowBoxTest &t) {
                         // Refusing status 2 makes the serve press fail. That error reaches the
                         // application's own report: critical icon, application caption and no set
                         // text.
                         const auto form = t.window(true);
                         form->btnCall->click();
                         t.refuse(2);
                         form->btnEnd->click();
                     },
                     {"VMFeeWindow", nullptr, Icon::Critical}},
    FeeWindowBoxCase{"NoHost", [](FeeWindowBoxTest &t) { t.settings(QString(), QStringLiteral("2")); },
                     {"提示", "请填写服务器地址！", Icon::Warning}},
    FeeWindowBoxCase{"NoWindow", [](FeeWindowBoxTest &t) { t.settings(t.cfg.Server, QStringLiteral("0")); },
                     {"提示", "请填写缴费窗口号(必须大于0)！", Icon::Warning}},
    FeeWindowBoxCase{"WindowTaken",
                     [](FeeWindowBoxTest &t) {
                         // Another machine's claim on window 2 for today makes the dialog refuse
                         // the number.
                         t.db().exec(QStringLiteral("insert into fee_windowinfo set FeeDate=CURRENT_DATE, WindowNum=2,"
                                                    " PCMac='BBBB2222'"));
                         t.settings(t.cfg.Server, QStringLiteral("2"));
                     },
                     {"提示", "指定的窗口号已被占用！", Icon::Warning}},
    FeeWindowBoxCase{"NoServer",
                     [](FeeWindowBoxTest &t) {
                         // Port 1 makes the dialog's connection fail; that box carries no icon.
                         t.m_dm->settings().port = 1;
                         t.settings(t.cfg.Server, QStringLiteral("2"));
                     },
                     {"提示", "服务器连接失败，请确认服务器地址是否正确！", Icon::None}}),
    [](const testing::TestParamInfo<FeeWindowBoxCase> &i) { return std::string(i.param.name); });

} // namespace
