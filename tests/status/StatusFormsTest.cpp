#include "UnitConfig.h"
#include "UnitMain.h"

#include "RecordingPrompter.h"
#include "TestDb.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

class StatusFormsTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        m_dm = connect(QStringLiteral("dm"));
        cfg.Server = m_dm->settings().server;
        cfg.W = 800;
        cfg.H = 700;
    }
    void TearDown() override
    {
        m_dm.reset();
        vmtest::DbTest::TearDown();
    }
    status::StatusConfig cfg;
    vmtest::RecordingPrompter m_prompter;
    std::unique_ptr<vm::DbConnection> m_dm;
    QTemporaryDir m_dir;
};

TEST_F(StatusFormsTest, BoardShowsSiteClockAndTable)
{
    status::TFormMain form(cfg, *m_dm, m_prompter);
    form.show();
    EXPECT_EQ(form.LabelGround->text(), QStringLiteral("驾驶人考试中心排号情况"));
    EXPECT_TRUE(form.clockValid());
    EXPECT_TRUE(form.TimerTime->isActive());
    EXPECT_EQ(form.geometry().size(), QSize(804, 700));
    form.TimerPaintTimer();
    EXPECT_FALSE(form.tableImage().isNull());
    EXPECT_EQ(form.LabelBottom->y(), 625);
    EXPECT_TRUE(form.LabelBottom->text().isEmpty());
    EXPECT_TRUE(form.TimerPaint->isActive());

    m_dm->settings().port = 1;
    form.TimerPaintTimer();
    EXPECT_EQ(form.LabelBottom->text(), QStringLiteral("网络故障"));
}

TEST_F(StatusFormsTest, EscAsksBeforeEnding)
{
    status::TFormMain form(cfg, *m_dm, m_prompter);
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(m_prompter.asked, QStringList{QStringLiteral("提示|确定要退出吗?")});
    EXPECT_TRUE(form.isVisible()) << "No keeps the board running";
}

TEST_F(StatusFormsTest, SettingsDialogCustomSizeFields)
{
    status::StatusConfig fresh;
    status::TFormConfig dlg(fresh, *m_dm, m_dir.path() + QStringLiteral("/VMStatus.conf"), m_prompter);
    dlg.show();
    EXPECT_FALSE(dlg.EditWidth->isEnabled());
    dlg.cbDefineWindow->click();
    EXPECT_TRUE(dlg.EditWidth->isEnabled());
    dlg.RzEditHost->setText(QStringLiteral("db1"));
    dlg.BtnLogIn->click();
    EXPECT_EQ(m_prompter.texts(), QStringList{QStringLiteral("请填写屏幕宽度")});
    dlg.EditWidth->setText(QStringLiteral("640"));
    dlg.EditHeight->setText(QStringLiteral("480"));
    dlg.cbDefineWindow->click();
    EXPECT_FALSE(dlg.EditHeight->isEnabled());
    EXPECT_TRUE(dlg.EditWidth->text().isEmpty()) << "unticking empties the fields";
    dlg.BtnLogIn->click();
    EXPECT_TRUE(dlg.OKFlag);
    EXPECT_EQ(fresh.S, 0);
}

} // namespace
