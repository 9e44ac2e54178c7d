// The entrance station's decisions against the real database, with the card
// reader simulator, the speech log, the booking-service stub and the door
// controller simulator on a pseudo-terminal.
#include "EntranceFlow.h"
#include "StationTestSupport.h"

#include "CardReaderSim.h"
#include "DebugLogFolder.h"
#include "IdLookup.h"
#include "TestDb.h"
#include "WebStub.h"

#include "PTR516.h"
#include "StudentRows.h"

#include <gtest/gtest.h>

namespace {

using entrance::EntranceFlow;
using entrance::EntrySource;
using namespace stationtest;

const QString kName = QStringLiteral("张三");
const QString kId = QStringLiteral("110101199001011234");
const QString kStaffCard = QStringLiteral("8800123");
constexpr int kGatePort = 8;
const QString kPassText = QStringLiteral("验证通过！");
const QString kPassSpoken = QStringLiteral("请通行");
const QString kRefused = QStringLiteral("验证失败");
const QString kStaff = QStringLiteral("工作人员");
const QString kCandidate = QStringLiteral("考生");
// GX_MjOpenDoor(8, 1, 1, 10) as the controller receives it.
const QString kOpenFrame = QStringLiteral("AA 00 00 00 01 02 6A 02 01 0A CA");

class EntranceTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        m_dm = connect(QStringLiteral("entrance_dm"));
        m_flow = std::make_unique<EntranceFlow>(*m_dm, m_cfg, m_speech.voice(), m_time.clock,
                                                [this](std::uint32_t ms) { m_time.sleep(ms); });
        m_flow->StartClearTimer = [this] { ++m_clearTimerStarts; };
    }
    void TearDown() override
    {
        m_flow->FormCloseQuery();
        m_flow.reset();
        m_dm.reset();
        DbTest::TearDown();
    }

    void useGate()
    {
        m_cfg.iPort = QString::number(kGatePort);
        m_cfg.iJQH = QStringLiteral("1");
        m_cfg.iNo = QStringLiteral("1");
        m_cfg.iDelay = QStringLiteral("10");
    }
    // An identity card on the reader for one card tick.
    void readCard(const QString &name, const QString &number, bool withPhoto = true)
    {
        m_card.lay(name, number, withPhoto);
        m_flow->TimerCardTimer();
        m_card.lift();
    }
    // A staff card typed by the keyboard-wedge reader.
    void typeCard(const QString &digits)
    {
        for (const QChar c : digits)
            m_flow->KeyDigit(c);
        m_flow->KeyEnter();
    }
    void present(EntrySource source, const QString &name, const QString &number)
    {
        if (source == EntrySource::IdCard)
            readCard(name, number);
        else
            typeCard(number);
    }
    int passRecords() { return count(db(), QStringLiteral("select count(*) from employee_pass_rec")); }
    const entrance::EntranceScreen &screen() const { return m_flow->screen(); }

    vmtest::DebugLogFolder m_log;
    std::unique_ptr<vm::DbConnection> m_dm;
    entrance::EntranceConfig m_cfg;
    SpeechLog m_speech;
    vmtest::CardReaderSim m_card;
    TestTime m_time;
    std::unique_ptr<EntranceFlow> m_flow;
    int m_clearTimerStarts = 0;
};

// ---- who passes, and what the station shows, speaks and writes ----

enum class Rows { None, Candidate, CandidateMasked, CandidateYesterday, CandidateOtherName, Staff, StaffAndCandidate,
                  DeletedStaff, DeletedStaffAndCandidate, ShortNumberCandidate, ShortNumberStaffAndCandidate };

struct EntryCase {
    const char *name;
    Rows rows;
    EntrySource source;
    const char *number;        // nullptr: kId
    const char *shown;
    const char *type;          // empty: nobody shown
    const char *shownNumber;   // number label
    int passRecords;
};

void PrintTo(const EntryCase &c, std::ostream *os) { *os << c.name; }

