// The exam-room check station's verdicts against the real database, with the
// card reader simulator, the fingerprint simulator's template cache and the
// speech log.
#include "ExamVerifyFlow.h"
#include "StationTestSupport.h"

#include "CardReaderSim.h"
#include "ConfFile.h"
#include "DebugLogFolder.h"
#include "FingerSim.h"
#include "IdLookup.h"
#include "PhotoRows.h"
#include "TestDb.h"
#include "StudentRows.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using examverify::ExamVerifyFlow;
using examverify::VerifySource;
using namespace stationtest;

// The candidate every card in these tests carries; row() uses this name and number unless a case
// gives others.
const QString kName = QStringLiteral("张三");
const QString kId = QStringLiteral("110101199001011234");
const QString kVerified = QStringLiteral("通过认证，祝您成功");
const QString kNotVerified = QStringLiteral("您没有通过认证");
// The speech log records this text for the not-verified verdict, not kNotVerified, so tests check
// the screen and the spoken list separately.
const QString kNotVerifiedSpoken = QStringLiteral("您美友通过认证");
const QString kNoExam = QStringLiteral("您没有考试信息");
const QString kNoExamSpoken = QStringLiteral("您美友考试信息");

// Builds the flow on a real connection, a fingerprint simulator rooted in a temporary directory, a
// config the test fills in through serve(), and the log voice, so each test drives it by card or
// finger and reads back the screen and the speech.
class ExamVerifyTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The simulator is built on this directory, so a directory that failed to be created stops
        // the setup before anything uses it.
        ASSERT_TRUE(m_fingerDir.isValid());
        m_engine = std::make_unique<vm::FingerSim>(m_fingerDir.path());
        m_dm = connect(QStringLiteral("exam_dm"));
        m_flow = std::make_unique<ExamVerifyFlow>(*m_dm, m_cfg, *m_engine, m_speech.voice());
        // No real clear timer runs; the counter tells a test whether a shown candidate would later
        // be cleared.
        m_flow->StartClearTimer = [this] { ++m_clearTimerStarts; };
    }
    void TearDown() override
    {
        // The flow was built from references to the engine and the connection, so it is released
        // before either of them and before the base fixture drops the database.
        m_flow.reset();
        m_engine.reset();
        m_dm.reset();
        DbTest::TearDown();
    }
    void start()
    {
        // Every test calls this before feeding a card or finger; the start-up result passed to the
        // callback is ignored here, and tests read it from the screen instead.
        m_flow->FormShow([](bool, const QString &) {});
    }
    // Copies the first four characters of `subjects` into Sub[0]..Sub[3], one character each;
    // "0100" serves only the second subject. The string must hold at least four characters.
    void serve(const char *subjects)
    {
        for (int i = 0; i < 4; ++i)
            m_cfg.Sub[i] = QString(QLatin1Char(subjects[i]));
    }
    // One tick of the card timer with the card laid, then the card is lifted, so the reader is
    // empty again before the next read.
    void readCard(const QString &name, const QString &number)
    {
        m_card.lay(name, number);
        m_flow->TimerCardTimer();
        m_card.lift();
    }
    // A template the sorting kiosk enrolled today, for candidate `stuInfoId`.
    void enrol(int stuInfoId, const QString &templateText)
    {
        // The cache sees this row only on its next poll, which is why tests call TimerFingerTimer
        // after enrolling.
        db().exec(QStringLiteral("insert into %1 set StuInfoID=:aID, Finger=:aFinger, TestDate=CURRENT_DATE")
                      .arg(m_flow->cache().FingerTable()),
                  {{QStringLiteral("aID"), stuInfoId}, {QStringLiteral("aFinger"), templateText}});
    }
    const examverify::ExamScreen &screen() const { return m_flow->screen(); }

    // Declared before the engine, so the directory outlives the simulator reading it.
    QTemporaryDir m_fingerDir;
    std::unique_ptr<vm::FingerSim> m_engine;
    std::unique_ptr<vm::DbConnection> m_dm;
    examverify::ExamConfig m_cfg;
    SpeechLog m_speech;
    vmtest::CardReaderSim m_card;
    std::unique_ptr<ExamVerifyFlow> m_flow;
    // Counts calls to the replaced StartClearTimer.
    int m_clearTimerStarts = 0;
};

