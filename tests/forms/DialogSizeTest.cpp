// Every dialog of every program, and every main window that is not meant to
// fill its screen, fits a 1024x768 screen: what its layout needs at least and
// the size it opens at, title bar and task bar left aside.
#include "boards/VMDisplay/UnitConfig.h"
#include "boards/VMStatus/UnitConfig.h"
#include "desk/UnitAddDispatch.h"
#include "desk/UnitBaseSet.h"
#include "desk/UnitDispatch.h"
#include "desk/UnitEmpReg.h"
#include "desk/UnitEmployeeReg.h"
#include "desk/UnitFullAdd.h"
#include "desk/UnitFullDisplay.h"
#include "desk/UnitKSCCSet.h"
#include "desk/UnitLogin.h"
#include "desk/UnitMain.h"
#include "desk/UnitMockStuAdd.h"
#include "desk/UnitMockStuImport.h"
#include "desk/UnitMockStuList.h"
#include "desk/UnitOpInfo.h"
#include "desk/UnitPassRec.h"
#include "desk/UnitQueueFixed.h"
#include "desk/UnitQueueInfo.h"
#include "desk/UnitQueueNew.h"
#include "desk/UnitRecharge.h"
#include "desk/UnitRechargeMgr.h"
#include "desk/UnitSearchInfo.h"
#include "desk/UnitSetPrice.h"
#include "desk/UnitStuImport.h"
#include "desk/UnitUnMockLimit.h"
#include "desk/UnitUnMockLimitAdd.h"
#include "desk/UnitUserAdd.h"
#include "desk/UnitUserMgr.h"
#include "feehall/VMFeeDisplay/UnitConfig.h"
#include "feehall/VMFeeSort/FeeQueueFlow.h"
#include "feehall/VMFeeSort/UnitConfig.h"
#include "feehall/VMFeeSort/UnitInput.h"
#include "feehall/VMFeeSort/UnitQueueInfo.h"
#include "feehall/VMFeeSort/UnitSubjectSel.h"
#include "feehall/VMFeeWindow/UnitConfig.h"
#include "feehall/VMFeeWindow/UnitMain.h"
#include "signin/UnitConfig.h"
#include "signin/UnitMain.h"
#include "sorting/UnitConfig.h"
#include "sorting/UnitInput.h"
#include "sorting/UnitOPChoose.h"
#include "sorting/UnitOPChooseEX.h"
#include "sorting/UnitQueueInfo.h"
#include "sorting/UnitQueueOP.h"
#include "sorting/UnitStuChoose.h"
#include "stations/VMChargeVerify/UnitInput.h"
#include "stations/VMChargeVerify/UnitStuChoose.h"
#include "stations/VMEntrance/UnitConfig.h"
#include "stations/VMExamVerify/UnitConfig.h"
#include "verify/UnitConfig.h"
#include "verify/UnitMain.h"

#include "DeskContext.h"
#include "FingerSim.h"
#include "FormStubs.h"
#include "RecordingPrompter.h"
#include "TDMDesk.h"
#include "TestDb.h"
#include "TestSite.h"
#include "TickClock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using formtest::NoWebChecks;
using formtest::SilentVoice;

// A 1024x768 screen less a title bar and a task bar.
constexpr int kScreenWidth = 1024;
// 768 - 30 - 40 leaves 698 pixels of height; widths are checked against the full 1024.
constexpr int kScreenHeight = 768 - 30 - 40;

// What the windows of every program are made with.
struct Parts {
    // References to objects the fixture owns, so a Parts from parts() is valid only during the
    // current test.
    vm::DbConnection &dm;
    desk::DeskContext &desk;
    vm::MessagePrompter &prompter;
    vm::Voice &voice;
    vm::FingerEngine &engine;
    const vm::TickClock &clock;
    verify::WebChecks &web;
    // Path of Program.conf, handed to the settings dialogs.
    QString confPath;
    // The site root; the sign-in finger simulator and the gate station take their directories from
    // it.
    QString siteRoot;
    // What a window works with and does not own: kept until the window is gone.
    std::vector<std::shared_ptr<void>> &kept;

    // Makes a T from the arguments, keeps it until teardown and returns a reference that a window
    // may hold.
    template <typename T, typename... Args>
    T &keep(Args &&...args)
    {
        auto made = std::make_shared<T>(std::forward<Args>(args)...);
        // Stored as shared_ptr<void>, T's own destructor still runs when kept is cleared, because
        // the deleter is captured when the pointer is made.
        kept.push_back(made);
        return *made;
    }
};

