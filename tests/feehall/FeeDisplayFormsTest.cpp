/*
 * Drives the board's Qt forms against a test database. TFormMain shows the title clock, the fee
 * table and the scrolling bottom line, and TFormConfig is the settings dialog. Tests call the
 * timer slots TimerPaintTimer and TimerMoveTimer directly instead of waiting for them. They then
 * read lastTableTick, tableImage and label geometry. Message boxes go to a RecordingPrompter, so
 * caption, icon and buttons are checked without a modal box. Parameter tables cover fonts on
 * narrow boards, the title line at small sizes, hand-edited conf values, and paging at every size
 * the settings accept.
 */
#include "FeeTestSupport.h"
#include "BoardGrid.h"
#include "BoardRows.h"
#include "BoardStyle.h"
#include "ConfFile.h"
#include "BoardSize.h"
#include "DebugLogFolder.h"
#include "FeeTableDrawer.h"
#include "ScreenSize.h"
#include "PromptedBox.h"
#include "RecordingPrompter.h"
#include "TitleLine.h"
#include "UnitCallThread.h"
#include "UnitConfig.h"
#include "UnitMain.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace feedisplay;
using feetest::addTicket;

namespace {

class FeeDisplayFormsTest : public vmtest::DbTest {
protected:
    // Opens dm against the test server and points cfg at it with an 800 by 600 board. Tests
    // override W, H, L and S before they build a form.
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        m_dm = connect(QStringLiteral("dm"));
        cfg.Server = m_dm->settings().server;
        cfg.W = 800;
        cfg.H = 600;
    }
    void TearDown() override
    {
        // The connection is released before the base fixture tears down its database.
        m_dm.reset();
        vmtest::DbTest::TearDown();
    }
    FeeDisplayConfig cfg;
    vmtest::RecordingPrompter m_prompter;
    vmtest::SpeechLog m_speech;
    std::unique_ptr<vm::DbConnection> m_dm;
    // Holds the conf file written by the settings dialog test.
    QTemporaryDir m_dir;
};

TEST_F(FeeDisplayFormsTest, BoardShowsClockTableAndBottomLine)
{
    // The ticket shown in the bottom-line expectation below as k2-7, called to window 3.
    addTicket(db(), 7, 2, 1, 3, QStringLiteral("张三"));
    auto form = std::make_unique<TFormMain>(cfg, *m_dm, m_prompter);
    form->show();
    EXPECT_TRUE(form->clockValid());
    EXPECT_FALSE(form->PanelTop->text().isEmpty());
    // The window is 4 pixels wider than cfg.W, so 800 gives 804. The layout tests check the same W
    // + 4.
    EXPECT_EQ(form->geometry().size(), QSize(804, 600));
    ASSERT_NE(form->callThread(), nullptr);
    EXPECT_TRUE(form->callThread()->isRunning());

    // The first paint tick only asks for the query. The second draws the first page, here the
    // single ticket, and sets the 5000 ms paging interval.
    form->TimerPaintTimer();
    form->TimerPaintTimer();
    ASSERT_EQ(form->lastTableTick().page.size(), 1);
    EXPECT_EQ(form->TimerPaint->interval(), 5000);
    form->TimerMoveTimer();
    EXPECT_EQ(form->LabelGoOn->text(), QStringLiteral(" 请 k2-7号 张三 到3号窗口办理业务；"));
    EXPECT_TRUE(form->LabelGoOn->isVisible());
    form.reset();   // waits for the calling thread
}

