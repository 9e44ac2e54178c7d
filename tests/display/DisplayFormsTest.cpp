// The call board's settings dialog, message boxes and narrow-board texts,
// through the real forms against the test database.
#include "BoardFixture.h"
#include "UnitConfig.h"
#include "UnitFullDisplay.h"
#include "UnitMain.h"

#include "BoardGrid.h"
#include "BoardRows.h"
#include "BoardStyle.h"
#include "CallTableDrawer.h"
#include "BoardSize.h"
#include "ScreenSize.h"
#include "RecordingPrompter.h"
#include "TestSite.h"
#include "TitleLine.h"
#include "UnitDM.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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

// A first start without the board's own file at a site whose server is not on
// the default port: the settings dialog (which has no port field) connects on
// the port of the site's shared file, and the board's file keeps it.
TEST_F(DisplayFormsTest, FirstStartTakesThePortOfTheSharedFile)
{
    ASSERT_NE(vmtest::testDbPort(), vm::kDefaultDbPort);
    vm::TDM dm(m_site.binDir());
    ASSERT_EQ(dm.settings().port, vmtest::testDbPort());
    bool dialogClosed = false;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TFormConfig *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->RzEditHost->setText(QStringLiteral("127.0.0.1"));
        dlg->cbSub2->click();
        dlg->BtnLogIn->click();
        dialogClosed = !dlg->isVisible();
        if (!dialogClosed) {
            // Cancel would end the test process: let the dialog go as confirmed.
            dlg->OKFlag = true;
            dlg->close();
        }
    });
    DisplayConfig read;
    EXPECT_TRUE(LoadConfig(read, dm, m_site.binDir(), m_prompter));
    EXPECT_TRUE(dialogClosed) << m_prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(dm.isOpen());
    EXPECT_EQ(read.Port, vmtest::testDbPort());
    DisplayConfig back;
    EXPECT_EQ(readDisplayConfig(confPath(), QSize(1024, 768), back), ConfigReadResult::Ready);
    EXPECT_EQ(back.Port, vmtest::testDbPort());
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

// The title line (version, subjects, clock) at the narrowest sizes the
// settings dialog accepts: no two texts overlap and none leaves the panel,
// whatever the font size; the subjects stay in part where there is room.
struct TitleCase {
    int W, S;
    bool subjectsShown;
};
void PrintTo(const TitleCase &c, std::ostream *os) { *os << c.W << "x" << c.S; }
class TitleLineTest : public DisplayFormsTest, public testing::WithParamInterface<TitleCase> {};

TEST_P(TitleLineTest, TextsNeverOverlap)
{
    auto dm = connect(QStringLiteral("MyConnection"));
    cfg.TestA = cfg.TestB = cfg.TestB1 = cfg.TestC = QStringLiteral("1");
    cfg.W = GetParam().W;
    cfg.H = 300;
    cfg.S = GetParam().S;
    cfg.ShowTop = 0;
    TFormMain form(cfg, *dm, m_prompter);
    form.show();
    ASSERT_TRUE(form.clockValid());
    EXPECT_EQ(vmtest::titleLineFault(form.titleTextRects(), cfg.W + 4), QString());
    EXPECT_EQ(!form.LabelTestSub->text().isEmpty(), GetParam().subjectsShown) << form.LabelTestSub->text().toStdString();
    EXPECT_EQ(form.PanelTop->text().isEmpty(), GetParam().W < 100) << "the clock keeps its time where there is room";
}

INSTANTIATE_TEST_SUITE_P(Table, TitleLineTest,
                         testing::Values(TitleCase{1, 0, false}, TitleCase{100, 0, false}, TitleCase{240, 20, true},
                                         TitleCase{320, 0, true}, TitleCase{320, 12, true}, TitleCase{400, 12, true},
                                         TitleCase{479, 0, true}, TitleCase{800, 0, true}),
                         [](const testing::TestParamInfo<TitleCase> &i) {
                             return "W" + std::to_string(i.param.W) + "S" + std::to_string(i.param.S);
                         });


// Hand-edited sizes through the whole layout: whatever a key holds, the board
// comes up on its screen with a table of header and L rows (fewer where L
// would not all be seen), and a value the
// key cannot take counts as its 0 or missing value (W, H: the screen; L: 10;
// S: derived; switches: off) and is logged once. Sizes 0 stand for the screen.
struct ConfLayoutCase {
    const char *name;
    const char *keys;   // lines after "[default]"
    int W, H, L;
    bool withCarType;
    int logged;         // values replaced
    int pageRows = 0;   // rows a page holds; 0: L
};
void PrintTo(const ConfLayoutCase &c, std::ostream *os) { *os << c.name; }
class ConfLayoutTest : public DisplayFormsTest, public testing::WithParamInterface<ConfLayoutCase> {};