// A named recipe for one window; make builds it from the fixture's parts and the test owns the
// result.
struct WindowCase {
    const char *name;
    std::function<std::unique_ptr<QWidget>(Parts &)> make;
};

// Lets gtest report a failing case by its name instead of raw bytes.
void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }

// Database-backed fixture parameterised by WindowCase; each case gets a fresh site, finger
// simulator, connections and desk context.
class DialogSizeTest : public vmtest::DbTest, public testing::WithParamInterface<WindowCase> {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The conf names the local server on the test database's port.
        m_site.writeConf(QStringLiteral("VMQueue.conf"),
                         QStringLiteral("[default]\r\nServer=127.0.0.1\r\nPort=%1\r\nUser=Admin\r\n")
                             .arg(vmtest::testDbPort()));
        // The finger directory is made before the simulator that works in it.
        QDir(m_site.root()).mkpath(QStringLiteral("finger"));
        m_engine = std::make_unique<vm::FingerSim>(m_site.root() + QStringLiteral("/finger"));
        m_dm = connect(QStringLiteral("Program"));
        m_deskDm = std::make_unique<desk::TDMDesk>(m_site.binDir());
        // The desk windows get their own data module over the bin directory, the recording
        // prompter and a fixed operator record.
        m_desk = std::make_unique<desk::DeskContext>(desk::DeskContext{
            *m_deskDm, m_prompter, m_site.binDir(),
            {QStringLiteral("1"), QStringLiteral("Admin"), QStringLiteral("系统管理员")}});
    }
    void TearDown() override
    {
        // Teardown follows dependencies: objects kept for windows first, then the desk context,
        // then the desk data module it refers to, then the connection, and only then the database;
        // the windows themselves are locals of the test body and are already gone.
        m_kept.clear();
        m_desk.reset();
        m_deskDm.reset();
        m_dm.reset();
        DbTest::TearDown();
    }
    Parts parts()
    {
        // Built anew for each test; it only bundles references.
        return {*m_dm, *m_desk, m_prompter, m_voice, *m_engine, m_clock, m_web,
                m_site.confDir() + QStringLiteral("/Program.conf"), m_site.root(), m_kept};
    }

    vmtest::TestSite m_site;
    vmtest::RecordingPrompter m_prompter;
    SilentVoice m_voice;
    vm::ManualTickClock m_clock{100000};
    NoWebChecks m_web;
    std::unique_ptr<vm::FingerSim> m_engine;
    std::unique_ptr<vm::DbConnection> m_dm;
    std::unique_ptr<desk::TDMDesk> m_deskDm;
    std::unique_ptr<desk::DeskContext> m_desk;
    std::vector<std::shared_ptr<void>> m_kept;

    // Shows `window`; whatever else asks something while the returned timer
    // runs is closed (answered No).
    static std::unique_ptr<QTimer> showAnsweringNo(QWidget &window)
    {
        auto answer = std::make_unique<QTimer>();
        // The lambda holds window by reference; the test declares the timer after the window, so
        // the timer is destroyed first and never fires on a destroyed window.
        QObject::connect(answer.get(), &QTimer::timeout, [&window] {
            // Only a modal other than the window itself is closed, so a modal dialog under test is
            // never closed by its own timer.
            if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != &window)
                modal->close();
        });
        answer->start(20);
        // The timer starts before show, so a message box opened in a nested event loop during show
        // is already watched.
        window.show();
        return answer;
    }
};

TEST_P(DialogSizeTest, FitsA1024x768Screen)
{
    Parts p = parts();
    // A factory may keep helper objects in m_kept; those outlive the window, which is destroyed at
    // the end of this body.
    std::unique_ptr<QWidget> window = GetParam().make(p);
    ASSERT_NE(window, nullptr);
    // A window that asks something as it opens is answered No.
    const auto answer = showAnsweringNo(*window);
    // 100 ms lets layouts settle and the timer close start-up questions before sizes are read.
    QTest::qWait(100);
    // A window that takes the size of whatever screen it is on fits any screen:
    // only what its layout needs counts.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The layout's minimumSizeHint is raised by an explicit minimumSize unless that equals the
    // screen size; on a 1024x768 screen a minimum of 1024x768 is ignored, while 800x600 raises the
    // need to at least 800x600.
    QSize needed = window->minimumSizeHint();
    // Without a primary screen the explicit minimum always counts.
    if (!screen || window->minimumSize() != screen->size())
        needed = needed.expandedTo(window->minimumSize());
    EXPECT_LE(needed.width(), kScreenWidth) << "needs " << needed.width() << "x" << needed.height();
    EXPECT_LE(needed.height(), kScreenHeight) << "needs " << needed.width() << "x" << needed.height();
    // Any other opens at a size of its own, or at what its layout prefers as
    // far as the screen allows.
    if (!(window->windowState() & Qt::WindowMaximized)) {
        // A maximised window takes the screen's size, so only a window that is not maximised is
        // held to its opened size.
        const QSize opened = window->size();
        EXPECT_LE(opened.width(), kScreenWidth) << "opens at " << opened.width() << "x" << opened.height();
        EXPECT_LE(opened.height(), kScreenHeight) << "opens at " << opened.width() << "x" << opened.height();
    }
    // Destroyed, not closed: closing a first-start settings dialog ends the process.
    answer->stop();
}

