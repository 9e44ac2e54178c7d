/*
 * Tests the status board's main form (TFormMain), its settings dialog (TFormConfig), the settings
 * reader and the table drawing against a test database. The fixture connects to database "dm",
 * copies that connection's server into an 800x700 StatusConfig and gives every form a
 * RecordingPrompter, so message boxes are recorded instead of shown. Parameterised suites run
 * tables of cases through message boxes, font sizes on narrow boards, title-line overlap,
 * hand-edited settings files, special files in place of the settings, and paging of the grid.
 * Image helpers from the support headers count grid lines in the drawn table.
 */
#include "UnitConfig.h"
#include "UnitMain.h"

#include "BoardGrid.h"
#include "BoardRows.h"
#include "BoardStyle.h"
#include "ConfFile.h"
#include "BoardSize.h"
#include "DebugLogFolder.h"
#include "ScreenSize.h"
#include "StatusFlow.h"
#include "RecordingPrompter.h"
#include "SpecialEntry.h"
#include "TestDb.h"
#include "TitleLine.h"
#include "UnitDM.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <ostream>

namespace {

// Each test gets a fresh connection, a prompter that records every box, and a temporary folder for
// the dialog's settings file.
class StatusFormsTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        // The base fixture's setup runs first, so the database is in place before connect() is
        // called.
        vmtest::DbTest::SetUp();
        m_dm = connect(QStringLiteral("dm"));
        // The board reads from the same server as the test connection.
        cfg.Server = m_dm->settings().server;
        // With W 800 the form comes out 804 wide, because the window is four pixels wider than W.
        cfg.W = 800;
        cfg.H = 700;
    }
    void TearDown() override
    {
        // The connection is released before the base fixture's teardown runs.
        m_dm.reset();
        vmtest::DbTest::TearDown();
    }
    // Parameterised tests overwrite W, H and S before they build a form from it.
    status::StatusConfig cfg;
    // Tests read back asked, questions, shown and texts(); an Esc question is answered so that the
    // board stays open.
    vmtest::RecordingPrompter m_prompter;
    std::unique_ptr<vm::DbConnection> m_dm;
    QTemporaryDir m_dir;
};

TEST_F(StatusFormsTest, BoardShowsSiteClockAndTable)
{
    // The form is built on the fixture's connection, so later changes to m_dm's settings reach its
    // refreshes.
    status::TFormMain form(cfg, *m_dm, m_prompter);
    form.show();
    EXPECT_EQ(form.LabelGround->text(), QStringLiteral("驾驶人考试中心排号情况"));
    EXPECT_TRUE(form.clockValid());
    EXPECT_TRUE(form.TimerTime->isActive());
    EXPECT_EQ(form.geometry().size(), QSize(804, 700));
    // Runs the paint handler directly instead of waiting for the timer.
    form.TimerPaintTimer();
    EXPECT_FALSE(form.tableImage().isNull());
    EXPECT_EQ(form.LabelBottom->y(), 625);
    EXPECT_TRUE(form.LabelBottom->text().isEmpty());
    // The paint timer stays armed after a manual tick.
    EXPECT_TRUE(form.TimerPaint->isActive());

    // Changing the port on the live connection's settings makes the next refresh show the fault
    // text in the bottom line.
    m_dm->settings().port = 1;
    form.TimerPaintTimer();
    EXPECT_EQ(form.LabelBottom->text(), QStringLiteral("网络故障"));
}

TEST_F(StatusFormsTest, EscAsksBeforeEnding)
{
    status::TFormMain form(cfg, *m_dm, m_prompter);
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    // The prompter records each question as caption and text joined by "|".
    EXPECT_EQ(m_prompter.asked, QStringList{QStringLiteral("提示|确定要退出吗?")});
    EXPECT_TRUE(form.isVisible()) << "No keeps the board running";
}