struct NarrowCase {
    const char *name;
    int W, S;
    // W and S go into cfg; size is the point size expected on both labels.
    int size;   // 0: the form's own font
};
class NarrowFeeDisplayTest : public FeeDisplayFormsTest, public testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowFeeDisplayTest, TopAndBottomTextSizes)
{
    cfg.W = GetParam().W;
    cfg.H = 240;
    cfg.S = GetParam().S;
    // When size is 0, the labels are compared with this font by pixel size.
    const QFont own = vm::boardSongFont(24, true);
    auto form = std::make_unique<TFormMain>(cfg, *m_dm, m_prompter);
    form->show();
    for (QLabel *label : {form->PanelTop, form->LabelGoOn}) {
        const QFont f = label->font();
        if (GetParam().size == 0)
            EXPECT_EQ(f.pixelSize(), own.pixelSize()) << f.toString().toStdString();
        else
            EXPECT_EQ(f.pointSize(), GetParam().size) << f.toString().toStdString();
    }
    form.reset();
}

// At W 320, an S of 12 is used as given, while S 0 or 3 falls back to the form's font. At W 800
// even S 12 keeps the form's own font.
INSTANTIATE_TEST_SUITE_P(Table, NarrowFeeDisplayTest,
                         testing::Values(NarrowCase{"NarrowDerived", 320, 0, 0}, NarrowCase{"NarrowTiny", 320, 3, 0},
                                         NarrowCase{"NarrowGiven", 320, 12, 12}, NarrowCase{"WideGiven", 800, 12, 0}),
                         [](const testing::TestParamInfo<NarrowCase> &i) { return std::string(i.param.name); });

TEST_F(FeeDisplayFormsTest, SettingsDialogTakesDigitsAndReportsInOrder)
{
    FeeDisplayConfig fresh;
    TFormConfig dlg(fresh, *m_dm, m_dir.path() + QStringLiteral("/VMFeeDisplay.conf"), m_prompter);
    dlg.show();
    // edtTimes keeps only digits, so typing a2- leaves 2.
    QTest::keyClicks(dlg.edtTimes, QStringLiteral("a2-"));
    EXPECT_EQ(dlg.edtTimes->text(), QStringLiteral("2"));
    dlg.RzEditHost->setText(QStringLiteral("db1"));
    // With host and call times set, width is the first empty field, so exactly one warning is
    // recorded and OKFlag stays false.
    dlg.BtnLogIn->click();
    EXPECT_EQ(m_prompter.texts(), QStringList{QStringLiteral("请填写屏幕宽度！")});
    EXPECT_EQ(m_prompter.shown[0].icon, vm::MessagePrompter::Icon::Warning);
    EXPECT_FALSE(dlg.OKFlag);
    // For these four fields a 0 counts as filled, unlike call times.
    for (QLineEdit *e : {dlg.EditWidth, dlg.EditHeight, dlg.EditLines, dlg.EditFontSize})
        e->setText(QStringLiteral("0"));
    dlg.CbxCallSortNo->setChecked(true);
    dlg.BtnLogIn->click();
    EXPECT_TRUE(dlg.OKFlag);
    // The checkbox and the typed count reach the config only once the dialog accepts.
    EXPECT_TRUE(fresh.isCallSortNo);
    EXPECT_EQ(fresh.CallTimes, 2);
}

// ---- every message box of the board ----

class FeeDisplayBoxTest;
// act runs the board or dialog until it prompts; box is the box the prompter must end up holding.
struct FeeDisplayBoxCase {
    const char *name;
    void (*act)(FeeDisplayBoxTest &);
    vmtest::Box box;
};
void PrintTo(const FeeDisplayBoxCase &c, std::ostream *os) { *os << c.name; }

class FeeDisplayBoxTest : public testing::TestWithParam<FeeDisplayBoxCase> {
public:
    // The settings dialog filled in up to (not including) field `upTo`:
    // host, call times, width, height, lines, font size.
    void confirmDialog(int upTo)
    {
        // The dialog's conf path lies in this fixture's temporary dir.
        TFormConfig dlg(cfg, dm, dir.filePath(QStringLiteral("VMFeeDisplay.conf")), prompter);
        QLineEdit *fields[] = {dlg.RzEditHost, dlg.edtTimes, dlg.EditWidth, dlg.EditHeight, dlg.EditLines, dlg.EditFontSize};
        const QString values[] = {QStringLiteral("127.0.0.1"), QStringLiteral("2"), QStringLiteral("800"),
                                  QStringLiteral("600"), QStringLiteral("10"), QStringLiteral("0")};
        // upTo 0 leaves all six fields empty and upTo 5 fills all but font size, so each value
        // targets one warning.
        for (int i = 0; i < 6; ++i)
            fields[i]->setText(i < upTo ? values[i] : QString());
        dlg.BtnLogIn->click();
    }

