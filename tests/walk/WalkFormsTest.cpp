// One person with several rows walked through the programs' own windows, the
// card reader simulator serving his card to each station in turn: what each
// window shows is what the window before it wrote.

#include "../../sorting/UnitMain.h"
#include "../../signin/UnitMain.h"
#include "../../verify/UnitMain.h"
#include "../../stations/VMChargeVerify/UnitMain.h"
#include "../../stations/VMExamVerify/UnitMain.h"
#include "../forms/FormStubs.h"

#include "CardReaderSim.h"
#include "DispatchFlow.h"
#include "FingerSim.h"
#include "IdLookup.h"
#include "RecordingPrompter.h"
#include "StudentRows.h"
#include "TcpVerifyClient.h"
#include "TestDb.h"
#include "TestSite.h"
#include "UnitDebugLog.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Declared in the global namespace, alongside QString, so gtest finds it by argument lookup and
// prints QString values as quoted text in failures.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

const QString kName = QStringLiteral("张三");
const QString kId = QStringLiteral("110101199001011234");

using formtest::NoWebChecks;
using formtest::SilentVoice;

// Only masking and the day differ between his rows; every other column keeps insertStudent's
// defaults, so all of them start unprocessed.
struct Booking {
    bool masked = false;
    int dayOffset = 0;
};
struct FormWalkCase {
    const char *name;
    std::vector<Booking> rows;
    int his;
    // When true, the gate's first verification arrives over TCP and the card read follows.
    bool gateByTcpFirst;
};
void PrintTo(const FormWalkCase &c, std::ostream *os) { *os << c.name; }

class WalkFormsTest : public vmtest::DbTest, public testing::WithParamInterface<FormWalkCase> {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Log folder and simulator paths point into the per-test site tree. The finger folder is
        // created first because sign-in and the gate are built on it.
        vm::setDebugLogFolder(m_site.logDir());
        qputenv("HSA_SIM_LOG", (m_site.root() + QStringLiteral("/hsa.log")).toLocal8Bit());
        QDir(m_site.root()).mkpath(QStringLiteral("finger"));
        qputenv("VMQ_FINGER_SIM", (m_site.root() + QStringLiteral("/finger")).toUtf8());
        // Settings apply to every station connection opened below: no finger rounds, charge
        // checking on, no exam slots.
        db().exec(QStringLiteral("update baseinfo_set set FingerTimes=0, ChargeVerify=1, UseKSCC=0, VerifyType=0"));
    }
    void TearDown() override
    {
        // Environment variables are cleared before the database teardown, so the next test starts
        // without them.
        qunsetenv("HSA_SIM_LOG");
        qunsetenv("VMQ_FINGER_SIM");
        DbTest::TearDown();
    }
    int column(int id, const char *name)
    {
        // The column name is spliced into the SQL between backquotes, so only fixed names from
        // this test may be passed.
        return db()
            .scalar(QStringLiteral("select `%1` from student_info where id=:aID").arg(QLatin1String(name)),
                    {{QStringLiteral("aID"), id}})
            .toInt();
    }

    vmtest::TestSite m_site;
    vmtest::CardReaderSim m_card;
    vmtest::RecordingPrompter m_prompter;
    // One manual clock, starting at 100000, is shared by sign-in and the gate, so advancing it
    // moves both.
    vm::ManualTickClock m_clock{100000};
};

// Runs a card tick of a window and holds its timer again: the walk drives each
// station by hand.
template <typename Handler>
void tick(QTimer *timer, Handler handler)
{
    // The timer is stopped after the handler because a handler may restart it; the next step then
    // runs only when the test calls it.
    handler();
    timer->stop();
}

