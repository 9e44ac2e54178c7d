/*
 * Checks, one table row per case, that a desk screen raises the right message box: caption, text
 * and icon, and for Yes/No questions the default button too. Each row's raise function builds a
 * real form on the fixture's context, fills in or stores what the case needs, and clicks the
 * control that asks. The fixture's recording prompter keeps every box and gives back a preset
 * answer, so a No stops the flow at the question. The test then checks the last entry of the
 * prompter's questions list for questions, or of its shown list otherwise.
 */
#include "DeskFormFixture.h"
#include "DeskGrid.h"
#include "DeskTestSupport.h"
#include "UnitBaseSet.h"
#include "UnitDispatch.h"
#include "UnitEmpReg.h"
#include "UnitFullAdd.h"
#include "UnitFullDisplay.h"
#include "UnitKSCCSet.h"
#include "UnitLogin.h"
#include "UnitMain.h"
#include "UnitQueueNew.h"
#include "UnitRecharge.h"
#include "UnitRechargeMgr.h"
#include "UnitSearchInfo.h"
#include "UnitUserMgr.h"
#include "UserFlow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

// The message boxes of the desk's screens: caption, text, icon and, for the
// Yes/No questions, the default button, each raised through its form.
namespace {
using desktest::DeskFormTest;
using Icon = desk::Prompter::Icon;
using Default = desk::Prompter::Default;

// Declared ahead so that BoxCase can hold a function that takes the fixture.
class BoxTest;

// One table row: label names the generated test, raise drives the form, and question picks which
// recorded list is checked; def is compared only for questions and defaults to Yes.
struct BoxCase {
    const char *label;
    std::function<void(BoxTest &)> raise;
    QString caption, text;
    Icon icon;
    bool question = false;
    Default def = Default::Yes;
};

// Exposes the fixture's context, connection and prompter to the free helpers and the lambdas in
// the table.
class BoxTest : public DeskFormTest, public testing::WithParamInterface<BoxCase> {
public:
    desk::DeskContext &ctx() { return *m_ctx; }
    vm::DbConnection &conn() { return db(); }
    desktest::RecordingPrompter &prompter() { return m_prompter; }
};

TEST_P(BoxTest, CaptionIconAndButtons)
{
    const BoxCase &c = GetParam();
    c.raise(*this);
    const auto &boxes = c.question ? m_prompter.questions : m_prompter.shown;
    // Stops the test before last() is called on an empty list.
    ASSERT_FALSE(boxes.isEmpty());
    // Only the last box counts, because a case may raise earlier boxes on the way; for example,
    // the replace question comes only on the second export.
    const desktest::RecordingPrompter::Shown &b = boxes.last();
    EXPECT_EQ(b.caption, c.caption);
    EXPECT_EQ(b.text, c.text);
    EXPECT_EQ(b.icon, c.icon);
    if (c.question)
        EXPECT_EQ(b.def, c.def);
}

// Both closes ask the exit question: the first is answered No and the second Yes. The second close
// lets the window close, and its question is the one checked.
void exitQuestion(BoxTest &t)
{
    desk::TFormMain main(t.ctx());
    // Stubbed so that showing the main window goes on without the login dialog.
    main.runLogin = [] { return true; };
    main.show();
    t.prompter().answer = false;
    main.close();
    t.prompter().answer = true;
    main.close();
}

// The LoginNoServer row passes a single space as the address and expects the empty-address
// warning, so the form must treat blank text as empty.
void loginWithPassword(BoxTest &t, const QString &ip, const QString &password)
{
    desk::TFormLogin dlg(t.ctx());
    dlg.show();
    dlg.EditIP->setText(ip);
    dlg.EditPass->setText(password);
    dlg.Button1->click();
}

// Saves user op1 and then deletes it. Answered No, the last box is the delete question; answered
// Yes, it is the success notice.
void retireUser(BoxTest &t, bool yes)
{
    desk::UserFlow(t.conn()).save({}, QStringLiteral("op1"), QStringLiteral("王五"), QStringLiteral("pw"));
    desk::TFormUserMgr form(t.ctx());
    form.show();
    t.prompter().answer = yes;
    form.ButtonDel->click();
}

void callWith(BoxTest &t, const QString &number)
{
    // Adds the signed-in row the dispatch screen needs before it opens.
    desktest::addSignedIn(t.conn(), 1, 1);
    desk::TFormDispatch form(t.ctx());
    form.show();
    t.prompter().answer = false;
    form.edtStuNo->setText(number);
    // Calls the handler directly instead of clicking a button. A count of "0" gives the
    // missing-count warning, and "1" reaches the question, which is answered No.
    form.ButtonCallClick();
}

void deleteSearchRow(BoxTest &t)
{
    desktest::addSignedIn(t.conn(), 1, 1);
    desk::TFormSearchInfo form(t.ctx());
    form.show();
    // Loads the signed-in row into the grid so that the delete has a row to act on.
    form.btnRefresh->click();
    form.btnDel->click();
}

// With times 0 the grid is never refreshed, so the single export finds nothing to write. With
// times 2, the first export writes the file into the temporary folder and the second finds it
// there and asks to replace it, answered No.
void exportBalances(BoxTest &t, int times)
{
    t.conn().exec(QStringLiteral("insert into employee set `Name`='甲', IDCardNum='1', ICCardNum='9'"));
    QTemporaryDir dir;
    // Captures the temporary folder by reference, so every chosen path lands inside it.
    t.ctx().chooseSaveFile = [&](QWidget *, const QString &name) { return dir.filePath(name); };
    // Opening the exported file does nothing here.
    t.ctx().openFile = [](const QString &) {};
    desk::TFormRechargeMgr form(t.ctx());
    form.show();
    if (times > 0)
        form.btnRefresh->click();
    t.prompter().answer = false;
    // Clicks at least once, so the empty case still tries an export.
    for (int i = 0; i < std::max(times, 1); ++i)
        form.btnExport->click();
    // Cleared before the temporary folder is destroyed, so the context keeps no callback that
    // points at it.
    t.ctx().chooseSaveFile = {};
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoxTest,
    testing::Values(
        BoxCase{"Exit", exitQuestion, QStringLiteral("退出"), QStringLiteral("你确定退出程序吗？"), Icon::Warning, true},
        BoxCase{"LoginNoServer", [](BoxTest &t) { loginWithPassword(t, QStringLiteral(" "), QStringLiteral("x")); },
                QStringLiteral("提示"), QStringLiteral("服务器地址不能为空，请重新输入！"), Icon::Warning},
        BoxCase{"LoginWrong", [](BoxTest &t) { loginWithPassword(t, QStringLiteral("127.0.0.1"), QStringLiteral("x")); },
                QStringLiteral("错误"), QStringLiteral("用户名或密码错误，请重新输入！"), Icon::Warning},
        BoxCase{"UserRetire", [](BoxTest &t) { retireUser(t, false); }, QStringLiteral("用户管理"),
                QStringLiteral("是否删除用户 op1？"), Icon::Warning, true},
        BoxCase{"UserRetired", [](BoxTest &t) { retireUser(t, true); }, QStringLiteral("用户管理"),
                QStringLiteral("删除成功！"), Icon::None},
        BoxCase{"SettingsSaved",
                [](BoxTest &t) {
                    desk::TFormBaseSet form(t.ctx());
                    form.show();
                    // Saving the settings as they load is expected to succeed.
                    form.ButtonSave->click();
                },
                QStringLiteral("提示"), QStringLiteral("保存成功！"), Icon::None},
        BoxCase{"SlotNameMissing",
                [](BoxTest &t) {
                    desk::TFormKSCCSet form(t.ctx());
                    form.show();
                    // Adding a session with the name left empty.
                    form.btnAdd->click();
                },
                QStringLiteral("提示"), QStringLiteral("场次名称不能为空！"), Icon::Warning},
        BoxCase{"CallNoNumber", [](BoxTest &t) { callWith(t, QStringLiteral("0")); }, QStringLiteral("提示"),
                QStringLiteral("请填写呼叫人数！"), Icon::Warning},
        BoxCase{"CallAsk", [](BoxTest &t) { callWith(t, QStringLiteral("1")); }, QStringLiteral("提示"),
                QStringLiteral("是否进行学员呼叫？"), Icon::Question, true},
        BoxCase{"FullNoSubject",
                [](BoxTest &t) {
                    desk::TFormFullAdd dlg(t.ctx());
                    dlg.show();
                    // Saving with no subject chosen.
                    dlg.btnSave->click();
                },
                QStringLiteral("提示"), QStringLiteral("请选择显示科目！"), Icon::Warning},
        BoxCase{"FullDelete",
                [](BoxTest &t) {
                    // Dated today so the screen lists the row and has one selected for the delete
                    // question.
                    t.conn().exec(QStringLiteral("insert into fulldisplay_rec set TestSub=1, TestSubStr='1', "
                                                 "TestSubStrEX='理论考试', DisplayContent='x', TestDate=CURRENT_DATE"));
                    desk::TFormFullDisplay form(t.ctx());
                    form.show();
                    t.prompter().answer = false;
                    form.btnDel->click();
                },
                QStringLiteral("提示"), QStringLiteral("是否删除当前选中的显示信息？"), Icon::Question, true},
        BoxCase{"QueueNewNoName",
                [](BoxTest &t) {
                    desk::TFormQueueNew form(t.ctx());
                    form.show();
                    form.ButtonOK->click();
                },
                QStringLiteral("提示"), QStringLiteral("请输入考生姓名！"), Icon::Warning},
        // A typed character the database's GBK lacks is refused before the server sees it.
        BoxCase{"QueueNewOutsideGbk",
                [](BoxTest &t) {
                    desk::TFormQueueNew form(t.ctx());
                    form.show();
                    form.EditName->setText(QStringLiteral("甲") + QChar(0x20AC));
                    // A valid ID is filled in, so that the name's U+20AC is what the form refuses.
                    form.EditIDNum->setText(QStringLiteral("110101199001011234"));
                    form.ButtonOK->click();
                },
                QStringLiteral("提示"), QStringLiteral("输入的内容含有无法保存的字符！"), Icon::Warning},
        BoxCase{"SearchOutsideGbk",
                [](BoxTest &t) {
                    desk::TFormSearchInfo form(t.ctx());
                    form.show();
                    // U+E000 is a private-use character that the search condition may not carry.
                    form.EditCondition->setText(QStringLiteral("甲") + QChar(0xE000));
                    form.btnRefresh->click();
                },
                QStringLiteral("提示"), QStringLiteral("输入的内容含有无法保存的字符！"), Icon::Warning},
        BoxCase{"EmployeeOutsideGbk",
                [](BoxTest &t) {
                    desk::TFormEmpReg dlg(t.ctx());
                    dlg.show();
                    dlg.edtName->setText(QStringLiteral("甲") + QChar(0x20AC));
                    // A valid ID is filled in, so that the name's character is what triggers the
                    // refusal.
                    dlg.edtIDCardNum->setText(QStringLiteral("11010519491231002X"));
                    dlg.btnSave->click();
                },
                QStringLiteral("提示"), QStringLiteral("输入的内容含有无法保存的字符！"), Icon::Warning},
        BoxCase{"SearchDeleted", deleteSearchRow, QStringLiteral("提示"), QStringLiteral("操作成功！"), Icon::Information},
        BoxCase{"RechargeZero",
                [](BoxTest &t) {
                    // An empty balance row is passed, and saving with no amount entered must be
                    // refused.
                    desk::TFormRecharge dlg(t.ctx(), {});
                    dlg.show();
                    dlg.btnSave->click();
                },
                QStringLiteral("提示"), QStringLiteral("充值金额必须大于0！"), Icon::Warning},
        BoxCase{"ExportEmpty", [](BoxTest &t) { exportBalances(t, 0); }, QStringLiteral("提示"),
                QStringLiteral("没有可导出的数据！"), Icon::Information},
        BoxCase{"ExportReplace", [](BoxTest &t) { exportBalances(t, 2); }, QStringLiteral("提示"),
                QStringLiteral("\"员工余额列表.xls\" 文件已存在，\r\n是否替换现在文件？"), Icon::Question, true, Default::No}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