TEST_P(ConfLayoutTest, RowsColumnsAndWindow)
{
    const ConfLayoutCase &c = GetParam();
    const QSize screen = vm::primaryScreenSize();
    m_site.writeConf(QStringLiteral("VMDisplay.conf"),
                     QStringLiteral("[default]\r\nServer=127.0.0.1\r\nTestB=1\r\n") + QString::fromUtf8(c.keys));
    DisplayConfig read;
    ASSERT_EQ(readDisplayConfig(confPath(), screen, read, vmtest::testDbPort()), ConfigReadResult::Ready);
    const int W = c.W ? c.W : screen.width();
    const int H = c.H ? c.H : screen.height();
    EXPECT_EQ(read.W, W);
    EXPECT_EQ(read.H, H);
    EXPECT_EQ(read.L, c.L);
    EXPECT_EQ(logText().count(QStringLiteral("无法使用")), c.logged) << logText().toStdString();

    const TableGeometry g = tableGeometry(read);
    EXPECT_EQ(g.rows, c.L + kExtraRows + (read.ShowTop == 0 ? 0 : 1));
    EXPECT_GE(g.h, vm::kMinTableRowHeight);
    EXPECT_EQ(g.pageRows, c.pageRows ? c.pageRows : c.L);
    const QImage table = CallTableDrawer(read).draw({}, 0);
    EXPECT_EQ(table.size(), QSize(W, (g.pageRows + 1) * g.h + 1));
    const vmtest::BoardGrid grid = vmtest::boardGrid(table);
    EXPECT_EQ(grid.horizontal, g.pageRows + 2) << "the header and a page's rows";
    EXPECT_EQ(grid.vertical, c.withCarType ? 5 : 4) << "six columns, five without the car type";

    auto dm = connect(QStringLiteral("MyConnection"));
    TFormMain form(read, *dm, m_prompter);
    form.show();
    EXPECT_EQ(form.geometry(), QRect(0, 0, W + 4, H));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfLayoutTest,
    testing::Values(
        ConfLayoutCase{"AsWritten", "W=640\r\nH=480\r\nL=12\r\nS=14\r\n", 640, 480, 12, true, 0},
        ConfLayoutCase{"Missing", "", 0, 0, 10, true, 0},
        ConfLayoutCase{"ZeroIsTheDefault", "W=0\r\nH=480\r\nL=0\r\nS=0\r\n", 0, 0, 10, true, 0},
        ConfLayoutCase{"LinesMinusFour", "W=640\r\nH=480\r\nL=-4\r\n", 640, 480, 10, true, 1},
        ConfLayoutCase{"LinesMinusThreeWithoutTop", "W=640\r\nH=480\r\nL=-3\r\nShowTop=0\r\n", 640, 480, 10, true, 1},
        ConfLayoutCase{"LinesMinusOne", "W=640\r\nH=480\r\nL=-1\r\n", 640, 480, 10, true, 1},
        ConfLayoutCase{"LinesBeyondTheHeight", "W=640\r\nH=480\r\nL=1000\r\n", 640, 480, 10, true, 1},
        ConfLayoutCase{"LinesAsManyAsFit", "W=640\r\nH=480\r\nL=26\r\n", 640, 480, 26, true, 0, 23},
        ConfLayoutCase{"LinesNotANumber", "W=640\r\nH=480\r\nL=ten\r\n", 640, 480, 10, true, 1},
        ConfLayoutCase{"LinesHexadecimal", "W=640\r\nH=480\r\nL=0x0C\r\n", 640, 480, 10, true, 1},
        ConfLayoutCase{"LinesWithBlanks", "W=640\r\nH=480\r\nL=  8  \r\n", 640, 480, 8, true, 0},
        ConfLayoutCase{"LinesEmpty", "W=640\r\nH=480\r\nL=\r\n", 640, 480, 10, true, 0},
        ConfLayoutCase{"WidthNegative", "W=-640\r\nH=480\r\n", 0, 0, 10, true, 1},
        ConfLayoutCase{"HeightNegative", "W=640\r\nH=-480\r\n", 0, 0, 10, true, 1},
        ConfLayoutCase{"SizesHuge", "W=100000\r\nH=100000\r\n", 0, 0, 10, true, 2},
        ConfLayoutCase{"WidthASpeck", "W=3\r\nH=480\r\n", 0, 0, 10, true, 1},
        ConfLayoutCase{"FontNegative", "W=640\r\nH=480\r\nS=-5\r\n", 640, 480, 10, true, 1},
        ConfLayoutCase{"FontTooSmallToRead", "W=640\r\nH=480\r\nS=3\r\n", 640, 480, 10, true, 1},
        ConfLayoutCase{"FontHuge", "W=640\r\nH=480\r\nS=99999\r\n", 640, 480, 10, true, 1},
        ConfLayoutCase{"SwitchesOdd", "W=640\r\nH=480\r\nShowTop=7\r\nHideColumn=-1\r\n", 640, 480, 10, true, 2},
        ConfLayoutCase{"WithoutCarType", "W=640\r\nH=480\r\nHideColumn=1\r\n", 640, 480, 10, false, 0}),
    [](const testing::TestParamInfo<ConfLayoutCase> &i) { return std::string(i.param.name); });

