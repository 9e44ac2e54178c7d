// The stations' and kiosks' windows that show names, numbers and texts from
// cards, rows and web services, each opened as its program opens it on a
// 1024x768 screen: whatever they show, the window keeps its frame within the
// screen and every text stands inside the window.
#include "feehall/VMFeeSort/FeeQueueFlow.h"
#include "feehall/VMFeeSort/UnitMain.h"
#include "feehall/VMFeeSort/UnitQueueInfo.h"
#include "feehall/VMFeeWindow/UnitMain.h"
#include "signin/UnitMain.h"
#include "sorting/UnitMain.h"
#include "sorting/UnitQueueInfo.h"
#include "stations/VMChargeVerify/UnitMain.h"
#include "stations/VMExamVerify/UnitMain.h"
#include "verify/UnitMain.h"

#include "ElidedLabel.h"
#include "FingerSim.h"
#include "FormStubs.h"
#include "RecordingPrompter.h"
#include "TestDb.h"
#include "TickClock.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using formtest::NoWebChecks;
using formtest::SilentVoice;

// What the windows are made with; it outlives them.
struct Kit {
    explicit Kit(vm::DbConnection &conn)
        : dm(conn)
    {
    }
    vm::DbConnection &dm;
    vmtest::RecordingPrompter prompter;
    SilentVoice voice;
    NoWebChecks web;
    vm::ManualTickClock clock{100000};
    QTemporaryDir site;   // the gate's day log
    QTemporaryDir fingers;
    vm::FingerSim engine{fingers.path()};
    examverify::ExamConfig examCfg;
    verify::VerifyConfig verifyCfg;
    signin::SignInConfig signInCfg{QStringLiteral("127.0.0.1"), {}, {}, {}, {}};
    sorting::SortConfig sortCfg;
    feewindow::WindowConfig feeWindowCfg{QStringLiteral("127.0.0.1"), 3, 7, {}};
    sorting::SlipFlow slip{dm, voice};
    feesort::FeeQueueFlow feeQueue{dm};

    std::unique_ptr<vm::FingerEngine> ownEngine() const { return std::make_unique<vm::FingerSim>(fingers.path()); }
};

// A window and the labels that take a person's name and number, the status text
// and the greeting (null where the window has none).
struct Window {
    std::unique_ptr<QWidget> form;
    QLabel *name = nullptr;
    QLabel *number = nullptr;
    QLabel *status = nullptr;
    QLabel *greeting = nullptr;
    QWidget *personPanel = nullptr;   // hidden until it shows a person
};

Window examVerify(Kit &k)
{
    auto *f = new examverify::TFormMain(k.examCfg, k.dm, k.prompter, k.ownEngine());
    return {std::unique_ptr<QWidget>(f), f->LabelName, f->LabelIDCardNum, f->LabelStr, f->LabelTopLeft};
}

Window chargeVerify(Kit &k)
{
    auto *f = new charge::TFormMain(k.dm, k.prompter);
    return {std::unique_ptr<QWidget>(f), f->lbName, f->lbIDCardNum, f->LabelStr, nullptr, f->PanelInfo};
}

Window verifyGate(Kit &k)
{
    auto *f = new verify::TFormMain(k.verifyCfg, k.dm,
                                    verify::StationParts{k.voice, k.engine, k.clock, k.prompter, k.web, k.site.path(), 0,
                                                         [](std::uint32_t) {}});
    return {std::unique_ptr<QWidget>(f), f->LabelName, f->LabelIDCardNum, f->LabelStr, f->LabelTopLeft};
}

Window signIn(Kit &k)
{
    signin::Devices devices;
    devices.voice = std::make_unique<SilentVoice>();
    devices.engine = k.ownEngine();
    devices.clock = &k.clock;
    devices.prompter = &k.prompter;
    auto *f = new signin::TFormMain(k.signInCfg, k.dm, std::move(devices));
    return {std::unique_ptr<QWidget>(f), f->LabelName, f->LabelIDCardNum, f->LabelStr, f->LabelTopLeft};
}

Window feeKiosk(Kit &k)
{
    auto *f = new feesort::TFormMain(k.dm, k.prompter);
    return {std::unique_ptr<QWidget>(f), nullptr, nullptr, f->LabelStr, f->LabelTopLeft};
}

Window sortKiosk(Kit &k)
{
    auto *f = new sorting::TFormMain(k.dm, k.sortCfg, k.prompter, std::make_unique<SilentVoice>(), k.ownEngine());
    return {std::unique_ptr<QWidget>(f), nullptr, nullptr, f->LabelStr, f->LabelTopLeft};
}

Window feeWindow(Kit &k)
{
    auto *f = new feewindow::TFormMain(k.dm, k.feeWindowCfg, k.prompter);
    return {std::unique_ptr<QWidget>(f), f->LabelName, f->LabelIDNo};
}

// The kiosks' slips, over their main windows.
Window sortSlip(Kit &k)
{
    auto *f = new sorting::TFormQueueInfo(k.slip);
    return {std::unique_ptr<QWidget>(f), f->LabelInfo};
}

Window feeTicket(Kit &k)
{
    auto *f = new feesort::TFormQueueInfo(k.feeQueue, k.voice);
    return {std::unique_ptr<QWidget>(f), f->LabelName, f->LabelIDCardNum};
}