    vmtest::SpeechLog speech;
    vmtest::RecordingPrompter prompter;
    vm::DbConnection dm{QStringLiteral("feedisplay_box_dm")};
    FeeDisplayConfig cfg;
    QTemporaryDir dir;
};

TEST_P(FeeDisplayBoxTest, CaptionIconAndButtons)
{
    GetParam().act(*this);
    // Compares everything the prompter recorded with the case's one box.
    vmtest::expectOnlyBox(prompter, GetParam().box);
}

using Icon = vm::MessagePrompter::Icon;
// The Exit row, a Question raised by Escape on the main form, is the only row that sets its Box's
// fourth field. The other rows raise warnings in the dialog's field order.
INSTANTIATE_TEST_SUITE_P(Table, FeeDisplayBoxTest, testing::Values(
    FeeDisplayBoxCase{"Exit",
                      [](FeeDisplayBoxTest &t) {
                          t.cfg.W = 800;
                          t.cfg.H = 600;
                          TFormMain form(t.cfg, t.dm, t.prompter);
                          QTest::keyClick(&form, Qt::Key_Escape);
                      },
                      {"提示", "确定要退出吗?", Icon::Question, true}},
    FeeDisplayBoxCase{"NoHost", [](FeeDisplayBoxTest &t) { t.confirmDialog(0); }, {"提示", "请填写服务器地址！", Icon::Warning}},
    FeeDisplayBoxCase{"NoCallTimes", [](FeeDisplayBoxTest &t) { t.confirmDialog(1); }, {"提示", "请填写呼叫次数！", Icon::Warning}},
    FeeDisplayBoxCase{"NoWidth", [](FeeDisplayBoxTest &t) { t.confirmDialog(2); }, {"提示", "请填写屏幕宽度！", Icon::Warning}},
    FeeDisplayBoxCase{"NoHeight", [](FeeDisplayBoxTest &t) { t.confirmDialog(3); }, {"提示", "请填写屏幕高度！", Icon::Warning}},
    FeeDisplayBoxCase{"NoLines", [](FeeDisplayBoxTest &t) { t.confirmDialog(4); }, {"提示", "请填写显示行数！", Icon::Warning}},
    FeeDisplayBoxCase{"NoFontSize", [](FeeDisplayBoxTest &t) { t.confirmDialog(5); }, {"提示", "请填写字体大小！", Icon::Warning}}),
    [](const auto &info) { return std::string(info.param.name); });

// The title line (version, clock) at the narrowest sizes the settings dialog
// accepts: the two never overlap and neither leaves the panel; and the bottom
// line stays on the board, not cut off at its lower edge.
struct TitleCase {
    int W, H, S;
};
// Prints, for example, 400x300S12.
void PrintTo(const TitleCase &c, std::ostream *os) { *os << c.W << "x" << c.H << "S" << c.S; }
class FeeTitleLineTest : public FeeDisplayFormsTest, public testing::WithParamInterface<TitleCase> {};

