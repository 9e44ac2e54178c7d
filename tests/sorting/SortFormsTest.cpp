/*
 * Drives the kiosk's Qt forms directly in the SortTest fixture. These are the numbering form with
 * simulated fingerprint drops, the slip countdown, the subject chooser, the settings and input
 * dialogs, and the main window's exit question. SortFormsTest adds a temporary fingerprint folder
 * watched by a FingerSim engine, a started flag, and a RecordingPrompter that captures each
 * message box, so tests assert on caption, text, icon and buttons. Each form is built on the stack
 * with the fixture's numbering, site, voice and screens, given a Handover row and request, then
 * shown and clicked.
 */
#include "SortTestSupport.h"
#include "UnitConfig.h"
#include "UnitInput.h"
#include "UnitMain.h"
#include "UnitQueueInfo.h"
#include "UnitQueueOP.h"
#include "UnitStuChoose.h"

#include "FingerDrop.h"
#include "FingerSim.h"
#include "RecordGrid.h"
#include "RecordingPrompter.h"
#include "SubjectName.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace sorttest;

namespace {

class SortFormsTest : public SortTest {
protected:
    // Writes a finger file into the watched folder, failing the test at once if that cannot be
    // done.
    void drop(const QString &name, const QString &text)
    {
        ASSERT_TRUE(vmtest::dropFinger(fingers.path(), name, text));
    }
public:
    // These are public so the parameter lambdas, which receive the fixture by reference, can reach
    // the database, site, folder and request.
    vm::DbConnection *dm() { return m_dm.get(); }
    sorting::SortRequest manualRequest() const { return manual(); }
    QTemporaryDir fingers;
    // Declared after fingers, so the folder exists before the engine is built on its path.
    vm::FingerSim engine{fingers.path()};
    // Handed to the numbering form by reference. A numbering without fingers leaves it false.
    bool started = false;
    vmtest::RecordingPrompter prompter;
    using SortTest::db;
    using SortTest::site;
    using SortTest::dir;
};

// On a card read the enrolled finger numbers the candidate without "确定".
TEST_F(SortFormsTest, CardReadIsNumberedOnceTheFingerIsEnrolled)
{
    // The form starts by showing the required count, 3. Three drops of the same finger enroll it
    // and number the row.
    site.FingerTimes = 3;
    const int id = addCandidate(db(), Candidate{});
    const sorting::SortRequest read = card();
    sorting::TFormQueueOP form(*numbering, site, engine, started, voice, prompter, *screens);
    form.Handover.rowId = id;
    form.Handover.request = &read;
    form.show();
    EXPECT_EQ(form.EditSex->text(), QStringLiteral("男"));
    EXPECT_EQ(form.EditName->text(), kName);
    EXPECT_EQ(form.LabelIndex->text(), QStringLiteral("3"));
    for (int i = 0; i < 3; ++i)
        drop(QStringLiteral("f%1").arg(i), QStringLiteral("finger-1"));
    // Enrolment finishes through events, so the test waits up to 20 seconds for Result 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Result == 0; }, 20000));
    EXPECT_TRUE(prompter.texts().isEmpty());
    // "1|full number|1" means numbered, full number written, and photo table set.
    EXPECT_EQ(textOf(db(), QStringLiteral("select concat(SortSequence,'|',IDCardNumEX,'|',PhotoTable<>'') from student_info where id=%1").arg(id)),
              QStringLiteral("1|") + kId + QStringLiteral("|1"));
    EXPECT_FALSE(bool(engine.OnEnroll)) << "the events are handed back when the form closes";
}

// A manual entry at a site without fingerprints waits for "确定".
TEST_F(SortFormsTest, ManualEntryWithoutFingerNumbersOnOK)
{
    // FingerTimes is set to 0 both in memory and in baseinfo_set, so the finger group stays
    // hidden.
    site.FingerTimes = 0;
    db().exec(QStringLiteral("update baseinfo_set set FingerTimes=0"));
    const int id = addCandidate(db(), Candidate{});
    const sorting::SortRequest typed = manual();
    sorting::TFormQueueOP form(*numbering, site, engine, started, voice, prompter, *screens);
    form.Handover.rowId = id;
    form.Handover.request = &typed;
    form.show();
    EXPECT_FALSE(form.GroupBoxFinger->isVisible());
    // The result stays -1 until OK numbers the row; the photo table is then left empty.
    EXPECT_EQ(form.Result, -1);
    form.ButtonOK->click();
    EXPECT_EQ(form.Result, 0);
    EXPECT_EQ(textOf(db(), QStringLiteral("select concat(SortSequence,'|',PhotoTable) from student_info where id=%1").arg(id)),
              QStringLiteral("1|"));
    EXPECT_FALSE(started);
}

// The kiosk's session is lost while the numbering form waits: the press fails
// with its message, and the retry the message invites numbers the same
// candidate, with or without exam slots.
struct LostSessionCase {
    const char *name;
    int useKscc;
    const char *failure;
    friend void PrintTo(const LostSessionCase &c, std::ostream *os) { *os << c.name; }
};
class NumberingRetryTest : public SortFormsTest, public testing::WithParamInterface<LostSessionCase> {};

TEST_P(NumberingRetryTest, RetryAfterALostSessionNumbersTheCandidate)
{
    site.UseKSCC = GetParam().useKscc;
    site.FingerTimes = 0;
    db().exec(QStringLiteral("update baseinfo_set set FingerTimes=0"));
    // Adds a named slot 2 to match the row's KSCC.
    db().exec(QStringLiteral("insert into baseinfo_kscc set KSCC=2, CCName='第2场'"));
    Candidate c;
    c.kscc = 2;
    const int id = addCandidate(db(), c);
    const sorting::SortRequest typed = manual();
    sorting::TFormQueueOP form(*numbering, site, engine, started, voice, prompter, *screens);
    form.Handover.rowId = id;
    form.Handover.request = &typed;
    form.show();
    // Killing the fixture's own connection drops the session the form is waiting on.
    db().exec(QStringLiteral("KILL CONNECTION %1").arg(m_dm->scalar(QStringLiteral("select connection_id()")).toInt()));

    form.ButtonOK->click();
    // The first press fails: Result stays -1, one failure text is shown, and OK is enabled again.
    EXPECT_EQ(form.Result, -1);
    EXPECT_EQ(prompter.texts(), QStringList{QString::fromUtf8(GetParam().failure)});
    ASSERT_TRUE(form.ButtonOK->isEnabled());

    // The second press numbers the same row with no further prompt. That number is 1 in both slot
    // and no-slot cases.
    form.ButtonOK->click();
    EXPECT_EQ(form.Result, 0);
    EXPECT_EQ(form.Handover.rowId, id);
    EXPECT_EQ(prompter.texts().size(), 1) << prompter.lastText().toStdString();
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=%1").arg(id)), 1);
    EXPECT_FALSE(debugLog().contains(QStringLiteral("no candidate row"))) << debugLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, NumberingRetryTest,
                         testing::Values(LostSessionCase{"SlotSite", 1, "操作失败，请检查网络状况并重试！"},
                                         LostSessionCase{"NoSlots", 0, "操作失败，请重试！"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SortFormsTest, SlipCountsDownAndCloses)
{
    Candidate c;
    c.sortSequence = 8;
    const int id = addCandidate(db(), c);
    sorting::SlipFlow slipFlow(*m_dm, voice);
    sorting::TFormQueueInfo slip(slipFlow);
    // With ten seconds, nine direct ticks leave 1 shown and the form open. The tenth tick reaches
    // 0 and closes it.
    slip.Seconds = 10;
    slip.RowId = id;
    slip.Root = dir.path();
    slip.show();
    EXPECT_EQ(slip.LabelSequence->text(), QStringLiteral("8"));
    for (int i = 0; i < 9; ++i)
        slip.TimerTimer();
    EXPECT_TRUE(slip.isVisible());
    EXPECT_EQ(slip.LabelSeconds->text(), QStringLiteral("1"));
    slip.TimerTimer();
    EXPECT_FALSE(slip.isVisible());
    EXPECT_EQ(slip.LabelSeconds->text(), QStringLiteral("0"));
}

TEST_F(SortFormsTest, ChooserListsTheRowsAndTakesTheCurrentOne)
{
    sorting::StuRow a;
    a.id = 11;
    a.TestSub = 2;
    a.Name = kName;
    a.IDCardNum = kId;
    a.SchoolName = QStringLiteral("驾校甲");
    a.CarType = QStringLiteral("C1");
    sorting::StuRow b = a;
    b.id = 12;
    b.TestSub = 3;
    sorting::StuChooseFlow chooseFlow(*m_dm);
    sorting::TFormStuChoose chooser({a, b}, chooseFlow);
    chooser.show();
    ASSERT_EQ(chooser.DBGrid->rowCount(), 2);
    EXPECT_EQ(chooser.DBGrid->item(0, 1)->text(), QStringLiteral("驾校甲"));
    // Record numbers count from 1, so the first line is record 1.
    EXPECT_EQ(chooser.DBGrid->currentRecordNumber(), 1) << "the first record is current";
    // Selecting the second line (b, id 12) and pressing Next hands back its id and subject 3, and
    // closes the chooser.
    chooser.DBGrid->setCurrentCell(1, 1);
    chooser.ButtonNext->click();
    EXPECT_EQ(chooser.Choice.rowId, 12);
    EXPECT_EQ(chooser.Choice.subject, 3);
    EXPECT_FALSE(chooser.isVisible());
}

using Icon = vm::MessagePrompter::Icon;
using Default = vm::MessagePrompter::Default;

// Declared ahead, so BoxCase's drive can take the fixture by reference.
class SortMessageBoxTest;

struct BoxCase {
    const char *name;
    std::function<void(SortMessageBoxTest &)> drive;   // opens the form and makes it ask
    const char *caption;
    const char *text;
    Icon icon;
    // Plain boxes leave question false. Only question cases compare the default button.
    bool question = false;
    Default def = Default::Yes;
    friend void PrintTo(const BoxCase &c, std::ostream *os) { *os << c.name; }
};

class SortMessageBoxTest : public SortFormsTest, public testing::WithParamInterface<BoxCase> {
public:
    // The settings dialog of a kiosk without its file; `host` typed.
    void config(const QString &host, bool noSubject, vm::DbConnection &dm)
    {
        sorting::SortConfig c;
        sorting::TFormConfig dialog(c, dm, dir.filePath(QStringLiteral("VMSort.conf")), prompter);
        dialog.RzEditHost->setText(host);
        // Unchecks all four subject boxes to reach the no-subject warning.
        if (noSubject)
            for (QCheckBox *b : {dialog.CheckBox1, dialog.CheckBox2, dialog.CheckBox3, dialog.CheckBox4})
                b->setChecked(false);
        dialog.BtnLogIn->click();
    }
    // The numbering form over `rowId`, "确定" pressed once it is shown.
    void numberingForm(int rowId, const sorting::SortRequest &request)
    {
        sorting::TFormQueueOP form(*numbering, site, engine, started, voice, prompter, *screens);
        form.Handover.rowId = rowId;
        form.Handover.request = &request;
        form.show();
        // OK is pressed only when it is enabled. Otherwise the box raised while the form loads
        // must be the only one.
        if (form.ButtonOK->isEnabled())
            form.ButtonOK->click();
    }
};

// Each box of the kiosk with the caption, icon and buttons it has always had.
TEST_P(SortMessageBoxTest, CaptionIconAndButtons)
{
    // Questions and plain boxes are recorded apart. Exactly one box of the expected kind must be
    // raised and none of the other kind.
    GetParam().drive(*this);
    const QString caption = QString::fromUtf8(GetParam().caption);
    const QString text = QString::fromUtf8(GetParam().text);
    if (GetParam().question) {
        ASSERT_EQ(prompter.questions.size(), 1);
        EXPECT_TRUE(prompter.shown.isEmpty());
        EXPECT_EQ(prompter.questions[0].caption, caption);
        EXPECT_EQ(prompter.questions[0].text, text);
        EXPECT_EQ(prompter.questions[0].icon, GetParam().icon);
        EXPECT_EQ(prompter.questions[0].def, GetParam().def);
        return;
    }
    ASSERT_EQ(prompter.shown.size(), 1) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(prompter.shown[0].caption, caption);
    EXPECT_EQ(prompter.shown[0].text, text);
    EXPECT_EQ(prompter.shown[0].icon, GetParam().icon);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SortMessageBoxTest,
    testing::Values(
        BoxCase{"ConfigNoServer", [](SortMessageBoxTest &t) { t.config({}, false, *t.dm()); },
                "提示", "请填写服务器地址！", Icon::Warning},
        BoxCase{"ConfigNoSubject",
                [](SortMessageBoxTest &t) { t.config(QStringLiteral("127.0.0.1"), true, *t.dm()); },
                "提示", "请选择排号科目！", Icon::Warning},
        BoxCase{"ConfigServerUnreachable",
                [](SortMessageBoxTest &t) {
                    // A settings login against an unreachable server shows its box with no icon.
                    vm::DbSettings bad = vmtest::testDbSettings();
                    bad.port = 1;
                    vm::DbConnection nowhere(QStringLiteral("nowhere"), bad);
                    t.config(QStringLiteral("127.0.0.1"), false, nowhere);
                },
                "提示", "服务器连接失败，请确认服务器地址是否正确！", Icon::None},
        BoxCase{"InputNoNumber",
                [](SortMessageBoxTest &t) {
                    sorting::TFormInput input(t.prompter);
                    input.show();
                    input.ButtonOK->click();
                },
                "提示", "请输入您的证件号码！", Icon::Warning},
        BoxCase{"NumberingNoName",
                [](SortMessageBoxTest &t) {
                    t.site.FingerTimes = 0;
                    t.db().exec(QStringLiteral("update baseinfo_set set FingerTimes=0"));
                    Candidate c;
                    c.name.clear();
                    t.numberingForm(addCandidate(t.db(), c), t.manualRequest());
                },
                "提示", "请填写姓名！", Icon::Warning},
        BoxCase{"NumberingNoFinger",
                [](SortMessageBoxTest &t) {
                    t.db().exec(QStringLiteral("update baseinfo_set set FingerTimes=3"));
                    t.numberingForm(addCandidate(t.db(), Candidate{}), t.manualRequest());
                },
                "提示", "请采集指纹！", Icon::Warning},
        BoxCase{"NumberingRowUnreadable",
                [](SortMessageBoxTest &t) { t.numberingForm(999999, t.manualRequest()); },
                "提示", "网络故障，请返回主界面后再试！", Icon::Warning},
        BoxCase{"MissingReaderLibrary",
                [](SortMessageBoxTest &t) {
                    sorting::SortConfig c;
                    c.IDReaderType = 1;
                    // The library check returns false when the probe reports the library absent,
                    // and raises a critical box naming it.
                    EXPECT_FALSE(sorting::CheckReaderLibrary(c, t.prompter, [] { return false; }));
                },
                "VMSort - 系统错误", "无法启动此程序，因为计算机中丢失 libsdtapi_jl.so。尝试重新安装该程序以解决此问题。",
                Icon::Critical},
        BoxCase{"EscAsksBeforeLeaving",
                [](SortMessageBoxTest &t) {
                    // The recorded exit question is answered false.
                    t.prompter.answer = false;
                    sorting::SortConfig c;
                    sorting::TFormMain main(*t.dm(), c, t.prompter, std::make_unique<RecordingVoice>(),
                                            std::make_unique<vm::FingerSim>(t.fingers.path()));
                    main.show();
                    QTest::keyClick(&main, Qt::Key_Escape);
                },
                "提示", "确定要退出吗?", Icon::Question, true, Default::Yes}),
    [](const auto &info) { return std::string(info.param.name); });

// The chooser opens with every column and every line in view, no scroll bar,
// inside the kiosk's screen, with lines tall enough for a finger.
TEST_F(SortFormsTest, ChooserShowsEveryColumnAndRowWithoutScrolling)
{
    // Four rows, one per subject, with a long name and school to test column widths. Only subjects
    // 2 and 3 carry a car type.
    QList<sorting::StuRow> rows;
    for (int sub = 1; sub <= 4; ++sub) {
        sorting::StuRow r;
        r.id = sub;
        r.TestSub = sub;
        r.Sub = vm::subjectName(sub);
        r.Name = QStringLiteral("欧阳长名字");
        r.IDCardNum = kId;
        r.SchoolName = QStringLiteral("某某市某某区安全驾驶培训学校");
        r.CarType = sub == 2 || sub == 3 ? QStringLiteral("C1") : QString();
        rows << r;
    }
    sorting::StuChooseFlow chooseFlow(*m_dm);
    sorting::TFormStuChoose chooser(rows, chooseFlow);
    chooser.show();
    QCoreApplication::processEvents();
    const vm::RecordGrid *grid = chooser.DBGrid;
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    const int last = grid->columnCount() - 1;
    // The last column's right edge must lie inside the viewport.
    EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width());
    for (int c = 1; c < grid->columnCount(); ++c) {
        const QString header = grid->horizontalHeaderItem(c)->text();
        // Every column after the first must be at least as wide as its header text.
        EXPECT_GE(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(header)) << header.toStdString();
    }
    EXPECT_GE(grid->columnWidth(1), grid->fontMetrics().horizontalAdvance(rows[0].SchoolName));
    // The fourth line's bottom edge must lie inside the viewport, and each line must be at least
    // 40 pixels tall.
    EXPECT_LE(grid->rowViewportPosition(3) + grid->rowHeight(3), grid->viewport()->height());
    EXPECT_GE(grid->rowHeight(0), 40);
    // The whole window frame must fit the primary screen's available area.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(chooser.frameGeometry().width(), screen.width());
    EXPECT_LE(chooser.frameGeometry().height(), screen.height());
}

} // namespace