// ---- the verdict for a card ----

struct VerdictCase {
    // One row of the verdict table: the student_info rows to insert, the served subjects, and what
    // the panel and the speech log must hold after kName/kId is read.
    const char *name;
    std::vector<CandidateRow> rows;
    const char *served;   // Sub1 … Sub4
    const char *shown;
    const char *spoken;
    const char *sequence;   // the panel's queue number; empty: nobody shown
    // Expected car-type label; empty whenever no candidate is shown.
    const char *carType;
};

void PrintTo(const VerdictCase &c, std::ostream *os) { *os << c.name; }

// Arguments go in this order: subject, queue number, verify flag, car model, day offset; row(2, 7,
// 1, 0, -1) is a verified subject-2 row numbered 7 dated yesterday.
CandidateRow row(int testSub, int sortSequence, int hasVerify, int carModel = 0, int dayOffset = 0,
                 const QString &idCardNum = kId, const QString &name = kName)
{
    CandidateRow r{name, idCardNum, testSub, dayOffset};
    r.sortSequence = sortSequence;
    r.hasVerify = hasVerify;
    r.carModel = carModel;
    return r;
}

class ExamVerdictTest : public ExamVerifyTest, public testing::WithParamInterface<VerdictCase> {};

TEST_P(ExamVerdictTest, ShownAndSpoken)
{
    const VerdictCase &c = GetParam();
    for (const CandidateRow &r : c.rows)
        insertCandidate(db(), r);
    serve(c.served);
    start();
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, QString::fromUtf8(c.shown));
    EXPECT_EQ(m_speech.texts(), QStringList{QString::fromUtf8(c.spoken)});
    const QString sequence = QString::fromUtf8(c.sequence);
    EXPECT_EQ(screen().LabelSequence, sequence);
    EXPECT_EQ(screen().LabelCarType, QString::fromUtf8(c.carType));
    // A name is shown only together with a queue number.
    EXPECT_EQ(screen().LabelName, sequence.isEmpty() ? QString() : kName);
    // The clear timer is started exactly once for a verdict that shows a candidate and never for
    // one that does not.
    EXPECT_EQ(m_clearTimerStarts, sequence.isEmpty() ? 0 : 1);
}

// Worked cases: car model 1 shows "C1(新)" instead of "C1"; a row stored under vm::MaskText of the
// number still matches the full number on the card; with "1111", the unverified subject-4 row
// decides even beside a verified subject-3 row, while with "1110" only the subject-3 row is
// served, so it passes and shows 5.
INSTANTIATE_TEST_SUITE_P(Table, ExamVerdictTest, testing::Values(
    VerdictCase{"Verified", {row(2, 7, 1)}, "1111", "通过认证，祝您成功", "通过认证，祝您成功", "7", "C1"},
    VerdictCase{"VerifiedOnNewModel", {row(3, 4, 1, 1)}, "1111", "通过认证，祝您成功", "通过认证，祝您成功", "4",
                "C1(新)"},
    VerdictCase{"BookedUnderMaskedNumber", {row(2, 7, 1, 0, 0, vm::MaskText(kId))}, "1111", "通过认证，祝您成功",
                "通过认证，祝您成功", "7", "C1"},
    VerdictCase{"NumberedNotVerified", {row(2, 7, 0)}, "1111", "您没有通过认证", "您美友通过认证", "", ""},
    VerdictCase{"NoQueueNumber", {row(2, 0, 0)}, "1111", "您没有考试信息", "您美友考试信息", "", ""},
    VerdictCase{"NoRow", {}, "1111", "您没有考试信息", "您美友考试信息", "", ""},
    VerdictCase{"RowOfYesterday", {row(2, 7, 1, 0, -1)}, "1111", "您没有考试信息", "您美友考试信息", "", ""},
    VerdictCase{"NameMustMatch", {row(2, 7, 1, 0, 0, kId, QStringLiteral("李四"))}, "1111", "您没有考试信息",
                "您美友考试信息", "", ""},
    VerdictCase{"SubjectNotServed", {row(3, 7, 1)}, "0100", "您没有考试信息", "您美友考试信息", "", ""},
    VerdictCase{"NoSubjectServed", {row(2, 7, 1)}, "0000", "您没有考试信息", "您美友考试信息", "", ""},
    VerdictCase{"UnverifiedRowIsJudged", {row(3, 5, 1), row(4, 2, 0)}, "1111", "您没有通过认证", "您美友通过认证",
                "", ""},
    VerdictCase{"OnlyServedRowsAreJudged", {row(3, 5, 1), row(4, 2, 0)}, "1110", "通过认证，祝您成功",
                "通过认证，祝您成功", "5", "C1"}),
    [](const auto &info) { return std::string(info.param.name); });