class EntranceDecisionTest : public EntranceTest, public testing::WithParamInterface<EntryCase> {
protected:
    void arrange(Rows rows)
    {
        CandidateRow candidate{kName, kId};
        switch (rows) {
        case Rows::None:
            break;
        case Rows::Candidate:
            insertCandidate(db(), candidate);
            break;
        case Rows::CandidateMasked:
            candidate.idCardNum = vm::MaskText(kId);
            insertCandidate(db(), candidate);
            break;
        case Rows::CandidateYesterday:
            candidate.dayOffset = -1;
            insertCandidate(db(), candidate);
            break;
        case Rows::CandidateOtherName:
            candidate.name = QStringLiteral("李四");
            insertCandidate(db(), candidate);
            break;
        case Rows::Staff:
            insertEmployee(db(), kName, kId, kStaffCard);
            break;
        case Rows::StaffAndCandidate:
            insertCandidate(db(), candidate);
            insertEmployee(db(), kName, kId, kStaffCard);
            break;
        case Rows::DeletedStaff:
            insertEmployee(db(), kName, kId, kStaffCard, 1);
            break;
        case Rows::DeletedStaffAndCandidate:
            insertCandidate(db(), candidate);
            insertEmployee(db(), kName, kId, kStaffCard, 1);
            break;
        case Rows::ShortNumberCandidate:
            candidate.idCardNum = QStringLiteral("A1234567");
            insertCandidate(db(), candidate);
            break;
        case Rows::ShortNumberStaffAndCandidate:
            candidate.idCardNum = QStringLiteral("A1234567");
            insertCandidate(db(), candidate);
            insertEmployee(db(), kName, candidate.idCardNum, kStaffCard);
            break;
        }
    }
};

