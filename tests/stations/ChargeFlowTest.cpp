// The charge verification station's decisions against the real database, with
// the card reader simulator and the speech log.
#include "ChargeApplication.h"
#include "ChargeFlow.h"
#include "StationTestSupport.h"

#include "CardReaderSim.h"
#include "IdLookup.h"
#include "TestDb.h"
#include "StudentRows.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using charge::ChargeFlow;
using charge::ChargeRow;
using charge::EntrySource;
using namespace stationtest;

// Shown texts end in ！ and the station speaks them without it, as the tables below pair 核查通过！ with
// 核查通过.
const QString kName = QStringLiteral("张三");
const QString kId = QStringLiteral("110101199001011234");
const QString kMarked = QStringLiteral("核查通过！");
const QString kNotFound = QStringLiteral("未查到考生信息！");
const QString kTryAgain = QStringLiteral("操作失败，请重试！");

// Each test gets a live connection, a ChargeFlow speaking into the speech log, a simulated card
// reader, and a chooser that records the rows it is offered and answers m_choice.
class ChargeTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        m_dm = connect(QStringLiteral("charge_dm"));
        m_flow = std::make_unique<ChargeFlow>(*m_dm, m_speech.voice());
        m_flow->ChooseRow = [this](const QList<ChargeRow> &rows) {
            m_offered = rows;
            return m_choice;
        };
    }
    void TearDown() override
    {
        // The flow is dropped first because it was built on *m_dm, and the connection goes before
        // DbTest tears the database down.
        m_flow.reset();
        m_dm.reset();
        DbTest::TearDown();
    }
    void readCard(const QString &number)
    {
        m_card.lay(kName, number);
        // The card lies on the reader for exactly one tick of the flow's timer.
        m_flow->TimerTimer();
        m_card.lift();
    }
    int mark(int id)
    {
        // Reads the mark straight from student_info, so the check does not rest on what the flow
        // shows.
        return db().scalar(QStringLiteral("select ChargeVerify from student_info where id=:aID"), {{QStringLiteral("aID"), id}})
            .toInt();
    }
    const charge::ChargeScreen &screen() const { return m_flow->screen(); }
    // Port 1 makes the flow's next database access fail; mendConnection restores the test server's
    // port.
    void breakConnection() { m_dm->settings().port = 1; }
    void mendConnection() { m_dm->settings().port = vmtest::testDbPort(); }

    std::unique_ptr<vm::DbConnection> m_dm;
    SpeechLog m_speech;
    vmtest::CardReaderSim m_card;
    std::unique_ptr<ChargeFlow> m_flow;
    QList<ChargeRow> m_offered;
    // What the chooser answers; 0 is the answer of a chooser left without a choice.
    int m_choice = 0;
};

// ---- which row is found, and what happens to it ----

struct ChargeCase {
    const char *name;
    CandidateRow row;
    const char *shown;
    const char *spoken;   // empty: silent
    bool panel;           // the record panel shows the row
    int markAfter;
};

void PrintTo(const ChargeCase &c, std::ostream *os) { *os << c.name; }

// Defaults give today's unnumbered, unmarked row for kId; a nonzero sortSequence numbers the row
// and a dayOffset of -1 dates it yesterday.
CandidateRow row(int testSub, int sortSequence = 0, int chargeVerify = 0, int dayOffset = 0,
                 const QString &idCardNum = kId, const QString &name = kName)
{
    CandidateRow r{name, idCardNum, testSub, dayOffset};
    r.sortSequence = sortSequence;
    r.chargeVerify = chargeVerify;
    return r;
}

class ChargeDecisionTest : public ChargeTest, public testing::WithParamInterface<ChargeCase> {};

TEST_P(ChargeDecisionTest, MarksShowsOrRefuses)
{
    const ChargeCase &c = GetParam();
    const int id = insertCandidate(db(), c.row);
    readCard(kId);
    EXPECT_EQ(screen().LabelStr, QString::fromUtf8(c.shown));
    const QString spoken = QString::fromUtf8(c.spoken);
    // A case with an empty spoken text expects the log to stay empty, not to hold an empty line.
    EXPECT_EQ(m_speech.texts(), spoken.isEmpty() ? QStringList() : QStringList{spoken});
    EXPECT_EQ(screen().PanelInfoVisible, c.panel);
    // The panel's tag holds the shown row's id and is 0 whenever the panel is hidden.
    EXPECT_EQ(screen().PanelInfoTag, c.panel ? id : 0);
    EXPECT_EQ(mark(id), c.markAfter);
    EXPECT_TRUE(m_offered.isEmpty());
    if (c.panel) {
        EXPECT_EQ(screen().lbName, kName);
        EXPECT_EQ(screen().lbIDCardNum, c.row.idCardNum);
        EXPECT_EQ(screen().lbCarType, QStringLiteral("C1"));
        EXPECT_EQ(screen().lbSub, QStringLiteral("科目二"));
    }
}