// Two unverified rows of today: the verdict is the lowest id's, not that of
// whichever row the server's index returns first.
TEST_F(ExamVerifyTest, AmongUnverifiedRowsTheLowestIdIsJudged)
{
    insertCandidate(db(), row(2, 5, 0));                            // numbered
    // The first insert gets the lower id: numbered 5 but unverified, its verdict is not verified;
    // this second row, with no number, would give no exam.
    insertCandidate(db(), row(3, 0, 0, 0, 0, vm::MaskText(kId)));   // booked, no number yet
    // Surrounds the two rows with 3000 other candidates.
    vmtest::insertOtherCandidates(db(), 3000);
    start();
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, kNotVerified);
    EXPECT_EQ(m_speech.texts(), QStringList{kNotVerifiedSpoken});
}

// A name or number the server's GBK lacks (the euro sign, a private-use
// character) is on no row: the card is unknown, not a fault.
TEST_F(ExamVerifyTest, CardOutsideTheServersGbkHasNoExam)
{
    insertCandidate(db(), row(2, 7, 1));
    start();
    const QChar euro(0x20AC);
    const QChar privateUse(0xE000);
    // The euro sign replaces the number's last digit in the first card; the other two append the
    // euro sign or a private-use character to the name.
    const std::pair<QString, QString> cards[] = {
        {kName, kId.left(17) + euro}, {kName + euro, kId}, {kName + privateUse, kId}};
    for (const auto &[name, number] : cards) {
        readCard(name, number);
        EXPECT_EQ(screen().LabelStr, kNoExam) << name.toStdString() << number.toStdString();
    }
    EXPECT_EQ(m_speech.texts(), (QStringList{kNoExamSpoken, kNoExamSpoken, kNoExamSpoken}));
    // A database failure closes the connection (see DatabaseUnreachable), so an open one shows
    // these reads failed nowhere but in the match.
    EXPECT_TRUE(m_dm->isOpen());
}

// ---- the photo of a verified candidate ----

TEST_F(ExamVerifyTest, VerifiedCandidateIsShownWithPhoto)
{
    const int id = insertCandidate(db(), row(1, 3, 1));
    // The stored photo is 60 by 80, so the size check below shows the image comes back whole.
    vmtest::storePhoto(db(), id, vmtest::bmpBytes(QSize(60, 80), Qt::darkGreen));
    start();
    readCard(kName, kId);
    // The subject label for a subject-1 row.
    EXPECT_EQ(screen().LabelSub, QStringLiteral("理论考试"));
    EXPECT_EQ(screen().LabelIDCardNum, kId);
    ASSERT_FALSE(screen().ImagePhoto.isNull());
    EXPECT_EQ(screen().ImagePhoto.size(), QSize(60, 80));

    // The clear timer empties the panel; the verdict stays.
    m_flow->ClearStudentInfo();
    EXPECT_TRUE(screen().ImagePhoto.isNull());
    EXPECT_EQ(screen().LabelStr, kVerified);
}