TEST_P(FeeTitleLineTest, TextsNeverOverlapAndTheBottomLineStaysOnTheBoard)
{
    const TitleCase &c = GetParam();
    addTicket(db(), 7, 2, 1, 3, QStringLiteral("张三"));
    cfg.W = c.W;
    cfg.H = c.H;
    cfg.S = c.S;
    auto form = std::make_unique<TFormMain>(cfg, *m_dm, m_prompter);
    form->show();
    ASSERT_TRUE(form->clockValid());
    // The title panel spans the window, cfg.W + 4 pixels.
    EXPECT_EQ(vmtest::titleLineFault(form->titleTextRects(), cfg.W + 4), QString());
    // Below a W of 100 the clock text is empty; from 100 up it shows.
    EXPECT_EQ(form->PanelTop->text().isEmpty(), c.W < 100) << "the clock keeps its time where there is room";

    // Two paint ticks give a drawn page, then a move tick fills the bottom line.
    form->TimerPaintTimer();
    form->TimerPaintTimer();
    ASSERT_FALSE(form->tableImage().isNull());
    form->TimerMoveTimer();
    ASSERT_FALSE(form->LabelGoOn->text().isEmpty());
    // The bottom of the label must not pass the board's height.
    EXPECT_LE(form->LabelGoOn->y() + form->LabelGoOn->height(), cfg.H);
    form.reset();
}

// Widths 1 and 100 sit on either side of the clock's cut-off. 479 with S 20 puts a large font on a
// narrow board.
INSTANTIATE_TEST_SUITE_P(Table, FeeTitleLineTest,
                         testing::Values(TitleCase{1, 300, 0}, TitleCase{100, 300, 0}, TitleCase{320, 240, 0},
                                         TitleCase{400, 300, 0}, TitleCase{400, 300, 12}, TitleCase{479, 300, 20},
                                         TitleCase{800, 600, 0}),
                         [](const testing::TestParamInfo<TitleCase> &i) {
                             return "W" + std::to_string(i.param.W) + "H" + std::to_string(i.param.H) + "S"
                                    + std::to_string(i.param.S);
                         });


// Hand-edited sizes through the whole layout: the board comes up on its screen
// with a table of header and L rows in six columns; a value a key cannot take
// counts as its 0 or missing value and is logged once. Sizes 0 stand for the
// screen. (W and H of 100000 once took gigabytes for the off-screen table.)
struct FeeLayoutCase {
    const char *name;
    const char *keys;   // lines after "[default]"
    // A W or H of 0 means the screen's size. L, callTimes and pages are the values expected after
    // reading.
    int W, H, L;
    int callTimes, pages;
    int logged;         // values replaced
};
void PrintTo(const FeeLayoutCase &c, std::ostream *os) { *os << c.name; }
class FeeLayoutTest : public FeeDisplayFormsTest, public testing::WithParamInterface<FeeLayoutCase> {};

TEST_P(FeeLayoutTest, RowsColumnsAndWindow)
{
    const FeeLayoutCase &c = GetParam();
    // Captures the debug log, where each replaced value leaves one line carrying the counted
    // marker.
    vmtest::DebugLogFolder log;
    const QSize screen = vm::primaryScreenSize();
    const vmtest::ConfFile conf;
    // The Server line makes the read Ready, whatever the case's keys are.
    const QString path = conf.write(QStringLiteral("[default]\r\nServer=127.0.0.1\r\n") + QString::fromUtf8(c.keys));
    FeeDisplayConfig read;
    ASSERT_EQ(readFeeDisplayConfig(path, screen, read), vm::ConfigRead::Ready);
    // Expected sizes resolve 0 to the primary screen, the same screen passed to the reader.
    const int W = c.W ? c.W : screen.width();
    const int H = c.H ? c.H : screen.height();
    EXPECT_EQ(QSize(read.W, read.H), QSize(W, H));
    EXPECT_EQ(read.L, c.L);
    EXPECT_EQ(read.CallTimes, c.callTimes);
    EXPECT_EQ(read.ShowPageNum, c.pages);
    // Negative, for example, logs 4: L, S, CallTimes and ShowPageNum. Blanks logs none, because an
    // empty CallTimes counts as missing.
    EXPECT_EQ(log.text().count(QStringLiteral("无法使用")), c.logged) << log.text().toStdString();

    const TableGeometry g = tableGeometry(read);
    EXPECT_GE(g.h, vm::kMinTableRowHeight);
    EXPECT_EQ(g.pageRows, c.L) << "L rows fit on these boards";
    const QImage table = drawFeeQueueTable(read, {});
    // The off-screen table is W wide and one pixel taller than the header plus pageRows rows. With
    // 8 rows of height h that is 9h + 1.
    EXPECT_EQ(table.size(), QSize(W, (g.pageRows + 1) * g.h + 1));
    const vmtest::BoardGrid grid = vmtest::boardGrid(table);
    // Horizontal lines are the header's top and bottom plus one under each row. The 5 vertical
    // lines are the inner borders of six columns.
    EXPECT_EQ(grid.horizontal, g.pageRows + 2) << "the header and L rows";
    EXPECT_EQ(grid.vertical, 5) << "six columns";

    // The server comes from the fixture so that the form reaches the test database.
    read.Server = cfg.Server;
    TFormMain form(read, *m_dm, m_prompter);
    form.show();
    // The window sits at the origin, W + 4 wide and H tall.
    EXPECT_EQ(form.geometry(), QRect(0, 0, W + 4, H));
}

