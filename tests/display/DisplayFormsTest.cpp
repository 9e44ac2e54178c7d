// The call board's settings dialog, message boxes and narrow-board texts,
// through the real forms against the test database.
#include "BoardFixture.h"
#include "UnitConfig.h"
#include "UnitFullDisplay.h"
#include "UnitMain.h"

#include "BoardStyle.h"
#include "RecordingPrompter.h"
#include "TestSite.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <ostream>

using namespace display;

namespace {

class DisplayFormsTest : public displaytest::BoardTest {
protected:
    QString confPath() const { return displayConfigPath(m_site.binDir()); }
    QByteArray confBytes() const
    {
        QFile f(confPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    vmtest::TestSite m_site;
    vmtest::RecordingPrompter m_prompter;
};

// A board set up for another port, opened into the dialog because no subject
// is ticked: the dialog connects on that port and keeps it, and the file is
// written only once the connection went through.
TEST_F(DisplayFormsTest, SettingsDialogKeepsTheConfiguredPort)
{
    auto dm = connect(QStringLiteral("MyConnection"));
    for (const int port : {1, vmtest::testDbPort()}) {
        m_site.writeConf(QStringLiteral("VMDisplay.conf"),
                         QStringLiteral("[default]\r\nServer=127.0.0.1\r\nPort=%1\r\nTestA=0\r\n").arg(port));
        const QByteArray before = confBytes();
        DisplayConfig read;
        ASSERT_EQ(readDisplayConfig(confPath(), QSize(1024, 768), read), ConfigReadResult::Incomplete);
        TFormConfig dlg(read, *dm, confPath(), m_prompter);
        dlg.setHost(read.Server);
        dlg.show();
        dlg.cbSub2->click();
        dlg.BtnLogIn->click();
        if (port == 1) {
            EXPECT_EQ(m_prompter.texts(), QStringList{kDbAccessFailed});
            EXPECT_FALSE(dlg.OKFlag);
            EXPECT_EQ(confBytes(), before) << "nothing written before the connection";
            continue;
        }
        EXPECT_TRUE(dlg.OKFlag);
        EXPECT_TRUE(dm->isOpen());
        EXPECT_EQ(dm->settings().port, port);
        DisplayConfig back;
        EXPECT_EQ(readDisplayConfig(confPath(), QSize(1024, 768), back), ConfigReadResult::Ready);
        EXPECT_EQ(back.Port, port);
        EXPECT_EQ(back.TestB, QStringLiteral("1"));
    }
}

// Every message box of the board: caption "提示", its icon, and one OK button
// or a Yes/No question with Yes as the default.
struct BoxCase {
    const char *name;
    void (*provoke)(DisplayFormsTest &, vm::DbConnection &, DisplayConfig &, vmtest::RecordingPrompter &);
    const char *text;
    vm::MessagePrompter::Icon icon;
};
void PrintTo(const BoxCase &c, std::ostream *os) { *os << c.name; }
class DisplayMessageBoxTest : public DisplayFormsTest, public testing::WithParamInterface<BoxCase> {
public:
    // The dialog as LoadConfig opens it, host filled, with `fill` applied before "确定".
    static void dialog(vm::DbConnection &dm, DisplayConfig &cfg, vmtest::RecordingPrompter &p,
                       void (*fill)(TFormConfig &))
    {
        vmtest::TestSite site;
        TFormConfig dlg(cfg, dm, displayConfigPath(site.binDir()), p);
        dlg.setHost(cfg.Server);
        dlg.show();
        fill(dlg);
        dlg.BtnLogIn->click();
    }
    static void customSize(TFormConfig &d, const char *width)
    {
        d.cbSub1->click();
        d.cbDefineWindow->click();
        d.EditWidth->setText(QString::fromLatin1(width));
    }
};

TEST_P(DisplayMessageBoxTest, CaptionIconAndButtons)
{
    auto dm = connect(QStringLiteral("MyConnection"));
    GetParam().provoke(*this, *dm, cfg, m_prompter);
    const QString text = QString::fromUtf8(GetParam().text);
    if (GetParam().icon == vm::MessagePrompter::Icon::Question) {
        ASSERT_EQ(m_prompter.questions.size(), 1);
        EXPECT_TRUE(m_prompter.shown.isEmpty());
        EXPECT_EQ(m_prompter.questions[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(m_prompter.questions[0].text, text);
        EXPECT_EQ(m_prompter.questions[0].icon, GetParam().icon);
        EXPECT_EQ(m_prompter.questions[0].def, vm::MessagePrompter::Default::Yes);
        return;
    }
    ASSERT_EQ(m_prompter.shown.size(), 1);
    EXPECT_TRUE(m_prompter.questions.isEmpty());
    EXPECT_EQ(m_prompter.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(m_prompter.shown[0].text, text);
    EXPECT_EQ(m_prompter.shown[0].icon, GetParam().icon);
}

using Icon = vm::MessagePrompter::Icon;
using T = DisplayMessageBoxTest;
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayMessageBoxTest,
    testing::Values(
        BoxCase{"NoServer",
                [](DisplayFormsTest &, vm::DbConnection &dm, DisplayConfig &cfg, vmtest::RecordingPrompter &p) {
                    T::dialog(dm, cfg, p, [](TFormConfig &d) { d.RzEditHost->clear(); });
                },
                "请填写服务器地址！", Icon::Warning},
        BoxCase{"NoSubject",
                [](DisplayFormsTest &, vm::DbConnection &dm, DisplayConfig &cfg, vmtest::RecordingPrompter &p) {
                    T::dialog(dm, cfg, p, [](TFormConfig &) {});
                },
                "请选择考试科目！", Icon::Warning},
        BoxCase{"NoWidth",
                [](DisplayFormsTest &, vm::DbConnection &dm, DisplayConfig &cfg, vmtest::RecordingPrompter &p) {
                    T::dialog(dm, cfg, p, [](TFormConfig &d) { T::customSize(d, ""); });
                },
                "请填写屏幕宽度", Icon::Warning},
        BoxCase{"NoHeight",
                [](DisplayFormsTest &, vm::DbConnection &dm, DisplayConfig &cfg, vmtest::RecordingPrompter &p) {
                    T::dialog(dm, cfg, p, [](TFormConfig &d) { T::customSize(d, "320"); });
                },
                "请填写屏幕高度", Icon::Warning},
        BoxCase{"DialogCannotConnect",
                [](DisplayFormsTest &, vm::DbConnection &dm, DisplayConfig &cfg, vmtest::RecordingPrompter &p) {
                    cfg.Port = 1;
                    T::dialog(dm, cfg, p, [](TFormConfig &d) { d.cbSub1->click(); });
                },
                "数据库访问失败，请检查网络或数据库服务是否正常运行！", Icon::Warning},
        BoxCase{"StartCannotConnect",
                [](DisplayFormsTest &t, vm::DbConnection &dm, DisplayConfig &cfg, vmtest::RecordingPrompter &p) {
                    vmtest::TestSite site;
                    site.writeConf(QStringLiteral("VMDisplay.conf"),
                                   QStringLiteral("[default]\r\nServer=127.0.0.1\r\nPort=1\r\nTestA=1\r\n"));
                    EXPECT_FALSE(LoadConfig(cfg, dm, site.binDir(), p));
                    (void)t;
                },
                "数据库访问失败，请检查网络或数据库服务是否正常运行！", Icon::Warning},
        BoxCase{"EscOnTheBoard",
                [](DisplayFormsTest &, vm::DbConnection &dm, DisplayConfig &cfg, vmtest::RecordingPrompter &p) {
                    TFormMain form(cfg, dm, p);
                    form.show();
                    QTest::keyClick(&form, Qt::Key_Escape);
                    EXPECT_TRUE(form.isVisible()) << "No keeps the board running";
                },
                "确定要退出吗?", Icon::Question},
        BoxCase{"EscOnTheNotice",
                [](DisplayFormsTest &, vm::DbConnection &, DisplayConfig &cfg, vmtest::RecordingPrompter &p) {
                    TFormFullDisplay notice(cfg, cfg.SubjectList(), p);
                    notice.show();
                    QTest::keyClick(&notice, Qt::Key_Escape);
                },
                "确定要退出吗?", Icon::Question}),
    [](const testing::TestParamInfo<BoxCase> &i) { return std::string(i.param.name); });

// Boards narrower than 480 pixels take the configured size for the subjects
// label, the clock and the bottom line, unless it is too small to read: S 0
// keeps the form's own 24-pixel font.
struct NarrowCase {
    const char *name;
    int W, S;
    int points;   // 0: the form's own font
};
void PrintTo(const NarrowCase &c, std::ostream *os) { *os << c.name; }
class NarrowBoardTest : public DisplayFormsTest, public testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowBoardTest, TextSizes)
{
    auto dm = connect(QStringLiteral("MyConnection"));
    cfg.W = GetParam().W;
    cfg.H = 240;
    cfg.S = GetParam().S;
    TFormMain form(cfg, *dm, m_prompter);
    form.show();
    const QFont own = vm::boardSongFont(24, true);
    for (QWidget *w : {static_cast<QWidget *>(form.LabelTestSub), static_cast<QWidget *>(form.PanelTop),
                       static_cast<QWidget *>(form.LabelGoOn)}) {
        if (GetParam().points == 0) {
            EXPECT_EQ(w->font().pixelSize(), own.pixelSize()) << w->metaObject()->className();
        } else {
            EXPECT_EQ(w->font().pointSize(), GetParam().points);
        }
    }
    EXPECT_GE(form.LabelTestSub->height(), 10) << "a readable subjects label";
}

INSTANTIATE_TEST_SUITE_P(Table, NarrowBoardTest,
                         testing::Values(NarrowCase{"NarrowDerived", 320, 0, 0}, NarrowCase{"NarrowTiny", 320, 3, 0},
                                         NarrowCase{"NarrowGiven", 320, 12, 12}, NarrowCase{"WideGiven", 800, 12, 0}),
                         [](const testing::TestParamInfo<NarrowCase> &i) { return std::string(i.param.name); });

} // namespace