// Subjects 1 to 3 are checked and 4 is not; a row booked under the masked number matches and the
// name is ignored; an already marked row opens the panel silently with an empty label; a numbered
// row, a row of yesterday and another number are not found and stay unmarked.
INSTANTIATE_TEST_SUITE_P(Table, ChargeDecisionTest, testing::Values(
    ChargeCase{"UnmarkedRowIsMarked", row(2), "核查通过！", "核查通过", false, 1},
    ChargeCase{"TheoryRowIsMarked", row(1), "核查通过！", "核查通过", false, 1},
    ChargeCase{"MarkedRowIsShown", row(2, 0, 1), "", "", true, 1},
    ChargeCase{"BookedUnderMaskedNumber", row(3, 0, 0, 0, vm::MaskText(kId)), "核查通过！", "核查通过", false, 1},
    ChargeCase{"NameIsNotCompared", row(3, 0, 0, 0, kId, QStringLiteral("李四")), "核查通过！", "核查通过", false, 1},
    ChargeCase{"SafeDrivingSubjectIsNotChecked", row(4), "未查到考生信息！", "未查到考生信息", false, 0},
    ChargeCase{"NumberedRowIsNotFound", row(2, 1), "未查到考生信息！", "未查到考生信息", false, 0},
    ChargeCase{"RowOfYesterday", row(2, 0, 0, -1), "未查到考生信息！", "未查到考生信息", false, 0},
    ChargeCase{"OtherNumber", row(2, 0, 0, 0, QStringLiteral("110101199001019999")), "未查到考生信息！",
               "未查到考生信息", false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- two unnumbered rows of one subject: always the lowest id ----

struct LowestIdCase {
    const char *name;
    bool firstMasked;    // the row with the lower id is booked under the masked number
    bool secondMasked;
};

void PrintTo(const LowestIdCase &c, std::ostream *os) { *os << c.name; }

class ChargeLowestIdTest : public ChargeTest, public testing::WithParamInterface<LowestIdCase> {};

TEST_P(ChargeLowestIdTest, MarksTheRowWithTheLowestId)
{
    const LowestIdCase &c = GetParam();
    const QString masked = vm::MaskText(kId);
    const int first = insertCandidate(db(), row(2, 0, 0, 0, c.firstMasked ? masked : kId));
    const int second = insertCandidate(db(), row(2, 0, 0, 0, c.secondMasked ? masked : kId));
    // Thousands of other candidates surround the two rows, so the pick does not rest on them being
    // the table's only rows.
    vmtest::insertOtherCandidates(db(), 3000);
    readCard(kId);
    EXPECT_EQ(screen().LabelStr, kMarked);
    EXPECT_TRUE(m_offered.isEmpty()) << "one subject, one row";
    EXPECT_EQ(mark(first), 1);
    // The lower id is marked whichever of the two is booked under the masked number.
    EXPECT_EQ(mark(second), 0);

    // Marked, it is the row shown on the next reading.
    readCard(kId);
    EXPECT_TRUE(screen().PanelInfoVisible);
    EXPECT_EQ(screen().PanelInfoTag, first);
}

INSTANTIATE_TEST_SUITE_P(Table, ChargeLowestIdTest, testing::Values(
    LowestIdCase{"FullNumberBeforeMasked", false, true},
    LowestIdCase{"MaskedBeforeFullNumber", true, false},
    LowestIdCase{"BothFullNumber", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- several subjects: the chooser ----

TEST_F(ChargeTest, ChooserMarksOnlyTheChosenRow)
{
    const int sub3 = insertCandidate(db(), row(3));
    const int sub2 = insertCandidate(db(), row(2));
    insertCandidate(db(), row(1, 5));   // numbered: not offered
    m_choice = 2;
    m_flow->TryCheckCharge(kId, EntrySource::Manual);
    // Only the two unnumbered subjects are offered, ordered by subject rather than by insertion,
    // and m_choice 2 marks the 科目三 row alone.
    ASSERT_EQ(m_offered.size(), 2);
    EXPECT_EQ(m_offered[0].Sub, QStringLiteral("科目二"));
    EXPECT_EQ(m_offered[1].Sub, QStringLiteral("科目三"));
    // Offered rows carry the mark as text: 未核查 before marking, 核查通过 once marked.
    EXPECT_EQ(m_offered[1].ChargeVerifyStr, QStringLiteral("未核查"));
    EXPECT_EQ(mark(sub2), 0);
    EXPECT_EQ(mark(sub3), 1);
    EXPECT_EQ(screen().LabelStr, kMarked);
}

TEST_F(ChargeTest, ChooserLeftWithoutChoiceChangesNothing)
{
    const int sub2 = insertCandidate(db(), row(2));
    const int sub3 = insertCandidate(db(), row(3, 0, 1));
    m_choice = 0;
    readCard(kId);
    ASSERT_EQ(m_offered.size(), 2);
    EXPECT_EQ(m_offered[1].ChargeVerifyStr, QStringLiteral("核查通过"));
    // Without a choice the station shows nothing, says nothing and writes nothing.
    EXPECT_TRUE(screen().LabelStr.isEmpty());
    EXPECT_FALSE(screen().PanelInfoVisible);
    EXPECT_TRUE(m_speech.texts().isEmpty());
    EXPECT_EQ(mark(sub2), 0);
    EXPECT_EQ(mark(sub3), 1);
}

// ---- the mark withdrawn ----

TEST_F(ChargeTest, MarkIsWithdrawnFromThePanel)
{
    const int id = insertCandidate(db(), row(2, 0, 1));
    readCard(kId);
    ASSERT_TRUE(screen().PanelInfoVisible);
    // Withdrawal acts on the row the panel shows, clears the panel and its tag, and says 取消成功.
    m_flow->ButtonCancelVerifyClick();
    EXPECT_EQ(mark(id), 0);
    EXPECT_EQ(screen().LabelStr, QStringLiteral("取消成功！"));
    EXPECT_FALSE(screen().PanelInfoVisible);
    EXPECT_EQ(screen().PanelInfoTag, 0);

    // The next reading marks the row again.
    readCard(kId);
    EXPECT_EQ(mark(id), 1);
    EXPECT_EQ(m_speech.texts(), (QStringList{QStringLiteral("取消成功"), QStringLiteral("核查通过")}));
}

// The panel was left open while the kiosk numbered the candidate: his mark is
// what the kiosk checked, so it stays, and the station says why.
TEST_F(ChargeTest, MarkOfANumberedRowIsNotWithdrawn)
{
    const int id = insertCandidate(db(), row(2, 0, 1));
    readCard(kId);
    ASSERT_TRUE(screen().PanelInfoVisible);
    // The numbering is written behind the flow's back after the panel opened, so the refusal shows
    // the withdrawal rereads the row.
    db().exec(QStringLiteral("update student_info set SortSequence=5 where id=%1").arg(id));
    m_flow->ButtonCancelVerifyClick();
    EXPECT_EQ(mark(id), 1);
    EXPECT_EQ(screen().LabelStr, QStringLiteral("考生已排号，不能取消核查！"));
    EXPECT_FALSE(screen().PanelInfoVisible);
    EXPECT_EQ(screen().PanelInfoTag, 0);
    EXPECT_EQ(m_speech.texts(), QStringList{QStringLiteral("考生已排号，不能取消核查")});
}

// Of a person's rows of a subject the station takes his row, the one the kiosk
// checks: a marked duplicate shows the panel, and a numbered one hides the
// subject, whatever unmarked row lies beside it.
TEST_F(ChargeTest, HisRowOfTheSubjectIsTheOneTaken)
{
    vmtest::insertOtherCandidates(db(), 300);
    const int first = insertCandidate(db(), row(2, 0, 0, 0, vm::MaskText(kId)));
    // A marked row of the subject wins over an unmarked row with a lower id, unlike the lowest-id
    // rule between unmarked rows.
    const int marked = insertCandidate(db(), row(2, 0, 1));
    readCard(kId);
    EXPECT_TRUE(screen().PanelInfoVisible);
    EXPECT_EQ(screen().PanelInfoTag, marked);
    EXPECT_EQ(mark(first), 0);

    const int numbered = insertCandidate(db(), row(3, 4, 1));
    const int spare = insertCandidate(db(), row(3, 0, 0, 0, vm::MaskText(kId)));
    m_choice = 1;
    // The numbered 科目三 row hides that subject, so its unmarked spare is neither offered nor marked
    // and only the marked 科目二 row is shown again.
    readCard(kId);
    EXPECT_TRUE(m_offered.isEmpty()) << "one subject left: no chooser";
    EXPECT_EQ(screen().PanelInfoTag, marked);
    EXPECT_EQ(mark(spare), 0);
    EXPECT_EQ(mark(numbered), 1);
}

TEST_F(ChargeTest, FailedWithdrawalKeepsThePanel)
{
    const int id = insertCandidate(db(), row(2, 0, 1));
    readCard(kId);
    breakConnection();
    // A failed withdrawal keeps the panel and its tag, so pressing the button again retries the
    // same row once the connection is back.
    m_flow->ButtonCancelVerifyClick();
    EXPECT_EQ(screen().LabelStr, kTryAgain);
    EXPECT_TRUE(screen().PanelInfoVisible);
    EXPECT_EQ(screen().PanelInfoTag, id);
    EXPECT_FALSE(m_flow->connected());
    EXPECT_EQ(mark(id), 1);

    mendConnection();
    m_flow->ButtonCancelVerifyClick();
    EXPECT_EQ(mark(id), 0);
    // The second click reconnects by itself; no separate reconnect call is made.
    EXPECT_TRUE(m_flow->connected());
}

// A number the server's GBK lacks, from a card or typed, is on no row: not
// found, not a fault.
TEST_F(ChargeTest, NumberOutsideTheServersGbkIsNotFound)
{
    const int id = insertCandidate(db(), row(2));
    m_flow->FormShow();
    // An 18-character card number with its last character swapped, then a typed number with a
    // private-use character appended: each is spoken as not found, and the connection stays up.
    readCard(kId.left(17) + QChar(0x20AC));
    EXPECT_EQ(screen().LabelStr, kNotFound);
    m_flow->TryCheckCharge(kId + QChar(0xE000), EntrySource::Manual);
    EXPECT_EQ(screen().LabelStr, kNotFound);
    EXPECT_EQ(m_speech.texts(), (QStringList{QStringLiteral("未查到考生信息"), QStringLiteral("未查到考生信息")}));
    EXPECT_TRUE(m_flow->connected());
    EXPECT_EQ(mark(id), 0);
}

// ---- the connection ----

TEST_F(ChargeTest, NetworkFaultAtStartAndTheReconnects)
{
    const int id = insertCandidate(db(), row(2));
    breakConnection();
    // With the server unreachable FormShow still returns, reporting no server clock and showing
    // 网络故障.
    const charge::StartClock start = m_flow->FormShow();
    EXPECT_FALSE(start.serverClock);
    EXPECT_EQ(screen().LabelStr, QStringLiteral("网络故障"));
    EXPECT_FALSE(m_flow->connected());

    // A failed check says so silently.
    m_flow->TryCheckCharge(kId, EntrySource::Manual);
    // The failed check shows 操作失败，请重试！ without speaking: the log at the end holds one text.
    EXPECT_EQ(screen().LabelStr, kTryAgain);
    // The manual entry's own reconnect keeps its dialog shut.
    EXPECT_FALSE(m_flow->reconnectForInput());
    EXPECT_EQ(screen().LabelStr, QStringLiteral("网络故障"));

    mendConnection();
    // reconnectForInput reports whether the connection came back and clears 网络故障 when it did.
    EXPECT_TRUE(m_flow->reconnectForInput());
    EXPECT_TRUE(screen().LabelStr.isEmpty());
    m_flow->TryCheckCharge(kId, EntrySource::Manual);
    EXPECT_EQ(mark(id), 1);
    EXPECT_EQ(m_speech.texts(), QStringList{QStringLiteral("核查通过")});
}

TEST_F(ChargeTest, StartReadsTheServerClock)
{
    const charge::StartClock start = m_flow->FormShow();
    EXPECT_TRUE(start.serverClock);
    EXPECT_TRUE(start.clock.isValid());
    EXPECT_TRUE(screen().LabelStr.isEmpty());
    EXPECT_TRUE(m_flow->connected());
}

TEST(ChargeApplicationTest, UncaughtErrorsAreDroppedSilently)
{
    // Any thrown value, std::exception or not, makes the delivery report false; without a throw
    // the callable's result is passed through.
    EXPECT_FALSE(charge::deliverDroppingErrors([]() -> bool { throw std::runtime_error("lost"); }));
    EXPECT_FALSE(charge::deliverDroppingErrors([]() -> bool { throw 42; }));
    EXPECT_TRUE(charge::deliverDroppingErrors([] { return true; }));
}

} // namespace