TEST_P(WalkFormsTest, EveryWindowShowsTheRowTheOneBeforeWrote)
{
    const FormWalkCase &c = GetParam();
    // Two hundred unrelated candidates make the lookups choose among many rows, not just his.
    vmtest::insertOtherCandidates(db(), 200);
    std::vector<int> ids;
    for (const Booking &b : c.rows)
        ids.push_back(vmtest::insertStudent(db(),
                                            {{QStringLiteral("Name"), kName},
                                             {QStringLiteral("IDCardNum"), b.masked ? vm::MaskText(kId) : kId},
                                             {QStringLiteral("TestSub"), 2},
                                             {QStringLiteral("CarType"), QStringLiteral("C2")}},
                                            b.dayOffset));
    // His row by index. The remaining ids must stay all zero, as checked at the end.
    const int his = ids.at(size_t(c.his));

    // Each program on its own connection, as on the site's PCs.
    auto chargeDm = connect(QStringLiteral("charge"));
    charge::TFormMain chargeForm(*chargeDm, m_prompter);
    chargeForm.show();
    // Timers are stopped right after show(), so no station reads the card on its own.
    chargeForm.Timer->stop();

    auto kioskDm = connect(QStringLiteral("kiosk"));
    sorting::SortConfig sortCfg;
    sortCfg.ShowTimes = 1;
    // The kiosk and the exam room each get an empty finger folder of their own. Sign-in and the
    // gate share the site's folder named in VMQ_FINGER_SIM.
    QTemporaryDir kioskFingers;
    sorting::TFormMain kiosk(*kioskDm, sortCfg, m_prompter, std::make_unique<SilentVoice>(),
                             std::make_unique<vm::FingerSim>(kioskFingers.path()));
    kiosk.show();
    kiosk.Timer->stop();

    auto signInDm = connect(QStringLiteral("signin"));
    signin::SignInConfig signInCfg{QStringLiteral("127.0.0.1"), {}, {}, {}, {}};
    signin::TFormMain signIn(signInCfg, *signInDm,
                             signin::Devices{std::make_unique<SilentVoice>(),
                                             std::make_unique<vm::FingerSim>(m_site.root() + QStringLiteral("/finger")),
                                             &m_clock, &m_prompter});
    signIn.show();
    signIn.TimerCard->stop();
    signIn.cache().TimerFinger().stop();

    auto gateDm = connect(QStringLiteral("gate"));
    verify::VerifyConfig gateCfg;
    gateCfg.Server = QStringLiteral("127.0.0.1");
    gateCfg.ComPort = QStringLiteral("COM2");
    gateCfg.AddrCode = QStringLiteral("5");
    gateCfg.Direction = QStringLiteral("1");
    // The document kind is derived from the texts set above, not set by hand.
    gateCfg.ZJType = int(gateCfg.kindFromTexts());
    SilentVoice gateVoice;
    vm::FingerSim gateEngine(m_site.root() + QStringLiteral("/finger"));
    NoWebChecks web;
    verify::TFormMain gate(gateCfg, *gateDm,
                           verify::StationParts{gateVoice, gateEngine, m_clock, m_prompter, web, m_site.root(), 0,
                                                [](std::uint32_t) {}});
    gate.show();
    gate.TimerCard->stop();
    // The TCP leg needs the gate's server; without it the walk stops here.
    ASSERT_NE(gate.server(), nullptr);

    auto examDm = connect(QStringLiteral("exam"));
    examverify::ExamConfig examCfg;
    QTemporaryDir examFingers;
    examverify::TFormMain exam(examCfg, *examDm, m_prompter, std::make_unique<vm::FingerSim>(examFingers.path()));
    exam.show();
    exam.TimerCard->stop();

    // The same card stays on the reader for every station until lift().
    m_card.lay(kName, kId);

    // Charge station: checks his row; read again, it shows the marked row.
    tick(chargeForm.Timer, [&] { chargeForm.TimerTimer(); });
    EXPECT_EQ(chargeForm.LabelStr->text(), QStringLiteral("核查通过！"));
    EXPECT_EQ(column(his, "ChargeVerify"), 1);
    tick(chargeForm.Timer, [&] { chargeForm.TimerTimer(); });
    ASSERT_TRUE(chargeForm.PanelInfo->isVisible());
    EXPECT_EQ(chargeForm.lbIDCardNum->text(), db().scalar(QStringLiteral("select IDCardNum from student_info where id=%1").arg(his)).toString());

    // Kiosk: numbers him on the row the station checked (the slip closes by itself).
    tick(kiosk.Timer, [&] { kiosk.TimerTimer(); });
    EXPECT_GT(column(his, "SortSequence"), 0) << kiosk.LabelStr->text().toStdString();

    // The panel left open at the charge station cannot withdraw his mark now.
    QTest::mouseClick(chargeForm.ButtonCancelVerify, Qt::LeftButton);
    EXPECT_EQ(chargeForm.LabelStr->text(), QStringLiteral("考生已排号，不能取消核查！"));
    EXPECT_FALSE(chargeForm.PanelInfo->isVisible());
    EXPECT_EQ(column(his, "ChargeVerify"), 1);

    // Sign-in station.
    tick(signIn.TimerCard, [&] { signIn.TimerCardTimer(); });
    EXPECT_EQ(signIn.LabelStr->text(), QStringLiteral("验证成功！"));
    EXPECT_GT(column(his, "SignInSequence"), 0);

    // The desk's dispatch calls the group's signed-in candidates: his row among them.
    desk::DispatchFlow dispatch(db(), desk::Operator{QStringLiteral("1"), QStringLiteral("op1"), QStringLiteral("王五")});
    dispatch.readSettings();
    dispatch.createCallRec();
    // The call must succeed before the gate is tried; the failure message is printed otherwise.
    const desk::CallOutcome call = dispatch.ButtonCall({2, true, QStringLiteral("C2"), 0, 0}, 10, 1);
    EXPECT_TRUE(call.success) << call.message.toStdString();
    EXPECT_EQ(column(his, "CanVerify"), 1);

    // Gate, by card and over TCP.
    auto overTcp = [&] { return vmtest::askOverTcp(gate.server()->port(), kId.toLatin1()); };
    // The exact reply bytes the gate returns on acceptance over TCP, compared whole.
    const QByteArray accepted = QByteArray::fromHex("AA55AA55000000010000001931");
    if (c.gateByTcpFirst) {
        EXPECT_EQ(overTcp(), accepted);
        // The shared clock moves 600000 between the TCP and the card verification in this order
        // only; the card-first order sends the TCP request right away.
        m_clock.advance(600000);
        tick(gate.TimerCard, [&] { gate.TimerCardTimer(); });
        EXPECT_EQ(gate.LabelStr->text(), QStringLiteral("祝您考试成功！"));
    } else {
        tick(gate.TimerCard, [&] { gate.TimerCardTimer(); });
        EXPECT_EQ(gate.LabelStr->text(), QStringLiteral("祝您考试成功！"));
        EXPECT_EQ(overTcp(), accepted);
    }
    EXPECT_EQ(column(his, "HasVerify"), 1);

    // Exam room.
    tick(exam.TimerCard, [&] { exam.TimerCardTimer(); });
    EXPECT_EQ(exam.LabelStr->text(), QStringLiteral("通过认证，祝您成功"));
    // The exam room must show the same sequence number the kiosk wrote.
    EXPECT_EQ(exam.LabelSequence->text(), QString::number(column(his, "SortSequence")));
    m_card.lift();

    // No other row of his was touched on the way.
    for (const int id : ids) {
        if (id != his)
            EXPECT_EQ(db().scalar(QStringLiteral("select concat(ChargeVerify, SortSequence, SignInSequence, CanVerify, "
                                                 "HasVerify) from student_info where id=%1").arg(id)).toString(),
                      QStringLiteral("00000"));
    }
}

// Three of the walk cases, run through the real windows, covering a second row today, a second row
// tomorrow and three rows with his in the middle.
INSTANTIATE_TEST_SUITE_P(
    Table, WalkFormsTest,
    testing::Values(FormWalkCase{"FullThenMasked", {{false, 0}, {true, 0}}, 0, false},
                    FormWalkCase{"MaskedOfTomorrowImportedLater", {{false, 0}, {true, 1}}, 0, true},
                    FormWalkCase{"ThreeRowsOneOfAnotherDay", {{true, 1}, {false, 0}, {true, 0}}, 1, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