TEST_P(EntranceDecisionTest, ShowsSpeaksAndRecords)
{
    const EntryCase &c = GetParam();
    arrange(c.rows);
    const QString number = c.number ? QString::fromUtf8(c.number) : kId;
    present(c.source, kName, number);

    const QString shown = QString::fromUtf8(c.shown);
    const bool passed = shown == kPassText;
    EXPECT_EQ(screen().LabelStr, shown);
    EXPECT_EQ(m_speech.texts(), QStringList{passed ? kPassSpoken : shown});
    EXPECT_EQ(screen().LabelType, QString::fromUtf8(c.type));
    EXPECT_EQ(screen().LabelName, passed ? kName : QString());
    EXPECT_EQ(screen().LabelIDCardNum, QString::fromUtf8(c.shownNumber));
    // Only an identity card brings a photo.
    EXPECT_EQ(!screen().ImagePhoto.isNull(), passed && c.source == EntrySource::IdCard);
    EXPECT_EQ(m_clearTimerStarts, passed ? 1 : 0);
    EXPECT_EQ(passRecords(), c.passRecords);
    EXPECT_EQ(count(db(), QStringLiteral("select count(*) from student_info where ChargeVerify<>0 or HasVerify<>0")), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, EntranceDecisionTest, testing::Values(
    EntryCase{"CandidateToday", Rows::Candidate, EntrySource::IdCard, nullptr, "验证通过！", "考生",
              "110101199001011234", 0},
    EntryCase{"BookedUnderMaskedNumber", Rows::CandidateMasked, EntrySource::IdCard, nullptr, "验证通过！", "考生",
              "110101******011234", 0},
    EntryCase{"ShortNumberMatchesWhole", Rows::ShortNumberCandidate, EntrySource::IdCard, "A1234567", "验证通过！",
              "考生", "A1234567", 0},
    // A number that has no masked form still finds both halves of the lookup.
    EntryCase{"ShortNumberStaffBeforeCandidate", Rows::ShortNumberStaffAndCandidate, EntrySource::IdCard, "A1234567",
              "验证通过！", "工作人员", "A1234567", 1},
    EntryCase{"CandidateOfYesterday", Rows::CandidateYesterday, EntrySource::IdCard, nullptr, "验证失败", "", "", 0},
    EntryCase{"NameMustMatch", Rows::CandidateOtherName, EntrySource::IdCard, nullptr, "验证失败", "", "", 0},
    EntryCase{"NoRowNoBookingCheck", Rows::None, EntrySource::IdCard, nullptr, "验证失败", "", "", 0},
    EntryCase{"StaffByIdentityCard", Rows::Staff, EntrySource::IdCard, nullptr, "验证通过！", "工作人员",
              "110101199001011234", 1},
    EntryCase{"StaffWhoIsAlsoCandidateToday", Rows::StaffAndCandidate, EntrySource::IdCard, nullptr, "验证通过！",
              "工作人员", "110101199001011234", 1},
    EntryCase{"DeletedStaffWhoIsCandidate", Rows::DeletedStaffAndCandidate, EntrySource::IdCard, nullptr,
              "验证通过！", "考生", "110101199001011234", 0},
    EntryCase{"StaffCard", Rows::Staff, EntrySource::StaffCard, "8800123", "验证通过！", "工作人员",
              "110101199001011234", 1},
    EntryCase{"DeletedStaffCard", Rows::DeletedStaff, EntrySource::StaffCard, "8800123", "验证失败", "", "", 0},
    EntryCase{"UnknownStaffCard", Rows::Staff, EntrySource::StaffCard, "8800999", "验证失败", "", "", 0},
    // A staff card is never looked up among the candidates.
    EntryCase{"StaffCardIsNoIdentityCard", Rows::Candidate, EntrySource::StaffCard, "110101199001011234", "验证失败",
              "", "", 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A candidate booked twice today, once under the masked number: the row shown
// is the lowest id's, not that of whichever row the server's index returns first.
TEST_F(EntranceTest, AmongCandidateRowsTheLowestIdIsShown)
{
    insertCandidate(db(), {kName, kId, 2});
    insertCandidate(db(), {kName, vm::MaskText(kId), 3});
    vmtest::insertOtherCandidates(db(), 3000);
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, kPassText);
    EXPECT_EQ(screen().LabelIDCardNum, kId);
}

// The row shown is his row, the one the other programs take: a numbered row
// before an untouched duplicate of a lower id.
TEST_F(EntranceTest, AmongCandidateRowsHisRowIsShown)
{
    insertCandidate(db(), {kName, kId, 2});
    CandidateRow numbered{kName, vm::MaskText(kId), 2};
    numbered.sortSequence = 6;
    insertCandidate(db(), numbered);
    vmtest::insertOtherCandidates(db(), 300);
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, kPassText);
    EXPECT_EQ(screen().LabelIDCardNum, vm::MaskText(kId));
}

// A number that is empty or blank is nobody's, however it reaches the lookup:
// neither a staff member registered by his staff card alone nor a candidate
// row whose number was never filled in passes under it.
TEST_F(EntranceTest, EmptyNumberMatchesNoEmptyRow)
{
    insertEmployee(db(), kName, QString(), kStaffCard);
    insertCandidate(db(), {QString(), QString()});
    insertCandidate(db(), {QString(), QStringLiteral(" ")});
    for (const QString &number : {QString(), QStringLiteral(" "), QStringLiteral("              ")}) {
        m_flow->TryCheckEntry(number, EntrySource::IdCard);
        EXPECT_EQ(screen().LabelStr, kRefused) << number.size();
        EXPECT_TRUE(screen().LabelType.isEmpty()) << number.size();
    }
    EXPECT_EQ(passRecords(), 0);
}

// ---- the booking service for persons not found ----

TEST_F(EntranceTest, BookingServiceAskedOnlyForConfiguredSubjects)
{
    vmtools::WebStubThread stub;
    qputenv("VMQ_WEB_DEFAULT_BASE", stub.base().toUtf8());
    CtrlSim ctrl(kGatePort);
    ASSERT_TRUE(ctrl.started());
    useGate();
    m_cfg.CheckYY = QStringLiteral("1");
    m_cfg.CheckYY_UseDef = QStringLiteral("1");
    m_cfg.CheckYY_JKXLH = QStringLiteral("JK01");
    m_cfg.CheckYY_QQLX = QStringLiteral("Q02");
    m_cfg.CheckYY_KCDM[2] = QStringLiteral("K3");
    m_flow->FormShow();
    ASSERT_TRUE(m_flow->GateReady());

    const QString key = kId + QStringLiteral(",3");
    stub.stub().setAnswer(QStringLiteral("executeMethod"), key,
                          QStringLiteral("{\"code\":\"0\",\"message\":\"预约核查失败\"}"));
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, QStringLiteral("您没有预约"));
    EXPECT_EQ(m_speech.texts(), QStringList{QStringLiteral("您没有预约")});
    int bookingRequests = 0;
    for (const auto &r : stub.stub().requests())
        bookingRequests += r.operation == QStringLiteral("executeMethod");
    EXPECT_EQ(bookingRequests, 1);
    EXPECT_TRUE(ctrl.frames().isEmpty());

    stub.stub().setAnswer(QStringLiteral("executeMethod"), key, QStringLiteral("{\"code\":\"1\",\"message\":\"\"}"));
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, kPassText);
    EXPECT_EQ(screen().LabelName, kName);
    EXPECT_TRUE(screen().LabelIDCardNum.isEmpty());
    EXPECT_TRUE(screen().LabelType.isEmpty());
    EXPECT_EQ(ctrl.frames(), QStringList{kOpenFrame});
    EXPECT_EQ(passRecords(), 0);
    qunsetenv("VMQ_WEB_DEFAULT_BASE");
}