// Every size and row count the settings accept, with more candidates than
// two pages hold and the bottom line showing its text: every row of every
// page, and every row of the grid, lies wholly inside the window, below the
// title panel and above the bottom line, and every candidate comes on a page
// in turn. Where the layout the board asks for fits, a page holds L rows.
struct PageCase {
    const char *name;
    int W, H, L, S;
    int ShowTop, HideColumn;
    bool allRowsFit;   // a page holds L rows
};
void PrintTo(const PageCase &c, std::ostream *os) { *os << c.name; }
class BoardPageTest : public DisplayFormsTest, public testing::WithParamInterface<PageCase> {};

TEST_P(BoardPageTest, EveryRowInsideTheWindowAndAboveTheBottomLine)
{
    const PageCase &c = GetParam();
    ASSERT_LE(c.L, vm::boardLinesKey(c.H, kExtraRows).max) << "a row count the settings accept";
    ASSERT_GE(c.H, vm::boardHeightKey(QSize(1024, 768)).min);
    const int total = 2 * c.L + 3;
    for (int seq = 1; seq <= total; ++seq)
        addCandidate(2, QStringLiteral("C1"), 0, seq);
    cfg.W = c.W;
    cfg.H = c.H;
    cfg.L = c.L;
    cfg.S = c.S;
    cfg.ShowTop = c.ShowTop;
    cfg.HideColumn = c.HideColumn;
    auto dm = connect(QStringLiteral("MyConnection"));
    TFormMain form(cfg, *dm, m_prompter);
    form.show();
    form.TimerMoveTimer();
    ASSERT_FALSE(form.LabelGoOn->text().isEmpty()) << "the bottom line shows its text";
    EXPECT_LE(form.LabelGoOn->y() + form.LabelGoOn->height(), c.H) << "the bottom line on the board";

    QStringList shown;
    for (int page = 1; shown.size() < total && page <= total; ++page) {
        form.TimerPaintTimer();
        const TableTick &t = form.lastTableTick();
        ASSERT_EQ(t.draw, TableTick::Draw::Page) << "page " << page;
        EXPECT_EQ(vmtest::boardPageFault(form.tableImage(), form.tableTop(), form.rect(), form.PanelTop->height(),
                                         form.LabelGoOn->y(), int(t.page.size())).toStdString(),
                  "")
            << "page " << page;
        if (page == 1 && c.allRowsFit)
            EXPECT_EQ(t.page.size(), c.L) << "the layout asked for where it fits";
        EXPECT_GE(t.page.size(), 1);
        EXPECT_LE(form.LabelGoOn->y() + form.LabelGoOn->height(), c.H) << "the bottom line on the board";
        for (const CandidateRow &row : t.page)
            shown << row.SortSequence;
    }
    QStringList all;
    for (int seq = 1; seq <= total; ++seq)
        all << QString::number(seq);
    EXPECT_EQ(shown, all) << "every candidate on a page, once, in order";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoardPageTest,
    testing::Values(PageCase{"Screen1024x768", 1024, 768, 10, 0, 1, 0, true},
                    PageCase{"Screen1024x768WithoutTopLine", 1024, 768, 10, 0, 0, 0, true},
                    PageCase{"Screen1024x768Rows40", 1024, 768, 40, 0, 1, 0, false},
                    PageCase{"Screen1024x768MostRows", 1024, 768, 44, 0, 1, 0, false},
                    PageCase{"Board400x300", 400, 300, 10, 0, 1, 0, false},
                    PageCase{"Board400x300Font40", 400, 300, 10, 40, 1, 0, false},
                    PageCase{"Board300x200MostRows", 300, 200, 8, 0, 1, 0, false},
                    PageCase{"Board300x200WithoutTopLine", 300, 200, 8, 0, 0, 1, false},
                    PageCase{"Smallest", 160, 120, 3, 0, 1, 0, false},
                    PageCase{"SmallestOneRow", 160, 120, 1, 0, 1, 0, false},
                    PageCase{"SmallestWithoutTopLine", 160, 120, 3, 0, 0, 1, false}),
    [](const testing::TestParamInfo<PageCase> &i) { return std::string(i.param.name); });

} // namespace