TEST_F(StatusFormsTest, SettingsDialogCustomSizeFields)
{
    // Starts from a default config, not the fixture's, so S can be checked for 0 afterwards.
    status::StatusConfig fresh;
    status::TFormConfig dlg(fresh, *m_dm, m_dir.path() + QStringLiteral("/VMStatus.conf"), m_prompter);
    dlg.show();
    EXPECT_FALSE(dlg.EditWidth->isEnabled());
    // Ticking the custom-size box enables the size fields.
    dlg.cbDefineWindow->click();
    EXPECT_TRUE(dlg.EditWidth->isEnabled());
    // With a host given but the width empty, login is refused with the width prompt.
    dlg.RzEditHost->setText(QStringLiteral("db1"));
    dlg.BtnLogIn->click();
    EXPECT_EQ(m_prompter.texts(), QStringList{QStringLiteral("请填写屏幕宽度")});
    dlg.EditWidth->setText(QStringLiteral("640"));
    dlg.EditHeight->setText(QStringLiteral("480"));
    // Unticking disables and empties both fields, so the 640x480 typed above is dropped and login
    // succeeds with S still 0.
    dlg.cbDefineWindow->click();
    EXPECT_FALSE(dlg.EditHeight->isEnabled());
    EXPECT_TRUE(dlg.EditWidth->text().isEmpty()) << "unticking empties the fields";
    dlg.BtnLogIn->click();
    EXPECT_TRUE(dlg.OKFlag);
    EXPECT_EQ(fresh.S, 0);
}