enum class Content { Person, Status, Greeting };

struct WindowKind {
    const char *name;
    std::function<Window(Kit &)> make;
    bool fullScreen;   // so its program shows it; the others open maximised or at their own size
    std::vector<Content> shows;
};

struct FitCase {
    WindowKind window;
    Content content;
};

const char *contentName(Content c)
{
    switch (c) {
    case Content::Person:
        return "LongNameAndNumber";
    case Content::Status:
        return "LongStatusText";
    case Content::Greeting:
        return "LongGreeting";
    }
    return "";
}

void PrintTo(const FitCase &c, std::ostream *os) { *os << c.window.name << '_' << contentName(c.content); }

// Longer than a line of any of these windows: a name of 30 characters, a site
// name as long as its column holds, a status text as a web service may answer
// it. An identity number of 18 digits must still show whole.
const QString kName = QString(30, QChar(0x6B27));
const QString kNumber = QStringLiteral("110101198001011234");
const QString kGreeting = QString(100, QChar(0x6B27)) + QStringLiteral("欢迎您！");
const QString kStatus =
    QStringLiteral("预约信息核对失败：该考生今日无有效预约记录，请到服务窗口核实身份与预约科目后再行入场，谢谢配合。")
        .repeated(2);

// The whole text is painted: an elided label shows it all, a plain one is wide
// enough for it.
bool shownWhole(const QLabel *label)
{
    if (const auto *elided = qobject_cast<const vm::ElidedLabel *>(label))
        return elided->shownText() == label->text();
    return label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text());
}

class ScreenFitTest : public vmtest::DbTest, public testing::WithParamInterface<FitCase> {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        m_dm = connect(QStringLiteral("screen_fit_dm"));
        m_kit = std::make_unique<Kit>(*m_dm);
    }
    void TearDown() override
    {
        m_window.form.reset();
        m_kit.reset();
        m_dm.reset();
        DbTest::TearDown();
    }

    std::unique_ptr<vm::DbConnection> m_dm;
    std::unique_ptr<Kit> m_kit;
    Window m_window;
};

TEST_P(ScreenFitTest, FrameStaysWithinTheScreen)
{
    const FitCase &c = GetParam();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen.size(), QSize(1024, 768)) << "run through CTest, which gives this binary its screen";
    m_window = c.window.make(*m_kit);
    QWidget &form = *m_window.form;
    if (c.window.fullScreen)
        form.showFullScreen();
    else
        form.show();
    QTest::qWait(20);
    const QRect before = form.frameGeometry();

    switch (c.content) {
    case Content::Person:
        m_window.name->setText(kName);
        if (m_window.number)
            m_window.number->setText(kNumber);
        if (m_window.personPanel)
            m_window.personPanel->show();
        break;
    case Content::Status:
        m_window.status->setText(kStatus);
        break;
    case Content::Greeting:
        m_window.greeting->setText(kGreeting);
        break;
    }
    QTest::qWait(20);

    const QRect frame = form.frameGeometry();
    const std::string at = std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " "
                           + std::to_string(frame.width()) + "x" + std::to_string(frame.height());
    if (c.window.fullScreen)
        EXPECT_TRUE(screen.contains(frame)) << "frame " << at;
    else   // where it stands is the window manager's choice; its size is its own
        EXPECT_TRUE(frame.width() <= screen.width() && frame.height() <= screen.height()) << "frame " << at;
    EXPECT_EQ(frame, before) << "frame " << at;
    // Every text stands inside the window, whole or ended in "…" on purpose.
    for (const QLabel *label : form.findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QRect place(label->mapTo(&form, QPoint()), label->size());
        EXPECT_TRUE(form.rect().contains(place)) << label->text().toStdString();
        const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                      : label->minimumSizeHint().height();
        EXPECT_TRUE(label->width() >= label->minimumSizeHint().width() && label->height() >= needed)
            << "cut: " << label->text().toStdString();
    }
    if (c.content == Content::Person && m_window.number)
        EXPECT_TRUE(shownWhole(m_window.number)) << "the identity number is cut";
}

const std::vector<Content> kAll{Content::Person, Content::Status, Content::Greeting};

// Each window with each kind of text it shows.
std::vector<FitCase> cases()
{
    const WindowKind windows[] = {
        {"ExamVerify", examVerify, true, kAll},
        {"ChargeVerify", chargeVerify, true, {Content::Person, Content::Status}},
        {"VerifyGate", verifyGate, false, kAll},
        {"SignIn", signIn, false, kAll},
        {"FeeKiosk", feeKiosk, true, {Content::Status, Content::Greeting}},
        {"SortKiosk", sortKiosk, true, {Content::Status, Content::Greeting}},
        {"FeeWindow", feeWindow, false, {Content::Person}},
        {"SortSlip", sortSlip, false, {Content::Person}},
        {"FeeTicket", feeTicket, false, {Content::Person}},
    };
    std::vector<FitCase> all;
    for (const WindowKind &w : windows)
        for (const Content c : w.shows)
            all.push_back({w, c});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenFitTest, testing::ValuesIn(cases()), [](const auto &info) {
    return std::string(info.param.window.name) + "_" + contentName(info.param.content);
});

} // namespace