TEST_F(ExamVerifyTest, OnlyAPhotoTableNameIsPastedIntoTheStatement)
{
    CandidateRow r = row(2, 3, 1);
    // PhotoTable holds statement text instead of a table name; the verdict and queue number still
    // come from the row, and no photo is loaded.
    r.photoTable = QStringLiteral("student_info where 1=0 union select 1");
    insertCandidate(db(), r);
    start();
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, kVerified);
    EXPECT_EQ(screen().LabelSequence, QStringLiteral("3"));
    EXPECT_TRUE(screen().ImagePhoto.isNull());
}

// ---- fingers ----

TEST_F(ExamVerifyTest, FingerIsIdentifiedThroughTheTemplateCache)
{
    const int verified = insertCandidate(db(), row(2, 7, 1));
    // Waiting candidate: numbered 9 but not verified, with its own name and number so the finger
    // alone picks the row.
    const int waiting = insertCandidate(db(), row(3, 9, 0, 0, 0, QStringLiteral("110101199202022222"),
                                               QStringLiteral("李四")));
    const int yesterday = insertCandidate(db(), row(2, 4, 1, 0, -1, QStringLiteral("110101199303033333"),
                                                 QStringLiteral("王五")));
    start();
    ASSERT_FALSE(m_flow->cache().FingerTable().isEmpty());
    enrol(verified, QStringLiteral("finger-a"));
    enrol(waiting, QStringLiteral("finger-b"));
    // Loaded while that row was today's; its day has passed since.
    enrol(yesterday, QStringLiteral("finger-c"));
    m_flow->cache().TimerFingerTimer();
    // Three templates are cached, the yesterday row's one included, so the verdict below rests on
    // the row's date and not on the cache.
    ASSERT_EQ(m_flow->cache().FingerCount(), 3);

    m_flow->FingerCapture(QStringLiteral("finger-a"));
    EXPECT_EQ(screen().LabelStr, kVerified);
    EXPECT_EQ(screen().LabelSequence, QStringLiteral("7"));
    m_flow->FingerCapture(QStringLiteral("finger-b"));
    EXPECT_EQ(screen().LabelStr, kNotVerified);
    EXPECT_TRUE(screen().LabelSequence.isEmpty());
    // finger-c still matches a cached template, but its row is dated yesterday, so the verdict is
    // no exam.
    m_flow->FingerCapture(QStringLiteral("finger-c"));
    EXPECT_EQ(screen().LabelStr, kNoExam);
    // A finger that matches nothing: the text with the full-width mark.
    m_flow->FingerCapture(QStringLiteral("finger-x"));
    // The unmatched finger shows the text with a trailing full-width mark, yet the same spoken
    // text as finger-c, as the last two entries of the speech list show.
    EXPECT_EQ(screen().LabelStr, QStringLiteral("您没有考试信息！"));
    EXPECT_EQ(m_speech.texts(), (QStringList{kVerified, kNotVerifiedSpoken, kNoExamSpoken, kNoExamSpoken}));
}

// ---- failures ----

TEST_F(ExamVerifyTest, DatabaseUnreachable)
{
    insertCandidate(db(), row(2, 7, 1));
    // Nothing listens on port 1, so every open fails while the row stays in the database.
    m_dm->settings().port = 1;
    start();
    EXPECT_EQ(screen().LabelStr, QStringLiteral("网络故障"));
    EXPECT_TRUE(m_flow->cache().FingerTable().isEmpty());
    EXPECT_TRUE(screen().LabelFingerStr.isEmpty());
    // The finger poll keeps running after a failed start, so later polls can recover.
    EXPECT_TRUE(m_flow->cache().TimerFinger().isActive());

    readCard(kName, kId);
    // A card read on a dead connection gives the retry text, spoken exactly as shown.
    EXPECT_EQ(screen().LabelStr, QStringLiteral("验证失败，请重试！"));
    EXPECT_EQ(m_speech.texts(), QStringList{QStringLiteral("验证失败，请重试！")});
    EXPECT_FALSE(m_dm->isOpen());

    // A failed poll says so; a later one clears it and names the table.
    m_flow->cache().TimerFingerTimer();
    EXPECT_EQ(screen().LabelStr, QStringLiteral("网络故障！"));
    // The test database's port again; the next poll reconnects.
    m_dm->settings().port = vmtest::testDbPort();
    m_flow->cache().TimerFingerTimer();
    EXPECT_TRUE(screen().LabelStr.isEmpty());
    EXPECT_EQ(screen().LabelTopLeft, QStringLiteral("驾驶人考试中心欢迎您！"));
    EXPECT_FALSE(m_flow->cache().FingerTable().isEmpty());
    readCard(kName, kId);
    EXPECT_EQ(screen().LabelStr, kVerified);
}