// Every message box of the status board: caption "提示", its icon, and one OK
// button or a Yes/No question with Yes as the default.
struct BoxCase {
    // Used as the test name by PrintTo and by the name generator below.
    const char *name;
    const char *width, *height;   // nullptr: the size is not customised
    const char *host;             // nullptr: Esc on the board instead of the dialog
    // The exact message text expected, as UTF-8.
    const char *text;
    vm::MessagePrompter::Icon icon;
};
// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const BoxCase &c, std::ostream *os) { *os << c.name; }
class StatusMessageBoxTest : public StatusFormsTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(StatusMessageBoxTest, CaptionIconAndButtons)
{
    const BoxCase &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    // A null host takes the board path: Esc must raise exactly one question and no plain box.
    if (!c.host) {
        status::TFormMain form(cfg, *m_dm, m_prompter);
        form.show();
        QTest::keyClick(&form, Qt::Key_Escape);
        ASSERT_EQ(m_prompter.questions.size(), 1);
        EXPECT_TRUE(m_prompter.shown.isEmpty());
        EXPECT_EQ(m_prompter.questions[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(m_prompter.questions[0].text, text);
        EXPECT_EQ(m_prompter.questions[0].icon, c.icon);
        // A Yes/No question must have Yes as its default button.
        EXPECT_EQ(m_prompter.questions[0].def, vm::MessagePrompter::Default::Yes);
        return;
    }
    status::StatusConfig fresh;
    // The dialog path: the host is set to c.host, which may be empty.
    status::TFormConfig dlg(fresh, *m_dm, m_dir.path() + QStringLiteral("/VMStatus.conf"), m_prompter);
    dlg.show();
    dlg.RzEditHost->setText(QString::fromUtf8(c.host));
    // Only a non-null width ticks the custom-size box; the height is then filled in as well, so it
    // must not be null.
    if (c.width) {
        dlg.cbDefineWindow->click();
        dlg.EditWidth->setText(QString::fromUtf8(c.width));
        dlg.EditHeight->setText(QString::fromUtf8(c.height));
    }
    dlg.BtnLogIn->click();
    // The refused login shows exactly one plain box and asks no question.
    ASSERT_EQ(m_prompter.shown.size(), 1);
    EXPECT_TRUE(m_prompter.questions.isEmpty());
    EXPECT_EQ(m_prompter.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(m_prompter.shown[0].text, text);
    EXPECT_EQ(m_prompter.shown[0].icon, c.icon);
    // The dialog did not accept the input.
    EXPECT_FALSE(dlg.OKFlag);
}

using Icon = vm::MessagePrompter::Icon;
// NoServer has an empty host that is not null, so it takes the dialog path; NoWidth leaves both
// sizes empty; NoHeight gives only a width of 320.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusMessageBoxTest,
    testing::Values(BoxCase{"NoServer", nullptr, nullptr, "", "请填写服务器地址！", Icon::Warning},
                    BoxCase{"NoWidth", "", "", "db1", "请填写屏幕宽度", Icon::Warning},
                    BoxCase{"NoHeight", "320", "", "db1", "请填写屏幕高度", Icon::Warning},
                    BoxCase{"EscOnTheBoard", nullptr, nullptr, nullptr, "确定要退出吗?", Icon::Question}),
    [](const testing::TestParamInfo<BoxCase> &i) { return std::string(i.param.name); });

// Boards narrower than 480 pixels take the configured size for the site
// label, the clock and the bottom line, unless it is too small to read: S 0
// keeps the form's own 24-pixel font.
struct NarrowCase {
    const char *name;
    // The board width and the configured font size.
    int W, S;
    int size;   // 0: the form's own font
};
void PrintTo(const NarrowCase &c, std::ostream *os) { *os << c.name; }
class NarrowStatusTest : public StatusFormsTest, public testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowStatusTest, TextSizes)
{
    cfg.W = GetParam().W;
    cfg.H = 240;
    cfg.S = GetParam().S;
    status::TFormMain form(cfg, *m_dm, m_prompter);
    form.show();
    // Forces the fault text, so the bottom line has text whose font can be checked.
    m_dm->settings().port = 1;
    form.TimerPaintTimer();   // "网络故障" in the bottom line
    // The pixel size of the form's own 24-pixel font, compared when a case expects no given size.
    const int own = vm::boardSongFont(24, true).pixelSize();
    const int size = GetParam().size;
    // The site label and the clock are checked by point size against the given S, or by pixel size
    // against the form's own font when the case expects 0.
    const auto inSize = [&](const QFont &f) { return size == 0 ? f.pixelSize() == own : f.pointSize() == size; };
    EXPECT_TRUE(inSize(form.LabelGround->font())) << form.LabelGround->font().toString().toStdString();
    EXPECT_TRUE(inSize(form.PanelTop->font())) << form.PanelTop->font().toString().toStdString();
    // The bottom line is checked by pixel size in both cases.
    EXPECT_EQ(form.LabelBottom->font().pixelSize(), size == 0 ? own : size);
    EXPECT_GE(form.LabelBottom->height(), 10) << "a readable bottom line";
}

// At width 320, S 0 derives the form's own font, S 3 is too small and falls back to it, and S 12
// is used; at width 800, S 12 is ignored because the board is not narrower than 480.
INSTANTIATE_TEST_SUITE_P(Table, NarrowStatusTest,
                         testing::Values(NarrowCase{"NarrowDerived", 320, 0, 0}, NarrowCase{"NarrowTiny", 320, 3, 0},
                                         NarrowCase{"NarrowGiven", 320, 12, 12}, NarrowCase{"WideGiven", 800, 12, 0}),
                         [](const testing::TestParamInfo<NarrowCase> &i) { return std::string(i.param.name); });

// The title line (version, site, clock) at the narrowest sizes the settings
// dialog accepts: no two texts overlap and none leaves the panel, whatever
// the font size, also once the clock has moved on.
struct TitleCase {
    int W, S;
    // Whether the site label keeps its text at this width.
    bool siteShown;
};
void PrintTo(const TitleCase &c, std::ostream *os) { *os << c.W << "x" << c.S; }
class StatusTitleLineTest : public StatusFormsTest, public testing::WithParamInterface<TitleCase> {};

TEST_P(StatusTitleLineTest, TextsNeverOverlap)
{
    cfg.W = GetParam().W;
    cfg.H = 300;
    cfg.S = GetParam().S;
    status::TFormMain form(cfg, *m_dm, m_prompter);
    form.show();
    // The clock must hold a valid time before its text can be checked.
    ASSERT_TRUE(form.clockValid());
    // Two passes, with the clock advanced between them, so a longer time text is checked as well.
    for (int minute = 0; minute < 2; ++minute) {
        // The helper returns an empty string when the version, site and clock texts neither
        // overlap nor leave a panel W+4 wide.
        EXPECT_EQ(vmtest::titleLineFault(form.titleTextRects(), cfg.W + 4), QString());
        EXPECT_EQ(!form.LabelGround->text().isEmpty(), GetParam().siteShown) << form.LabelGround->text().toStdString();
        EXPECT_EQ(form.PanelTop->text().isEmpty(), GetParam().W < 100) << "the clock keeps its time where there is room";
        // Advances the clock by calling its timer handler directly.
        form.TimerTimeTimer();
    }
    // After a paint, the fault text is put in the bottom line and sized to fit, and its bottom
    // edge must not pass H.
    form.TimerPaintTimer();
    form.LabelBottom->setText(QStringLiteral("网络故障"));
    form.LabelBottom->adjustSize();
    EXPECT_LE(form.LabelBottom->y() + form.LabelBottom->height(), cfg.H);
}

// Widths 1 and 100 drop the site text, and width 100 keeps the clock; from 240 up the site shows.
// A case is named such as "W320S12".
INSTANTIATE_TEST_SUITE_P(Table, StatusTitleLineTest,
                         testing::Values(TitleCase{1, 0, false}, TitleCase{100, 0, false}, TitleCase{240, 20, true},
                                         TitleCase{320, 0, true}, TitleCase{320, 12, true}, TitleCase{400, 12, true},
                                         TitleCase{479, 0, true}, TitleCase{800, 0, true}),
                         [](const testing::TestParamInfo<TitleCase> &i) {
                             return "W" + std::to_string(i.param.W) + "S" + std::to_string(i.param.S);
                         });


// Hand-edited sizes through the whole layout: the board comes up on its screen
// with its header, four subject rows and two columns; W and H that cannot be
// used count as 0 (the screen), an S that cannot be used as 0 (derived), each
// logged once. Sizes 0 stand for the screen.
struct StatusLayoutCase {
    const char *name;
    // Raw settings lines with CRLF endings, written as they would appear under the section.
    const char *keys;   // lines after "[default]"
    // Expected values after reading; 0 for W or H means the primary screen's size.
    int W, H, S;
    int logged;         // values replaced
};
void PrintTo(const StatusLayoutCase &c, std::ostream *os) { *os << c.name; }
class StatusLayoutTest : public StatusFormsTest, public testing::WithParamInterface<StatusLayoutCase> {};

TEST_P(StatusLayoutTest, RowsColumnsAndWindow)
{
    const StatusLayoutCase &c = GetParam();
    // Captures the debug log, so the replacement messages can be counted.
    vmtest::DebugLogFolder log;
    // The screen size the reader falls back to, and the size expected when W or H is 0.
    const QSize screen = vm::primaryScreenSize();
    const vmtest::ConfFile conf;
    // The file is written in GBK through ConfFile, under a section that always names a server.
    const QString path = conf.write(QStringLiteral("[default]\r\nServer=127.0.0.1\r\n") + QString::fromUtf8(c.keys));
    status::StatusConfig read;
    // Reading must give Ready, so a bad value is replaced instead of stopping the read.
    ASSERT_EQ(status::readStatusConfig(path, screen, read), vm::ConfigRead::Ready);
    const int W = c.W ? c.W : screen.width();
    const int H = c.H ? c.H : screen.height();
    EXPECT_EQ(QSize(read.W, read.H), QSize(W, H));
    EXPECT_EQ(read.S, c.S);
    EXPECT_EQ(log.text().count(QStringLiteral("无法使用")), c.logged) << log.text().toStdString();

    // The table is drawn with four data values and its grid lines are counted.
    const status::StatusGeometry g = status::statusGeometry(read);
    const QImage table = status::drawStatusTable(read, {1, 2, 3, 4});
    // Row height is H/7; for AsWritten that is 490 / 7 = 70.
    EXPECT_EQ(g.h, H / 7);
    // Five bands of rows plus one pixel for the closing line: for AsWritten the table is 641 x (5
    // * 70 + 1) = 641 x 351.
    EXPECT_EQ(table.size(), QSize(W, 5 * g.h + 1));
    const vmtest::BoardGrid grid = vmtest::boardGrid(table);
    EXPECT_EQ(grid.horizontal, 6) << "the header and four subjects";
    // For AsWritten, width 641 is odd, so two vertical runs are counted along the header.
    EXPECT_EQ(grid.vertical, W % 2 ? 2 : 1) << "two columns; the right edge falls beyond an even width";

    read.Server = cfg.Server;
    status::TFormMain form(read, *m_dm, m_prompter);
    form.show();
    // The window is placed at the origin, four pixels wider than W.
    EXPECT_EQ(form.geometry(), QRect(0, 0, W + 4, H));
}

// Zero: H=0 gives the screen's size for both W and H, with nothing logged. Negative: W and S are
// logged, and H falls back to the screen too. NotNumbers: hex and exponent notation are not read
// as numbers. Blanks: spaces are trimmed and an empty S reads as 0 without a log. HeightASpeck: an
// H of 2 is logged once and both sizes fall back.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusLayoutTest,
    testing::Values(StatusLayoutCase{"AsWritten", "W=641\r\nH=490\r\nS=20\r\n", 641, 490, 20, 0},
                    StatusLayoutCase{"Missing", "", 0, 0, 0, 0},
                    StatusLayoutCase{"Zero", "W=641\r\nH=0\r\nS=0\r\n", 0, 0, 0, 0},
                    StatusLayoutCase{"Negative", "W=-641\r\nH=490\r\nS=-3\r\n", 0, 0, 0, 2},
                    StatusLayoutCase{"Huge", "W=100000\r\nH=100000\r\nS=100000\r\n", 0, 0, 0, 3},
                    StatusLayoutCase{"NotNumbers", "W=wide\r\nH=0x1E0\r\nS=1e3\r\n", 0, 0, 0, 3},
                    StatusLayoutCase{"Blanks", "W=  640 \r\nH= 480\r\nS=\r\n", 640, 480, 0, 0},
                    StatusLayoutCase{"HeightASpeck", "W=640\r\nH=2\r\n", 0, 0, 0, 1}),
    [](const testing::TestParamInfo<StatusLayoutCase> &i) { return std::string(i.param.name); });