// Missing and Zero both take the screen and L 10, but a ShowPageNum of 0 stays 0 while a missing
// one becomes 2. SizesHuge logs W and H and falls back to the screen.
INSTANTIATE_TEST_SUITE_P(
    Table, FeeLayoutTest,
    testing::Values(
        FeeLayoutCase{"AsWritten", "W=640\r\nH=480\r\nL=8\r\nCallTimes=3\r\nShowPageNum=4\r\n", 640, 480, 8, 3, 4, 0},
        FeeLayoutCase{"Missing", "", 0, 0, 10, 2, 2, 0},
        FeeLayoutCase{"Zero", "W=0\r\nH=0\r\nL=0\r\nShowPageNum=0\r\n", 0, 0, 10, 2, 0, 0},
        FeeLayoutCase{"SizesHuge", "W=100000\r\nH=100000\r\n", 0, 0, 10, 2, 2, 2},
        FeeLayoutCase{"Negative", "W=640\r\nH=480\r\nL=-4\r\nS=-1\r\nCallTimes=-2\r\nShowPageNum=-1\r\n", 640,
                      480, 10, 2, 2, 4},
        FeeLayoutCase{"CallTimesZero", "W=640\r\nH=480\r\nCallTimes=0\r\n", 640, 480, 10, 2, 2, 1},
        FeeLayoutCase{"Huge", "W=640\r\nH=480\r\nL=99999\r\nCallTimes=99999\r\nShowPageNum=2147483647\r\n", 640,
                      480, 10, 2, 2, 3},
        FeeLayoutCase{"NotNumbers", "W=640\r\nH=480\r\nL=0x0A\r\nCallTimes=two\r\nisCallSortNo=yes\r\n", 640,
                      480, 10, 2, 2, 3},
        FeeLayoutCase{"Blanks", "W= 640 \r\nH=480\r\nL=  7\r\nCallTimes=\r\n", 640, 480, 7, 2, 2, 0}),
    [](const testing::TestParamInfo<FeeLayoutCase> &i) { return std::string(i.param.name); });

// Every size and row count the settings accept, with more open tickets than
// two pages hold and a payer called, so that the bottom line shows his call:
// every row of every page, and every row of the grid, lies wholly inside the
// window, below the title panel and above the bottom line, and every ticket
// comes on a page in turn. Where the layout the board asks for fits, a page
// holds L rows.
struct FeePageCase {
    const char *name;
    // The board's size, rows per page and font size S written into cfg.
    int W, H, L, S;
    bool allRowsFit;   // a page holds L rows
};
void PrintTo(const FeePageCase &c, std::ostream *os) { *os << c.name; }
class FeePageTest : public FeeDisplayFormsTest, public testing::WithParamInterface<FeePageCase> {};