// ---- the repeat filter ----

TEST_F(EntranceTest, SameCardWithinFiveSecondsIsShownOnce)
{
    insertCandidate(db(), {kName, kId});
    readCard(kName, kId);
    m_time.clock.advance(5000);
    readCard(kName, kId);
    EXPECT_TRUE(screen().LabelStr.isEmpty());
    EXPECT_TRUE(screen().LabelName.isEmpty());
    // The window counts from the last shown pass, not from the refused repeat.
    m_time.clock.advance(1);
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, kPassText);
    EXPECT_EQ(m_speech.texts(), (QStringList{kPassSpoken, kPassSpoken}));
}

TEST_F(EntranceTest, StaffRepeatsAreShownAndRecordedOnce)
{
    insertEmployee(db(), kName, kId, kStaffCard);
    typeCard(kStaffCard);
    m_time.clock.advance(1000);
    typeCard(kStaffCard);
    EXPECT_TRUE(screen().LabelType.isEmpty());
    EXPECT_EQ(passRecords(), 1);
    EXPECT_EQ(m_speech.texts().size(), 1);

    // The identity card of the same person is another number: shown again.
    m_time.clock.advance(1000);
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelType, kStaff);
    EXPECT_EQ(passRecords(), 2);
    EXPECT_EQ(m_speech.texts().size(), 2);
}

// A staff member's identity card left on the reader is read on every tick;
// the desk's pass records must say how often he went through the gate, also
// when the reader leaves no photo to show (the fault is logged once, not per pass).
class StaffCardHeldTest : public EntranceTest, public testing::WithParamInterface<bool> {};