// The board started with something other than a settings file in place of its
// own and the shared one (as a shared folder can hold): it neither hangs nor
// reads without end, but opens its settings dialog with nothing filled in, as
// for a missing file.
class StatusSpecialFileStartTest : public testing::TestWithParam<vmtest::SpecialEntry> {};

TEST_P(StatusSpecialFileStartTest, OpensTheSettingsDialogAsIfTheFileWereMissing)
{
    vmtest::DebugLogFolder log;
    QTemporaryDir root;
    // Bin and conf sit side by side, the layout LoadConfig is given through bin.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Bin")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("conf")));
    const QString bin = root.path() + QStringLiteral("/Bin");
    const QString shared = root.path() + QStringLiteral("/conf/VMQueue.conf");
    const QString own = root.path() + QStringLiteral("/conf/VMStatus.conf");
    // Both the shared file and the board's own file are replaced; makeSpecialEntry returns an
    // empty string on success, otherwise a reason.
    for (const QString &path : {shared, own}) {
        const QString made = vmtest::makeSpecialEntry(GetParam(), path);
        ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    }
    // Watches both paths for 5000 ms; it is expected never to have been released.
    const vmtest::PipeWatchdog watchdog({shared, own}, 5000);
    bool dialogShown = false;
    QString host = QStringLiteral("<none>");
    // Runs once the event loop turns, which happens inside the modal dialog that LoadConfig opens;
    // it records the host field and rejects the dialog.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<status::TFormConfig *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        dialogShown = true;
        host = dlg->RzEditHost->text();
        dlg->done(QDialog::Rejected);   // cancel would end the process
    });
    // A data module rooted at the temporary Bin folder, so its settings come only from there.
    vm::TDM dm(bin);
    vmtest::RecordingPrompter prompter;
    status::StatusConfig started;
    // After the dialog is rejected, LoadConfig reports failure.
    EXPECT_FALSE(status::LoadConfig(started, dm, bin, prompter));
    EXPECT_FALSE(watchdog.released()) << "the board waited on the pipe";
    EXPECT_TRUE(dialogShown);
    // An empty host means the dialog was filled in as for a missing file.
    EXPECT_EQ(host, QString());
    EXPECT_EQ(dm.settings().port, vm::kDefaultDbPort);
    // One LoadConfig log line for each of the two files.
    EXPECT_EQ(log.text().count(QStringLiteral(" - LoadConfig - 配置文件 ")), 2) << log.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, StatusSpecialFileStartTest,
                         testing::ValuesIn(vmtest::kSpecialEntries), testing::PrintToStringParamName());