TEST_P(FeePageTest, EveryRowInsideTheWindowAndAboveTheBottomLine)
{
    const FeePageCase &c = GetParam();
    // Preconditions: L is within the most lines the key allows for H, and H is at least the
    // smallest height the key accepts for a 1024 by 768 screen.
    ASSERT_LE(c.L, vm::boardLinesKey(c.H, kExtraRows).max) << "a row count the settings accept";
    ASSERT_GE(c.H, vm::boardHeightKey(QSize(1024, 768)).min);
    // More tickets than two pages hold: L 10 gives 23.
    const int total = 2 * c.L + 3;
    for (int seq = 1; seq <= total; ++seq)
        addTicket(db(), seq, 0, seq == 1 ? 1 : 0, seq == 1 ? 3 : 0, QStringLiteral("张三"));
    cfg.W = c.W;
    cfg.H = c.H;
    cfg.L = c.L;
    cfg.S = c.S;
    // ShowPageNum 0 fetches every open ticket, so each one reaches a page.
    cfg.ShowPageNum = 0;
    auto form = std::make_unique<TFormMain>(cfg, *m_dm, m_prompter);
    form->show();
    form->TimerMoveTimer();
    ASSERT_TRUE(form->LabelGoOn->text().contains(QStringLiteral("到3号窗口"))) << "the payer called";

    QStringList shown;
    // Each page holds at least one row, so total page ticks plus the first query tick suffice. The
    // loop stops once every ticket has been seen.
    for (int tick = 1; shown.size() < total && tick <= total + 1; ++tick) {
        form->TimerPaintTimer();
        const FeeTableTick &t = form->lastTableTick();
        if (t.draw != FeeTableTick::Draw::Page)
            continue;   // the first tick only asks for the query
        // An empty fault string means the page lies in the window, below the title panel and above
        // the bottom line.
        EXPECT_EQ(vmtest::boardPageFault(form->tableImage(), form->tableTop(), form->rect(), form->PanelTop->height(),
                                         form->LabelGoOn->y(), int(t.page.size())).toStdString(),
                  "")
            << "tick " << tick;
        EXPECT_LE(form->LabelGoOn->y() + form->LabelGoOn->height(), c.H) << "the bottom line on the board";
        // Only the first page must hold L rows; later pages may hold the remainder.
        if (shown.isEmpty() && c.allRowsFit)
            EXPECT_EQ(t.page.size(), c.L) << "the layout asked for where it fits";
        EXPECT_GE(t.page.size(), 1);
        for (const FeeRow &row : t.page)
            shown << row.SortSequence;
    }
    QStringList all;
    for (int seq = 1; seq <= total; ++seq)
        all << QString::number(seq);
    EXPECT_EQ(shown, all) << "every ticket on a page, once, in order";
    form.reset();
}

// allRowsFit is set only for 800 by 600 and 1024 by 768 at L 10. The other rows ask for more rows
// or a larger font than fit, so their pages hold fewer rows but still at least one.
INSTANTIATE_TEST_SUITE_P(Table, FeePageTest,
                         testing::Values(FeePageCase{"Board800x600", 800, 600, 10, 0, true},
                                         FeePageCase{"Screen1024x768", 1024, 768, 10, 0, true},
                                         FeePageCase{"Screen1024x768MostRows", 1024, 768, 45, 0, false},
                                         FeePageCase{"Board400x300", 400, 300, 10, 0, false},
                                         FeePageCase{"Board400x300Font40", 400, 300, 10, 40, false},
                                         FeePageCase{"Board300x200MostRows", 300, 200, 9, 0, false},
                                         FeePageCase{"Smallest", 160, 120, 4, 0, false},
                                         FeePageCase{"SmallestOneRow", 160, 120, 1, 0, false}),
                         [](const testing::TestParamInfo<FeePageCase> &i) { return std::string(i.param.name); });

} // namespace