TEST_P(StaffCardHeldTest, OnePassRecordPerGateOpening)
{
    const bool photo = GetParam();
    CtrlSim ctrl(kGatePort);
    ASSERT_TRUE(ctrl.started());
    useGate();
    const int staff = insertEmployee(db(), kName, kId, kStaffCard);
    m_flow->FormShow();
    ASSERT_TRUE(m_flow->GateReady());

    m_card.lay(kName, kId, photo);
    for (int tick = 0; tick < 5; ++tick) {   // read at 0, 1.5, 3, 4.5 and 6 s: passes at 0 and 6 s
        m_flow->TimerCardTimer();
        m_time.clock.advance(1500);
    }
    m_card.lift();
    EXPECT_EQ(ctrl.frames(), (QStringList{kOpenFrame, kOpenFrame}));
    EXPECT_EQ(passRecords(), 2);
    EXPECT_EQ(count(db(), QStringLiteral("select count(*) from employee_pass_rec where EmployeeID=%1").arg(staff)), 2);
    EXPECT_EQ(m_speech.texts(), (QStringList{kPassSpoken, kPassSpoken}));
    EXPECT_EQ(screen().LabelStr, kPassText);
    EXPECT_EQ(screen().ImagePhoto.isNull(), !photo);
    const QStringList logged = m_log.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(logged.size(), photo ? 0 : 1) << m_log.text().toStdString();
    if (!photo) {
        EXPECT_TRUE(logged[0].contains(QStringLiteral("VMEntrance - CheckEntry - 程序异常：")));
        // The next readable photo ends the fault.
        m_time.clock.advance(6000);
        readCard(kName, kId);
        EXPECT_TRUE(m_log.text().contains(QStringLiteral("（又出现1次，已恢复）"))) << m_log.text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Photo, StaffCardHeldTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "Readable" : "Unreadable"; });

TEST_F(EntranceTest, RepeatFilterTellsStaffFromCandidates)
{
    // A staff card whose number is a candidate's identity number.
    insertEmployee(db(), QStringLiteral("王五"), QStringLiteral("120101198001011111"), kId);
    insertCandidate(db(), {kName, kId});
    typeCard(kId);
    EXPECT_EQ(screen().LabelType, kStaff);
    m_time.clock.advance(1000);
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelType, kCandidate);
    EXPECT_EQ(m_speech.texts(), (QStringList{kPassSpoken, kPassSpoken}));
}

// ---- the gate ----

TEST_F(EntranceTest, GatePulsesAtLeastThreeSecondsApart)
{
    CtrlSim ctrl(kGatePort);
    ASSERT_TRUE(ctrl.started());
    useGate();
    insertCandidate(db(), {kName, kId});
    insertEmployee(db(), QStringLiteral("王五"), QStringLiteral("120101198001011111"), kStaffCard);
    m_flow->FormShow();
    ASSERT_TRUE(m_flow->GateReady());

    readCard(kName, kId);
    EXPECT_TRUE(m_time.sleeps.empty());
    m_time.clock.advance(1200);
    typeCard(kStaffCard);
    EXPECT_EQ(m_time.sleeps, std::vector<std::uint32_t>{1800});
    m_time.clock.advance(3001);
    readCard(kName, kId);
    EXPECT_EQ(m_time.sleeps.size(), 1u);
    EXPECT_EQ(ctrl.frames(), (QStringList{kOpenFrame, kOpenFrame, kOpenFrame}));
    EXPECT_EQ(m_flow->StepMarker(), QStringLiteral("6"));
}

TEST_F(EntranceTest, IncompleteGateSettingsNeverOpenThePort)
{
    CtrlSim ctrl(kGatePort);
    ASSERT_TRUE(ctrl.started());
    useGate();
    m_cfg.iNo.clear();
    insertCandidate(db(), {kName, kId});
    m_flow->FormShow();
    EXPECT_FALSE(m_flow->GateReady());
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, kPassText);
    EXPECT_TRUE(ctrl.frames().isEmpty());
    // Had the port been opened, this would not be refused.
    EXPECT_EQ(GX_MjOpenDoor(kGatePort, 1, 1, 10), -1);
}