// Every size the settings accept, through the board's refreshes: every row of
// the grid lies wholly inside the window, below the title panel and above the
// bottom line, where the four subjects do not fit on one page too; where they
// fit, one page holds all four.
struct StatusPageCase {
    const char *name;
    int W, H, S;
    // Whether all four subjects must fit on one page.
    bool allRowsFit;
};
void PrintTo(const StatusPageCase &c, std::ostream *os) { *os << c.name; }
class StatusPageTest : public StatusFormsTest, public testing::WithParamInterface<StatusPageCase> {};

TEST_P(StatusPageTest, EveryRowInsideTheWindowAndAboveTheBottomLine)
{
    const StatusPageCase &c = GetParam();
    // Each case must be at least the smallest height the settings accept for a 1024x768 screen.
    ASSERT_GE(c.H, vm::boardHeightKey(QSize(1024, 768)).min);
    cfg.W = c.W;
    cfg.H = c.H;
    cfg.S = c.S;
    status::TFormMain form(cfg, *m_dm, m_prompter);
    form.show();
    // Four refreshes, because the grid may move to another page between ticks, and each page is
    // checked.
    for (int tick = 1; tick <= 4; ++tick) {
        form.TimerPaintTimer();
        form.LabelBottom->setText(QStringLiteral("网络故障"));
        form.LabelBottom->adjustSize();
        // At least one data row is required; an empty string means every row lies inside the
        // board, below the panel and above the bottom line.
        EXPECT_EQ(vmtest::boardPageFault(form.tableImage(), form.tableTop(), form.rect(), form.PanelTop->height(),
                                         form.LabelBottom->y(), 1).toStdString(), "")
            << "tick " << tick;
        EXPECT_LE(form.LabelBottom->y() + form.LabelBottom->height(), c.H) << "the bottom line on the board";
    }
    // Six horizontal lines: the header's top, the top of each of the four subjects, and the
    // closing line.
    if (c.allRowsFit)
        EXPECT_EQ(vmtest::boardRowLines(form.tableImage()).size(), 6) << "the header and four subjects";
}

// Smallest at 160x120 cannot hold all four subjects, so it is checked only page by page.
INSTANTIATE_TEST_SUITE_P(Table, StatusPageTest,
                         testing::Values(StatusPageCase{"Screen1024x768", 1024, 768, 0, true},
                                         StatusPageCase{"Board700", 800, 700, 0, true},
                                         StatusPageCase{"Board400x300", 400, 300, 0, true},
                                         StatusPageCase{"Board300x200", 300, 200, 0, true},
                                         StatusPageCase{"Board400x300Font40", 400, 300, 40, true},
                                         StatusPageCase{"Smallest", 160, 120, 0, false}),
                         [](const testing::TestParamInfo<StatusPageCase> &i) { return std::string(i.param.name); });

} // namespace
