#include "FeeTestSupport.h"
#include "RecordingPrompter.h"
#include "UnitConfig.h"
#include "UnitMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace feewindow;
using feetest::addTicket;
using feetest::intOf;

namespace {

class FeeWindowFormsTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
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
    vmtest::RecordingPrompter m_prompter;
    std::unique_ptr<vm::DbConnection> m_dm;
    QTemporaryDir m_dir;
};

TEST_F(FeeWindowFormsTest, ButtonsFollowTheHeldPayer)
{
    feetest::setDivided(db(), true);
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
    form.btnEnd->click();
    EXPECT_FALSE(form.btnEnd->isEnabled());
    EXPECT_EQ(form.btnEnd->text(), QStringLiteral("办理业务"));
    EXPECT_TRUE(form.LabelName->text().isEmpty());
    EXPECT_EQ(status(id), 4);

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
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(status(id), 1);
    form.close();
    EXPECT_EQ(status(id), 3);
}

TEST_F(FeeWindowFormsTest, SettingsDialogChecksHostThenNumberThenClaims)
{
    qputenv("VMQ_PCID", "AAAA1111");
    WindowConfig fresh;
    const QString path = m_dir.path() + QStringLiteral("/VMFeeWindow.conf");
    TFormConfig dlg(*m_dm, fresh, path, m_prompter);
    dlg.show();
    EXPECT_EQ(fresh.pcId, QStringLiteral("AAAA1111")) << "computed when the dialog shows";
    EXPECT_TRUE(dlg.cbSub1->isChecked() && dlg.cbSub2->isChecked() && dlg.cbSub3->isChecked());
    EXPECT_EQ(dlg.edtWindowNum->text(), QStringLiteral("0"));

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

} // namespace