// Every label shows its text as typed (names, numbers and notices come from
// rows, cards and files): none is left to guess whether its text is markup.
TEST_P(DialogSizeTest, LabelsShowTheirTextAsTyped)
{
    Parts p = parts();
    std::unique_ptr<QWidget> window = GetParam().make(p);
    ASSERT_NE(window, nullptr);
    const auto answer = showAnsweringNo(*window);
    // The window is shown briefly so that labels filled in at show time, and any start-up
    // question, have been handled.
    QTest::qWait(50);
    answer->stop();
    // findChildren is recursive by default, so labels inside panels and group boxes are checked
    // too.
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    // A label left at Qt's default AutoText fails even if its current text has no markup.
    for (const QLabel *label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString() << " \""
                                                      << label->text().toStdString() << '"';
}

// Returns a T as a QWidget pointer so every lambda in the case table has the same return type.
template <typename T, typename... Args>
std::unique_ptr<QWidget> make(Args &&...args)
{
    return std::make_unique<T>(std::forward<Args>(args)...);
}

// The settings dialogs keep the configuration they edit for their lifetime.
template <typename Config, typename Dialog>
std::unique_ptr<QWidget> configDialog(Parts &p)
{
    // The config is default-constructed and kept, and the dialog also gets the program connection,
    // the conf path and the prompter.
    return std::make_unique<Dialog>(p.keep<Config>(), p.dm, p.confPath, p.prompter);
}

// The gate stations' main windows with their devices.
std::unique_ptr<QWidget> verifyMain(Parts &p)
{
    // The last two station parts are 0 and a callback that discards its argument.
    return std::make_unique<verify::TFormMain>(
        p.keep<verify::VerifyConfig>(), p.dm,
        verify::StationParts{p.voice, p.engine, p.clock, p.prompter, p.web, p.siteRoot, 0, [](std::uint32_t) {}});
}

std::unique_ptr<QWidget> signinMain(Parts &p)
{
    // The sign-in window owns its voice and finger simulator through Devices; the clock and
    // prompter are borrowed as pointers.
    signin::Devices devices;
    devices.voice = std::make_unique<SilentVoice>();
    // This second simulator works in the same finger directory as the fixture's engine.
    devices.engine = std::make_unique<vm::FingerSim>(p.siteRoot + QStringLiteral("/finger"));
    devices.clock = &p.clock;
    devices.prompter = &p.prompter;
    return std::make_unique<signin::TFormMain>(p.keep<signin::SignInConfig>(), p.dm, std::move(devices));
}

std::unique_ptr<QWidget> feeWindowMain(Parts &p)
{
    // The fee window takes the connection before its config, unlike the configDialog order, so
    // that template does not fit it.
    return std::make_unique<feewindow::TFormMain>(p.dm, p.keep<feewindow::WindowConfig>(), p.prompter);
}

std::unique_ptr<QWidget> feeWindowConfig(Parts &p)
{
    return std::make_unique<feewindow::TFormConfig>(p.dm, p.keep<feewindow::WindowConfig>(), p.confPath, p.prompter);
}

std::unique_ptr<QWidget> sortSlip(Parts &p)
{
    // The slip form gets a kept slip flow over the program connection and the silent voice.
    return std::make_unique<sorting::TFormQueueInfo>(p.keep<sorting::SlipFlow>(p.dm, p.voice));
}

std::unique_ptr<QWidget> sortStuChoose(Parts &p)
{
    // Three identical rows with id 1 on 科目二 give the chooser a list to lay out.
    auto &flow = p.keep<sorting::StuChooseFlow>(p.dm);
    sorting::StuRow row;
    row.id = 1;
    row.Sub = QStringLiteral("科目二");
    return std::make_unique<sorting::TFormStuChoose>(QList<sorting::StuRow>{row, row, row}, flow);
}

// The kiosk screen behind the numbering dialog; nothing is asked of it here.
class NoScreens final : public sorting::SortScreens {
public:
    // Every override does nothing or returns a default value, so the numbering dialog's calls on
    // it have no effect.
    void showStatus(const QString &) override {}
    QString status() const override { return {}; }
    sorting::StuChoice chooseRow(const QList<sorting::StuRow> &, sorting::StuChooseFlow &) override { return {}; }
    int askWalkIn() override { return 0; }
    sorting::WalkInChoice askWalkInEx() override { return {}; }
    sorting::NumberingResult numberWithForm(const sorting::NumberingHandover &) override { return {}; }
    void showSlip(int, int) override {}
};

std::unique_ptr<QWidget> sortQueueOP(Parts &p)
{
    // The numbering flow and the form share one kept site settings instance.
    auto &site = p.keep<sorting::SiteSettings>();
    auto &flow = p.keep<sorting::NumberingFlow>(p.dm, site);
    // The bool argument is a kept false, so any reference the form keeps to it stays valid.
    return std::make_unique<sorting::TFormQueueOP>(flow, site, p.engine, p.keep<bool>(false), p.voice, p.prompter,
                                                   p.keep<NoScreens>());
}

std::unique_ptr<QWidget> feeSlip(Parts &p)
{
    // The fee slip takes the voice as an argument of its own, not through its flow.
    return std::make_unique<feesort::TFormQueueInfo>(p.keep<feesort::FeeQueueFlow>(p.dm), p.voice);
}

std::unique_ptr<QWidget> chargeStuChoose(Parts &)
{
    // The charge chooser opens on three copies of one row named 张三 and needs nothing from Parts.
    charge::ChargeRow row;
    row.id = 1;
    row.Name = QStringLiteral("张三");
    return std::make_unique<charge::TFormStuChoose>(QList<charge::ChargeRow>{row, row, row});
}

std::unique_ptr<QWidget> deskMain(Parts &p)
{
    auto main = std::make_unique<desk::TFormMain>(p.desk);
    // A runLogin that reports success keeps the main window from opening the login during the
    // test.
    main->runLogin = [] { return true; };   // the login is a dialog of its own here
    return main;
}

std::unique_ptr<QWidget> deskRecharge(Parts &p)
{
    // The recharge dialog opens on a balance row with id 1 named 王五.
    desk::BalanceRow row;
    row.id = 1;
    row.Name = QStringLiteral("王五");
    return std::make_unique<desk::TFormRecharge>(p.desk, row);
}

// Each case is named by its name field, giving test names such as
// Every/DialogSizeTest.FitsA1024x768Screen/DeskMain.
INSTANTIATE_TEST_SUITE_P(
    Every, DialogSizeTest,
    testing::Values(
        // The desk: its main window and every dialog.
        WindowCase{"DeskMain", deskMain},
        WindowCase{"DeskLogin", [](Parts &p) { return make<desk::TFormLogin>(p.desk); }},
        WindowCase{"DeskOpInfo", [](Parts &p) { return make<desk::TFormOpInfo>(p.desk); }},
        WindowCase{"DeskUserMgr", [](Parts &p) { return make<desk::TFormUserMgr>(p.desk); }},
        WindowCase{"DeskUserAdd", [](Parts &p) { return make<desk::TFormUserAdd>(p.desk); }},
        WindowCase{"DeskQueueNew", [](Parts &p) { return make<desk::TFormQueueNew>(p.desk); }},
        WindowCase{"DeskQueueInfo", [](Parts &p) { return make<desk::TFormQueueInfo>(p.desk); }},
        WindowCase{"DeskDispatch", [](Parts &p) { return make<desk::TFormDispatch>(p.desk); }},
        WindowCase{"DeskAddDispatch",
                   [](Parts &p) { return make<desk::TFormAddDispatch>(p.desk, 2, QStringLiteral("C1")); }},
        WindowCase{"DeskBaseSet", [](Parts &p) { return make<desk::TFormBaseSet>(p.desk); }},
        WindowCase{"DeskKSCCSet", [](Parts &p) { return make<desk::TFormKSCCSet>(p.desk); }},
        WindowCase{"DeskFullAdd", [](Parts &p) { return make<desk::TFormFullAdd>(p.desk); }},
        WindowCase{"DeskFullDisplay", [](Parts &p) { return make<desk::TFormFullDisplay>(p.desk); }},
        WindowCase{"DeskSearchInfo", [](Parts &p) { return make<desk::TFormSearchInfo>(p.desk); }},
        WindowCase{"DeskEmpReg", [](Parts &p) { return make<desk::TFormEmpReg>(p.desk); }},
        WindowCase{"DeskEmployeeReg", [](Parts &p) { return make<desk::TFormEmployeeReg>(p.desk); }},
        WindowCase{"DeskRecharge", deskRecharge},
        WindowCase{"DeskSetPrice", [](Parts &p) { return make<desk::TFormSetPrice>(p.desk, desk::Money(1000)); }},
        WindowCase{"DeskRechargeMgr", [](Parts &p) { return make<desk::TFormRechargeMgr>(p.desk); }},
        WindowCase{"DeskPassRec", [](Parts &p) { return make<desk::TFormPassRec>(p.desk); }},
        WindowCase{"DeskStuImport", [](Parts &p) { return make<desk::TFormStuImport>(p.desk); }},
        WindowCase{"DeskQueueFixed", [](Parts &p) { return make<desk::TFormQueueFixed>(p.desk); }},
        WindowCase{"DeskMockStuAdd", [](Parts &p) { return make<desk::TFormMockStuAdd>(p.desk); }},
        WindowCase{"DeskMockStuImport", [](Parts &p) { return make<desk::TFormMockStuImport>(p.desk); }},
        WindowCase{"DeskMockStuList", [](Parts &p) { return make<desk::TFormMockStuList>(p.desk); }},
        WindowCase{"DeskUnMockLimit", [](Parts &p) { return make<desk::TFormUnMockLimit>(p.desk); }},
        WindowCase{"DeskUnMockLimitAdd", [](Parts &p) { return make<desk::TFormUnMockLimitAdd>(p.desk); }},
        // The sorting kiosk's dialogs.
        WindowCase{"SortConfig", configDialog<sorting::SortConfig, sorting::TFormConfig>},
        WindowCase{"SortInput", [](Parts &p) { return make<sorting::TFormInput>(p.prompter); }},
        WindowCase{"SortOPChoose", [](Parts &) { return make<sorting::TFormOPChoose>(); }},
        WindowCase{"SortOPChooseEX", [](Parts &p) { return make<sorting::TFormOPChooseEX>(p.voice); }},
        WindowCase{"SortStuChoose", sortStuChoose},
        WindowCase{"SortQueueInfo", sortSlip},
        WindowCase{"SortQueueOP", sortQueueOP},
        // The sign-in station.
        WindowCase{"SignInMain", signinMain},
        WindowCase{"SignInConfig", configDialog<signin::SignInConfig, signin::TFormConfig>},
        // The boards' settings dialogs (the boards themselves fill their screens).
        WindowCase{"DisplayConfig", configDialog<display::DisplayConfig, display::TFormConfig>},
        WindowCase{"StatusConfig", configDialog<status::StatusConfig, status::TFormConfig>},
        WindowCase{"FeeDisplayConfig", configDialog<feedisplay::FeeDisplayConfig, feedisplay::TFormConfig>},
        // The verification gate.
        WindowCase{"VerifyMain", verifyMain},
        WindowCase{"VerifyConfig", configDialog<verify::VerifyConfig, verify::TFormConfig>},
        // The check stations.
        WindowCase{"EntranceConfig", configDialog<entrance::EntranceConfig, entrance::TFormConfig>},
        WindowCase{"ExamVerifyConfig", configDialog<examverify::ExamConfig, examverify::TFormConfig>},
        WindowCase{"ChargeInput", [](Parts &p) { return make<charge::TFormInput>(p.prompter); }},
        WindowCase{"ChargeStuChoose", chargeStuChoose},
        // The fee hall.
        WindowCase{"FeeSortConfig", [](Parts &p) { return make<feesort::TFormConfig>(p.dm, p.confPath, p.prompter); }},
        WindowCase{"FeeSortInput", [](Parts &p) { return make<feesort::TFormInput>(true, p.prompter); }},
        WindowCase{"FeeSortSubjectSel", [](Parts &p) { return make<feesort::TFormSubjectSel>(p.prompter); }},
        WindowCase{"FeeSortQueueInfo", feeSlip},
        WindowCase{"FeeWindowMain", feeWindowMain},
        WindowCase{"FeeWindowConfig", feeWindowConfig}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