// A door controller missing at start is said; nobody passes while its port
// cannot be opened (the failure text, no pass announced or recorded), and the
// station opens the port by itself once the controller is there.
TEST_F(EntranceTest, ControllerMissingAtStartIsOpenedOnceThere)
{
    const vmtest::DebugLogFolder log;
    const QByteArray key = "VMQ_COM" + QByteArray::number(kGatePort);
    qputenv(key.constData(), "/nonexistent/tty");
    useGate();
    insertCandidate(db(), {kName, kId});
    m_flow->FormShow();
    ASSERT_TRUE(m_flow->GateReady());
    EXPECT_EQ(m_flow->gateStartMessage(),
              QStringLiteral("门禁控制器的电脑串口号8（/nonexistent/tty）无法打开，闸机无法开闸，请检查门禁控制器的连接！"));
    EXPECT_TRUE(log.text().contains(QStringLiteral(" - VMEntrance - FormShow - 程序异常：门禁控制器的电脑串口号8")));
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, QStringLiteral("程序异常，请检查(5)！"));
    EXPECT_EQ(m_speech.texts(), QStringList{QStringLiteral("程序异常")}) << "no pass announced";
    EXPECT_TRUE(screen().LabelName.isEmpty());

    CtrlSim ctrl(kGatePort);
    ASSERT_TRUE(ctrl.started());
    m_time.clock.advance(6000);
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, kPassText);
    EXPECT_EQ(m_speech.texts().last(), kPassSpoken);
    EXPECT_EQ(ctrl.frames(), QStringList{kOpenFrame});
    EXPECT_TRUE(log.text().contains(QStringLiteral(" - VMEntrance - FormShow - 门禁控制器串口COM8（")))
        << log.text().toStdString();
    m_flow->FormCloseQuery();
}

// A card whose name or number holds a character the tables' GBK lacks (the
// reader's code page has the euro sign at 0x80, the server's GBK has not) is on
// no row: refused like any unknown card, not a program fault.
TEST_F(EntranceTest, CardOutsideTheServersGbkIsRefused)
{
    insertCandidate(db(), {kName, kId});
    const QChar euro(0x20AC);
    const std::pair<QString, QString> cards[] = {{kName, kId.left(17) + euro}, {kName + euro, kId}};
    for (const auto &[name, number] : cards) {
        m_time.clock.advance(6000);
        readCard(name, number);
        EXPECT_EQ(screen().LabelStr, kRefused) << number.toStdString();
    }
    EXPECT_EQ(m_speech.texts(), (QStringList{kRefused, kRefused}));
}

// ---- failures ----

TEST_F(EntranceTest, StartWithoutDatabaseShowsNetworkFault)
{
    insertCandidate(db(), {kName, kId});
    m_dm->settings().port = 1;
    m_flow->FormShow();
    EXPECT_EQ(screen().LabelStr, QStringLiteral("网络故障"));
    EXPECT_TRUE(screen().LabelTopLeft.isEmpty());
    // Every identification reconnects: once the server is back, it passes.
    m_dm->settings().port = vmtest::testDbPort();
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, kPassText);
}

TEST_F(EntranceTest, FailureTextTellsHowFarTheCheckCame)
{
    insertCandidate(db(), {kName, kId});
    m_flow->FormShow();
    EXPECT_EQ(screen().LabelTopLeft, QStringLiteral("驾驶人考试中心欢迎您！"));
    readCard(kName, kId, false);   // the reader left no photo file
    EXPECT_EQ(screen().LabelStr, QStringLiteral("程序异常，请检查(2)！"));

    m_time.clock.advance(6000);
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, kPassText);

    // A failed reconnect shows the marker the previous identification left.
    m_dm->settings().port = 1;
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, QStringLiteral("程序异常，请检查(4)！"));
    EXPECT_FALSE(m_dm->isOpen());
    EXPECT_EQ(m_speech.texts(), (QStringList{QStringLiteral("程序异常"), kPassSpoken, QStringLiteral("程序异常")}));
}

TEST_F(EntranceTest, PassRecordFailureStopsThePass)
{
    insertEmployee(db(), kName, kId, kStaffCard);
    db().exec(QStringLiteral("rename table employee_pass_rec to employee_pass_rec_gone"));
    typeCard(kStaffCard);
    EXPECT_EQ(screen().LabelStr, QStringLiteral("程序异常，请检查(1)"));
    EXPECT_TRUE(screen().LabelName.isEmpty());
    EXPECT_EQ(m_speech.texts(), QStringList{QStringLiteral("程序异常")});
    EXPECT_TRUE(m_flow->KeyBuffer().isEmpty());
}

} // namespace