TEST_F(ExamVerifyTest, WithoutSensorCardsStillWork)
{
    // The marker file in the simulator's directory makes it report no sensor.
    QFile marker(m_fingerDir.filePath(QString::fromLatin1(vm::FingerSim::kNoSensorMarker)));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    insertCandidate(db(), row(2, 7, 1));
    start();
    EXPECT_EQ(screen().LabelFingerStr, QStringLiteral("指纹仪初始化失败！"));
    // The template poll runs even without a sensor.
    EXPECT_TRUE(m_flow->cache().TimerFinger().isActive());
    readCard(kName, kId);
    // Card reads need no sensor.
    EXPECT_EQ(screen().LabelStr, kVerified);
}

// ---- settings ----

// The subject switches as site technicians edit them, through the shared rule,
// each replaced value logged once.
TEST(ExamConfigTest, HandEditedSubjectSwitches)
{
    const vmtest::DebugLogFolder log;
    const vmtest::ConfFile conf;
    const QString path =
        conf.write(QStringLiteral("[default]\r\nServer=db1\r\nSub1=01\r\nSub2=2\r\nSub3=yes\r\nSub4=0\r\n"));
    examverify::ExamConfig cfg;
    ASSERT_EQ(examverify::readExamConfig(path, cfg), vm::ConfigRead::Ready);
    // The list is 0 followed by the numbers of the served switches: Sub1=01 is read as on and kept
    // silent, Sub2=2 becomes 0, Sub3=yes becomes 1, Sub4=0 is off, giving 0, 1 and 3.
    EXPECT_EQ(cfg.SubjectList(), QStringLiteral("0,1,3"));
    const QString lines = log.text();
    // Exactly two lines: one each for Sub2 and Sub3; Sub1=01 and Sub4=0 log nothing.
    EXPECT_EQ(lines.count(QLatin1Char('\n')), 2) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(" - VMExamVerify - LoadConfig - 配置项 Sub2=2 无法使用，已按 Sub2=0 运行")));
    EXPECT_TRUE(lines.contains(QStringLiteral("配置项 Sub3=yes 无法使用，已按 Sub3=1 运行")));
}

TEST(ExamConfigTest, DialogRefusesWithoutHostOrSubject)
{
    examverify::ExamConfig cfg;
    // The host is checked before the subjects, so an empty host is reported even with every
    // subject ticked.
    EXPECT_EQ(examverify::checkConfigDialog(QString(), {true, true, true, true}, cfg), QStringLiteral("请填写服务器地址！"));
    EXPECT_EQ(examverify::checkConfigDialog(QStringLiteral("10.0.0.5"), {false, false, false, false}, cfg),
              QStringLiteral("请选择考试科目！"));
    // An empty result means accepted; the second and third boxes ticked fill cfg with "0,2,3".
    EXPECT_TRUE(examverify::checkConfigDialog(QStringLiteral("10.0.0.5"), {false, true, true, false}, cfg).isEmpty());
    EXPECT_EQ(cfg.SubjectList(), QStringLiteral("0,2,3"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VMExamVerify.conf"));
    // The accepted config written to a file and read back must keep the host and subjects.
    ASSERT_TRUE(examverify::writeExamConfig(path, QStringLiteral("10.0.0.5"), cfg));
    examverify::ExamConfig read;
    ASSERT_EQ(examverify::readExamConfig(path, read), vm::ConfigRead::Ready);
    EXPECT_EQ(read.Server, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(read.SubjectList(), QStringLiteral("0,2,3"));
}

} // namespace
