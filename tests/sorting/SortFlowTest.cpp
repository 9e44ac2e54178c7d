/*
 * Drives the kiosk's sorting flow end to end against the SortTest fixture's database, web stub,
 * recording voice and scripted screens, and checks what each read leaves behind: the status shown,
 * the texts spoken, the slips opened, the numbering-form calls, and the rows and counters written.
 * Each test first arranges rows and settings, then calls run with a manual or card request, then
 * queries the database. A table of admission cases sets up one refusal each through an
 * Arrangement. Further tests cover numbering, masked booking numbers, the subject chooser, two
 * kiosks serving one person at once, text outside GBK, fee checks, outage logging and start-up
 * settings.
 */
#include "SortTestSupport.h"
#include "IdLookup.h"
#include "StudentRows.h"

#include "SlipFlow.h"
#include "SortSite.h"

#include "IniFile.h"
#include "MonthlyTables.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <ostream>

#include <gtest/gtest.h>

using namespace sorttest;
using sorting::SortConfig;
using sorting::SiteSettings;

namespace {

// Reads back the full number written onto a row. Cases with finalWrite expect kId here, and the
// others expect an empty QString, meaning nothing was written.
const QString kFinalEX = QStringLiteral("select IDCardNumEX from student_info where id=:id");

// Holds references, so each case's arrange lambda changes the fixture's own database, config, site
// settings and web answers before run is called.
struct Arrangement {
    vm::DbConnection &db;
    SortConfig &cfg;
    SiteSettings &site;
    vmtools::WebStub &stub;
};

// One refusal case. arrange prepares the refusal and returns the row id; shown is the status text
// and spoken is the only text voiced. In several cases the spoken text differs in some characters
// from the shown one, so the two are checked separately.
struct AdmissionCase {
    const char *name;
    std::function<int(Arrangement &)> arrange;   // the candidate's row id, 0 for none
    const char *shown;
    const char *spoken;
    bool finalWrite;                             // IDCardNumEX and JFBJ written back
    friend void PrintTo(const AdmissionCase &c, std::ostream *os) { *os << c.name; }
};

class AdmissionTest : public SortTest, public testing::WithParamInterface<AdmissionCase> {};

// Every refusal shows one text, speaks one text and numbers nobody.
TEST_P(AdmissionTest, RefusalShowsAndSpeaks)
{
    // The bundle is built fresh in each test so that it points at this fixture instance's members.
    Arrangement a{db(), cfg, site, web.stub()};
    const int id = GetParam().arrange(a);
    ASSERT_TRUE(run(manual()));
    EXPECT_EQ(screens->status(), QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(voice.texts, QStringList{QString::fromUtf8(GetParam().spoken)});
    // The refusal text must be voiced with the asynchronous flag set.
    EXPECT_TRUE(voice.asyncFlags.value(0));
    EXPECT_TRUE(screens->slips.isEmpty());
    EXPECT_EQ(screens->formCalls, 0);
    // After a refusal, no row in the table may hold a sort number.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where SortSequence>0")), 0);
    // Cases that add no row return 0, so the write-back is checked only where a row exists.
    if (id > 0)
        EXPECT_EQ(textOf(db(), kFinalEX, {{QStringLiteral("id"), id}}), GetParam().finalWrite ? kId : QString());
}

// Adds a row built from a default Candidate and returns its id.
int subject1(Arrangement &a) { return addCandidate(a.db, Candidate{}); }

// Adds a row of the given subject with car type C1, which is the type the mock-list and quota rows
// in this file are keyed on.
int c1Row(Arrangement &a, int subject)
{
    Candidate c;
    c.testSub = subject;
    c.carType = QStringLiteral("C1");
    return addCandidate(a.db, c);
}

// Puts kName and kId on today's mock list for a subject and car model. The mock cases pair this
// with a C1 row of the same subject, so the kiosk's own model setting decides which area he is
// sent to.
void mock(Arrangement &a, int subject, int model)
{
    a.db.exec(QStringLiteral("insert into student_mocklist set `Name`=:n, IDCardNum=:id, TestSub=:s, "
                             "TestDate=CURRENT_DATE, CarType=\"C1\", CarModel=:m"),
              {{QStringLiteral("n"), kName}, {QStringLiteral("id"), kId}, {QStringLiteral("s"), subject},
               {QStringLiteral("m"), model}});
}

// Turns on the booking check with non-empty interface settings and makes the stub answer
// executeMethod with reply. The refusal and check-failed cases both reply with code 0 and differ
// only in the message, which alone picks the text shown.
void booking(Arrangement &a, const char *reply)
{
    a.cfg.CheckYY = QStringLiteral("1");
    a.cfg.CheckYY_JKXLH = QStringLiteral("J1");
    a.cfg.CheckYY_QQLX = QStringLiteral("Q1");
    a.cfg.CheckYY_KCDM1 = QStringLiteral("K1");
    a.stub.setAnswer(QStringLiteral("executeMethod"), QStringLiteral("*"), QString::fromUtf8(reply));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdmissionTest,
    testing::Values(
        AdmissionCase{"NoRowWithSlots", [](Arrangement &a) { a.site.UseKSCC = 1; return 0; }, "您没有预约", "您没有预约", false},
        AdmissionCase{"NoRowNoWalkIns", [](Arrangement &a) { a.site.AllowNoInfo = QStringLiteral("0"); return 0; },
                      "您没有预约", "您没有预约", false},
        AdmissionCase{"BookingRefused",
                      [](Arrangement &a) { booking(a, "{\"code\":\"0\",\"message\":\"查询失败\"}"); return subject1(a); },
                      "您没有预约", "您没有预约", true},
        AdmissionCase{"BookingCheckFailed",
                      [](Arrangement &a) { booking(a, "{\"code\":\"0\",\"message\":\"other\"}"); return subject1(a); },
                      "预约核查失败", "预约核查失败", true},
        AdmissionCase{"FeeNotPaid",
                      [](Arrangement &a) {
                          // The fee check is on and the service reports JFBJ 0, so he is refused
                          // as unpaid and nothing is written back.
                          a.site.CheckFeeStep = 1;
                          a.stub.setAnswer(QStringLiteral("QueryCheckJF"), QStringLiteral("*"),
                                           QStringLiteral("<R><JFBJ>0</JFBJ></R>"));
                          return subject1(a);
                      },
                      "您没有缴费", "您没有缴费", false},
        AdmissionCase{"FeeServiceDown",
                      [](Arrangement &a) {
                          // Here the fee service answers with an error status instead of XML, and
                          // the case expects the same unpaid refusal as a 0 flag.
                          a.site.CheckFeeStep = 3;
                          a.stub.setAnswer(QStringLiteral("QueryCheckJF"), QStringLiteral("*"), QStringLiteral("@status:500"));
                          return subject1(a);
                      },
                      "您没有缴费", "您没有缴费", false},
        AdmissionCase{"FeeFlagOneNotAllowed",
                      [](Arrangement &a) {
                          a.site.CheckFeeStep = 1;
                          // With the online check off, the row's own flag 1 is judged. Without
                          // AllowJFBJ1 (compare PaidFlagOnePassesWhenAllowed), that flag refuses
                          // him.
                          a.cfg.OnlineCheckJFBJ = 0;
                          Candidate c;
                          c.jfbj = 1;
                          return addCandidate(a.db, c);
                      },
                      "您没有缴费", "您没有缴费", false},
        AdmissionCase{"StationSubject",
                      [](Arrangement &a) { a.cfg.Sub2 = QStringLiteral("0"); return c1Row(a, 2); },
                      "请到科目二排号区", "寝到科目二牌号区", false},
        AdmissionCase{"StationSubject4",
                      [](Arrangement &a) {
                          // Sub4 "0" sends a subject-4 row to another area, just as Sub2 "0" does
                          // for subject 2 in the case above.
                          a.cfg.Sub4 = QStringLiteral("0");
                          Candidate c;
                          c.testSub = 4;
                          return addCandidate(a.db, c);
                      },
                      "请到安全文明考试排号区", "寝到安全文明考试牌号区", false},
        AdmissionCase{"MockOfNewModelAtOldKiosk",
                      [](Arrangement &a) { mock(a, 2, 1); return c1Row(a, 2); },
                      "请到新捷达排号区", "寝到新捷达牌号区", true},
        AdmissionCase{"MockOfOldModelAtNewKiosk",
                      [](Arrangement &a) { a.cfg.CarModelEX = 1; mock(a, 3, 0); return c1Row(a, 3); },
                      "请到老桑塔纳排号区", "寝到老桑塔纳牌号区", true},
        AdmissionCase{"QuotaUsedUp",
                      [](Arrangement &a) {
                          // The kiosk serves model 1, and today's limit row for subject 2, C1,
                          // model 1 already has SortNo at MaxNo (2 of 2), so no place is left.
                          a.cfg.CarModel = 1;
                          a.db.exec(QStringLiteral("insert into sort_unmock_limit set TestSub=2, TestDate=CURRENT_DATE, "
                                                   "CarType=\"C1\", CarModel=1, MaxNo=2, SortNo=2"));
                          return c1Row(a, 2);
                      },
                      "请到老捷达排号区", "寝到老捷达牌号区", true},
        AdmissionCase{"ChargeNotVerified",
                      [](Arrangement &a) { a.site.ChargeVerify = 1; return subject1(a); },
                      "请先核查缴费信息", "寝先核查缴费信息", true}),
    [](const auto &info) { return std::string(info.param.name); });

// A manual entry opens the numbering form once, the row becomes number 1, the full number is
// written back, and nothing is spoken.
TEST_F(SortTest, ManualEntryIsNumberedAndGetsTheSlip)
{
    const int id = addCandidate(db(), Candidate{});
    ASSERT_TRUE(run(manual()));
    EXPECT_EQ(screens->formCalls, 1);
    ASSERT_EQ(screens->slips.size(), 1);
    // The second value 0 marks a fresh number. A row that already held a number opens its slip
    // with 1 (see NumberedRowGetsItsSlipAgainWithoutANewNumber).
    EXPECT_EQ(screens->slips[0], qMakePair(id, 0));
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=%1").arg(id)), 1);
    EXPECT_EQ(textOf(db(), kFinalEX, {{QStringLiteral("id"), id}}), kId);
    EXPECT_TRUE(voice.texts.isEmpty());
}

TEST_F(SortTest, CardReadWithoutFingerIsNumberedAtOnceWithItsPhoto)
{
    // At a slot site, a card read with no finger step skips the form and numbers the row at once.
    // It opens the counter under the row's slot 3 and files the photo.
    site.UseKSCC = 1;
    Candidate c;
    c.testSub = 2;
    c.carType = QStringLiteral("C2");
    c.kscc = 3;
    c.name = QStringLiteral("李四");
    const int id = addCandidate(db(), c);
    // The card's name must match the row's name, as CardNameIsPartOfTheLookup shows.
    ASSERT_TRUE(run(card(kId, QStringLiteral("李四"))));
    EXPECT_EQ(screens->formCalls, 0);
    ASSERT_EQ(screens->slips.size(), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=%1").arg(id)), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select KSCC from student_sort where TestSub=2 and CarType=\"C2\" and CarModel=0")), 3);
    const QString table = textOf(db(), QStringLiteral("select PhotoTable from student_info where id=%1").arg(id));
    // The photo goes into a monthly table whose name is recorded on the row.
    ASSERT_TRUE(table.startsWith(QStringLiteral("student_photo_")));
    const QByteArray photo = db().scalar(QStringLiteral("select StuPhoto from %1 where StuInfoID=%2").arg(table).arg(id)).toByteArray();
    // The stored photo starts with the BMP file signature.
    EXPECT_TRUE(photo.startsWith("BM"));
}

TEST_F(SortTest, CardNameIsPartOfTheLookup)
{
    // With walk-ins off, a name that differs from the row's finds nothing and ends in the
    // no-booking refusal.
    site.AllowNoInfo = QStringLiteral("0");
    addCandidate(db(), Candidate{});
    ASSERT_TRUE(run(card(kId, QStringLiteral("王五"))));
    EXPECT_EQ(screens->status(), QStringLiteral("您没有预约"));
}

TEST_F(SortTest, MaskedBookingIsFoundAndTheFullNumberFiled)
{
    Candidate c;
    // The booked number has six digits masked. The read's full number still matches it, and the
    // full number is written to IDCardNumEX.
    c.idCardNum = QStringLiteral("110101******011234");
    const int id = addCandidate(db(), c);
    ASSERT_TRUE(run(card()));
    ASSERT_EQ(screens->slips.size(), 1);
    EXPECT_EQ(textOf(db(), kFinalEX, {{QStringLiteral("id"), id}}), kId);
}

// The subject-4 row made on the first read is the newest of its subject: the
// second read finds it with its number instead of making another.
TEST_F(SortTest, TwoReadsOfAMaskedSubject4BookingGiveOneRowAndOneNumber)
{
    Candidate older;
    older.testSub = 4;
    older.idCardNum = QStringLiteral("110101******011234");
    // Both bookings are masked: the older one is 60 days back and the matching one is 2 days back.
    older.dayOffset = -60;
    addCandidate(db(), older);
    Candidate booked = older;
    booked.dayOffset = -2;
    addCandidate(db(), booked);

    // The first read makes and numbers today's row, and the second read reopens its slip with flag
    // 1.
    ASSERT_TRUE(run(card()));
    ASSERT_TRUE(run(card()));
    const QString today4 = QStringLiteral("select %1 from student_info where TestSub=4 and TestDate=CURRENT_DATE");
    ASSERT_EQ(intOf(db(), today4.arg(QStringLiteral("count(*)"))), 1);
    const int id = intOf(db(), today4.arg(QStringLiteral("id")));
    EXPECT_EQ(screens->slips, (QList<QPair<int, int>>{{id, 0}, {id, 1}}));
    EXPECT_EQ(intOf(db(), today4.arg(QStringLiteral("SortSequence"))), 1);
    // The subject counter was raised only once.
    EXPECT_EQ(intOf(db(), QStringLiteral("select max(MaxSequence) from student_sort")), 1);
}

// The slip and its push are built from the row: it holds the full number as
// read before the slip opens, on both ways to the slip.
class MaskedPushTest : public SortTest {
protected:
    // Turns on AllowRL and routes each slip through the real SlipFlow in the temporary folder, so
    // push files land under UpData.
    void SetUp() override
    {
        SortTest::SetUp();
        cfg.AllowRL = 1;
        screens->onSlip = [this](int rowId, int result) {
            sorting::SlipFlow slip(db(), voice);
            slip.FormShow(rowId, result, true, dir.path(), QStringLiteral("MC01"));
        };
    }
    // Lists the files the slip pushed into UpData.
    QStringList pushFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("UpData"))).entryList(QDir::Files);
    }
    // Reads idcard from the default section of the push file named after the full number.
    QString pushedNumber() const
    {
        return vm::IniFile(dir.filePath(QStringLiteral("UpData/") + kId + QStringLiteral(".txt")))
            .ReadString(QStringLiteral("default"), QStringLiteral("idcard"));
    }
};

TEST_F(MaskedPushTest, NumberedWithoutTheFormPushesTheFullNumber)
{
    Candidate c;
    c.idCardNum = QStringLiteral("110101******011234");
    const int id = addCandidate(db(), c);
    ASSERT_TRUE(run(card()));
    ASSERT_EQ(screens->slips, (QList<QPair<int, int>>{{id, 0}}));
    EXPECT_EQ(screens->formCalls, 0);
    EXPECT_EQ(pushFiles(), QStringList{kId + QStringLiteral(".txt")});
    EXPECT_EQ(pushedNumber(), kId);
}

TEST_F(MaskedPushTest, NumberedElsewhereBeforePushesTheFullNumber)
{
    Candidate c;
    c.idCardNum = QStringLiteral("110101******011234");
    // Numbered 4 before this run and given this month's photo table. A manual request then reopens
    // the slip with flag 1.
    c.sortSequence = 4;
    const int id = addCandidate(db(), c);
    db().exec(QStringLiteral("update student_info set PhotoTable=:t where id=:id"),
              {{QStringLiteral("t"), vm::ensureMonthlyTable(db(), vm::MonthlyKind::Photo)}, {QStringLiteral("id"), id}});
    ASSERT_TRUE(run(manual()));
    ASSERT_EQ(screens->slips, (QList<QPair<int, int>>{{id, 1}}));
    EXPECT_EQ(pushFiles(), QStringList{kId + QStringLiteral(".txt")});
    EXPECT_EQ(pushedNumber(), kId);
}

// At a slot site the subject-4 row that follows a passed subject 3 takes the
// day's slot and draws from that slot's counter.
TEST_F(SortTest, HandOverAtASlotSiteDrawsFromTheRowsSlot)
{
    site.UseKSCC = 1;
    // Another person holds slot 5 today, and the subject-4 counter for slot 5 stands at
    // MaxSequence 7, so the next number drawn there is 8.
    Candidate other;
    other.idCardNum = QStringLiteral("220101199001011234");
    other.name = QStringLiteral("李四");
    other.kscc = 5;
    addCandidate(db(), other);
    db().exec(QStringLiteral("insert into student_sort set TestSub=4, TestDate=CURRENT_DATE, CarType=\"\", CarModel=0, "
                             "KSCC=5, MaxSequence=\"7\""));
    Candidate c3;
    c3.testSub = 3;
    c3.carType = QStringLiteral("C1");
    c3.kscc = 2;
    c3.hasVerify = 1;
    addCandidate(db(), c3);

    ASSERT_TRUE(run(card()));
    ASSERT_EQ(screens->slips.size(), 1);
    // "4|5|8" means subject 4, slot 5 taken from the day, and number 7 + 1.
    EXPECT_EQ(textOf(db(), QStringLiteral("select concat(TestSub,'|',KSCC,'|',SortSequence) from student_info where id=%1")
                               .arg(screens->slips[0].first)),
              QStringLiteral("4|5|8"));
    // No counter is opened for his subject-3 slot 2.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_sort where KSCC=2")), 0);
}

TEST_F(SortTest, NumberedRowGetsItsSlipAgainWithoutANewNumber)
{
    // The row is already numbered 7 with JFBJ 2. The slip reopens with flag 1, no counter row is
    // made, the full number is still written, and JFBJ stays 2.
    Candidate c;
    c.sortSequence = 7;
    c.jfbj = 2;
    const int id = addCandidate(db(), c);
    ASSERT_TRUE(run(manual()));
    ASSERT_EQ(screens->slips.size(), 1);
    EXPECT_EQ(screens->slips[0], qMakePair(id, 1));
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_sort")), 0);
    EXPECT_EQ(textOf(db(), kFinalEX, {{QStringLiteral("id"), id}}), kId);
    EXPECT_EQ(intOf(db(), QStringLiteral("select JFBJ from student_info where id=%1").arg(id)), 2);
}

TEST_F(SortTest, PassedSubject3GoesOnToANewSubject4Row)
{
    // A verified subject-3 row leads to a new subject-4 row today. That row carries his name, has
    // FromCG 0 and an empty car type, and gets number 1.
    Candidate c;
    c.testSub = 3;
    c.carType = QStringLiteral("C1");
    c.hasVerify = 1;
    addCandidate(db(), c);
    cfg.CheckYY = QStringLiteral("1");   // no code for subject 4: no booking check
    cfg.CheckYY_JKXLH = cfg.CheckYY_QQLX = QStringLiteral("x");
    ASSERT_TRUE(run(manual(kId, QStringLiteral("typed"))));
    const int id4 = intOf(db(), QStringLiteral("select id from student_info where TestSub=4 and TestDate=CURRENT_DATE"));
    ASSERT_GT(id4, 0);
    EXPECT_EQ(textOf(db(), QStringLiteral("select concat(`Name`,'|',FromCG,'|',CarType) from student_info where id=%1").arg(id4)),
              kName + QStringLiteral("|0|"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=%1").arg(id4)), 1);
    EXPECT_TRUE(web.stub().requests().isEmpty());
}

TEST_F(SortTest, ChooserKeepsSubject4WhileSubject3IsOpen)
{
    // The rows are subject 2, subject 3 without a pass, and subject 4 from three days back. All
    // three are offered by the chooser.
    Candidate c2;
    c2.testSub = 2;
    c2.carType = QStringLiteral("C2");
    const int id2 = addCandidate(db(), c2);
    Candidate c3;
    c3.testSub = 3;
    c3.carType = QStringLiteral("C2");
    addCandidate(db(), c3);
    Candidate c4;
    c4.testSub = 4;
    c4.dayOffset = -3;
    addCandidate(db(), c4);

    // The scripted chooser first picks subject 4, which is refused while subject 3 is open. The
    // second run picks subject 2 and numbers that row.
    screens->chooseSubject = 4;
    ASSERT_TRUE(run(manual()));
    EXPECT_EQ(screens->chooserRows.size(), 3);
    EXPECT_EQ(screens->chooserStatus, QStringLiteral("您还未参加科目三考试，请选择科目三信息进行排号！"));
    EXPECT_TRUE(screens->slips.isEmpty());
    EXPECT_TRUE(voice.texts.isEmpty()) << "leaving the chooser ends the run silently";

    screens->chooseSubject = 2;
    ASSERT_TRUE(run(manual()));
    ASSERT_EQ(screens->slips.size(), 1);
    EXPECT_EQ(screens->slips[0].first, id2);
}

// Subject 3 is judged on his row of it: an unverified duplicate (booked again
// under the masked number) beside his verified row does not hold subject 4
// back, and today's subject-4 row he already has is the one taken.
TEST_F(SortTest, ChooserJudgesSubject3OnHisRow)
{
    // Adds 300 rows of other people, so his rows must be picked out from among them.
    vmtest::insertOtherCandidates(db(), 300);
    Candidate c3;
    c3.testSub = 3;
    c3.carType = QStringLiteral("C2");
    // The first subject-3 row is masked and unverified. The second has the full number, is
    // numbered 2, and is verified and charge-verified.
    c3.idCardNum = vm::MaskText(kId);
    addCandidate(db(), c3);
    c3.idCardNum = kId;
    c3.sortSequence = 2;
    c3.hasVerify = 1;
    c3.chargeVerify = 1;
    addCandidate(db(), c3);
    Candidate c4;
    c4.testSub = 4;
    c4.dayOffset = -3;
    addCandidate(db(), c4);
    // Today's subject-4 row under the masked number is the one the slip must open.
    c4.dayOffset = 0;
    c4.idCardNum = vm::MaskText(kId);
    const int today4 = addCandidate(db(), c4);

    screens->chooseSubject = 4;
    ASSERT_TRUE(run(card()));
    EXPECT_TRUE(screens->chooserStatus.isEmpty()) << screens->chooserStatus.toStdString();
    ASSERT_EQ(screens->slips.size(), 1);
    EXPECT_EQ(screens->slips[0].first, today4);
    // Only his two subject-4 rows exist afterwards, so none was added.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where TestSub=4 and `Name`=:n"),
                    {{QStringLiteral("n"), kName}}),
              2);
}

TEST_F(SortTest, ChooserCreatesTodaysSubject4RowAfterSubject3Passed)
{
    // Subject 3 is passed and the last subject-4 row is 30 days old, so choosing 4 creates today's
    // row.
    Candidate c3;
    c3.testSub = 3;
    c3.carType = QStringLiteral("C1");
    c3.hasVerify = 1;
    addCandidate(db(), c3);
    Candidate c4;
    c4.testSub = 4;
    c4.dayOffset = -30;
    addCandidate(db(), c4);
    screens->chooseSubject = 4;
    ASSERT_TRUE(run(manual()));
    ASSERT_EQ(screens->slips.size(), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select TestSub from student_info where id=%1").arg(screens->slips[0].first)), 4);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where TestSub=4 and TestDate=CURRENT_DATE")), 1);
}

// The same person at a second kiosk in the same moment: the second kiosk
// reads his rows after the first one looked and before it stores a new row.
// He ends with one row of the subject and one number, which both kiosks show.
struct SecondKioskCase {
    const char *name;
    int testSub;   // the subject of the row the kiosks make
    // Runs once on the first kiosk's database, site and screens. The second kiosk then copies the
    // screen answers.
    std::function<void(vm::DbConnection &, SiteSettings &, ScriptedScreens &)> arrange;   // per kiosk
};

void PrintTo(const SecondKioskCase &c, std::ostream *os) { *os << c.name; }

class SecondKioskTest : public SortTest, public testing::WithParamInterface<SecondKioskCase> {};

TEST_P(SecondKioskTest, SamePersonMeanwhileGetsOneRowAndOneNumber)
{
    const SecondKioskCase &c = GetParam();
    // The second kiosk has its own connection, numbering, screens and voice over the same
    // database, config, site and web base.
    const std::unique_ptr<vm::DbConnection> otherDm = connect(QStringLiteral("second_kiosk_dm"));
    sorting::NumberingFlow otherNumbering(*otherDm, site);
    ScriptedScreens otherScreens(otherNumbering);
    RecordingVoice otherVoice;
    sorting::SortFlow other(*otherDm, cfg, site, otherVoice, otherScreens, otherNumbering);
    other.setWebBase(web.base());
    c.arrange(db(), site, *screens);
    otherScreens.walkIn = screens->walkIn;
    otherScreens.walkInEx = screens->walkInEx;
    otherScreens.chooseSubject = screens->chooseSubject;
    // When the first kiosk reaches its question, the second kiosk runs to completion right there.
    // That is after the first kiosk has looked and before it stores a row.
    screens->onQuestion = [&] { ASSERT_TRUE(other.StuSortEX(manual(kId, QStringLiteral("typed")))); };

    ASSERT_TRUE(run(manual(kId, QStringLiteral("typed"))));

    const vm::SqlParams his{{QStringLiteral("s"), c.testSub}, {QStringLiteral("n"), kId}};
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where TestSub=:s and IDCardNum=:n "
                                         "and TestDate=CURRENT_DATE"), his),
              1);
    // group_concat must give just "1": one row, numbered once.
    EXPECT_EQ(intOf(db(), QStringLiteral("select group_concat(SortSequence) from student_info where TestSub=:s "
                                         "and IDCardNum=:n and TestDate=CURRENT_DATE"), his),
              1);
    ASSERT_EQ(otherScreens.slips.size(), 1);
    ASSERT_EQ(screens->slips.size(), 1);
    EXPECT_EQ(screens->slips[0].first, otherScreens.slips[0].first) << "the kiosks show two rows";
    EXPECT_EQ(screens->slips[0].second, 1) << "the later kiosk gives him his number again";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecondKioskTest,
    testing::Values(
        SecondKioskCase{"WalkIn", 4, [](vm::DbConnection &, SiteSettings &, ScriptedScreens &s) { s.walkIn = 1; }},
        SecondKioskCase{"WalkInOfAChosenSubject", 1,
                        [](vm::DbConnection &, SiteSettings &site, ScriptedScreens &s) {
                            // AllowNoInfo "2" with walkInEx {1, 1, "C1"} walks him in under
                            // subject 1 with car type C1, as WalkInKeepsTheCheckedCarType shows.
                            site.AllowNoInfo = QStringLiteral("2");
                            s.walkInEx = {1, 1, QStringLiteral("C1")};
                        }},
        SecondKioskCase{"ChooserAfterSubject3Passed", 4,
                        [](vm::DbConnection &db, SiteSettings &, ScriptedScreens &s) {
                            // Sets the same passed-subject-3 state as
                            // ChooserCreatesTodaysSubject4RowAfterSubject3Passed.
                            Candidate c3;
                            c3.testSub = 3;
                            c3.carType = QStringLiteral("C1");
                            c3.hasVerify = 1;
                            addCandidate(db, c3);
                            Candidate c4;
                            c4.testSub = 4;
                            c4.dayOffset = -30;
                            addCandidate(db, c4);
                            s.chooseSubject = 4;
                        }}),
    [](const auto &info) { return std::string(info.param.name); });

// A name or number the server's GBK lacks is on no row and cannot be stored:
// no booking, or, where a walk-in would be inserted, the failed insert's text.
// Never a fault, and nothing logged while the card lies on the reader.
struct OutsideGbkCase {
    const char *name;
    bool fromCard;
    QString number;
    QString personName;
    const char *allowNoInfo;
    const char *shown;
    friend void PrintTo(const OutsideGbkCase &c, std::ostream *os) { *os << c.name; }
};

class OutsideGbkTest : public SortTest, public testing::WithParamInterface<OutsideGbkCase> {};

TEST_P(OutsideGbkTest, NoBookingOrRefusedWalkIn)
{
    const OutsideGbkCase &c = GetParam();
    addCandidate(db(), Candidate{});
    site.AllowNoInfo = QString::fromUtf8(c.allowNoInfo);
    // Walk-in answers are scripted in every case, so allowNoInfo alone decides whether an insert
    // is tried.
    screens->walkIn = 1;
    screens->walkInEx = {1, 2, QStringLiteral("C1")};
    const sorting::SortRequest request = c.fromCard ? card(c.number, c.personName) : manual(c.number, c.personName);
    // Two runs of the same request: both must show and speak the same text, and neither may log.
    for (int tick = 0; tick < 2; ++tick)
        ASSERT_TRUE(run(request));
    const QString shown = QString::fromUtf8(c.shown);
    EXPECT_EQ(screens->status(), shown);
    EXPECT_EQ(voice.texts, (QStringList{shown, shown}));
    // Only the default row exists, so no walk-in row was stored.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info")), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where SortSequence>0")), 0);
    EXPECT_TRUE(debugLog().isEmpty()) << debugLog().toStdString();
}

// Characters the cases append to push a number or name outside the server's GBK.
const QChar kEuro(0x20AC);
const QChar kPrivateUse(0xE000);

INSTANTIATE_TEST_SUITE_P(
    Table, OutsideGbkTest,
    testing::Values(
        OutsideGbkCase{"CardNumber", true, kId.left(17) + kEuro, kName, "0", "您没有预约"},
        OutsideGbkCase{"CardName", true, kId, kName + kEuro, "0", "您没有预约"},
        OutsideGbkCase{"CardNamePrivateUse", true, kId, kName + kPrivateUse, "0", "您没有预约"},
        OutsideGbkCase{"TypedNumber", false, kId.left(17) + kEuro, QString(), "0", "您没有预约"},
        OutsideGbkCase{"CardNameAsWalkIn", true, kId, kName + kPrivateUse, "1", "操作失败"},
        OutsideGbkCase{"TypedNumberAsWalkIn", false, kId.left(17) + kEuro, QStringLiteral("赵六"), "2", "操作失败"},
        OutsideGbkCase{"TypedNameAsWalkIn", false, QStringLiteral("110101199001019999"), QStringLiteral("赵") + kEuro,
                       "1", "操作失败"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SortTest, WalkInKeepsTheCheckedCarType)
{
    // Under AllowNoInfo "2", the walk-in row takes the subject and car type from walkInEx and is
    // numbered 1.
    site.AllowNoInfo = QStringLiteral("2");
    screens->walkInEx = {1, 1, QStringLiteral("C1")};
    ASSERT_TRUE(run(manual(kId, QStringLiteral("赵六"))));
    EXPECT_EQ(textOf(db(), QStringLiteral("select concat(`Name`,'|',TestSub,'|',CarType,'|',SortSequence) from student_info")),
              QStringLiteral("赵六|1|C1|1"));
}

TEST_F(SortTest, WalkInLeftEndsSilently)
{
    // A walkIn answer of -1 leaves the walk-in offer: nothing is inserted, spoken or shown.
    screens->walkIn = -1;
    ASSERT_TRUE(run(manual()));
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info")), 0);
    EXPECT_TRUE(voice.texts.isEmpty());
    EXPECT_EQ(screens->status(), QString());
}

TEST_F(SortTest, UnpaidIsOnlyWarnedWithoutSortLimit)
{
    site.CheckFeeStep = 1;
    // With LimitSort 0, a service flag of 1 is voiced as unpaid but numbering goes on, and the
    // flag is stored on the row.
    site.LimitSort = 0;
    web.stub().setAnswer(QStringLiteral("QueryCheckJF"), QStringLiteral("*"), QStringLiteral("<R><JFBJ>1</JFBJ></R>"));
    const int id = addCandidate(db(), Candidate{});
    ASSERT_TRUE(run(manual()));
    EXPECT_EQ(voice.texts, QStringList{QStringLiteral("您没有缴费")});
    ASSERT_EQ(screens->slips.size(), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select JFBJ from student_info where id=%1").arg(id)), 1)
        << "the flag the service returned is written";
}

TEST_F(SortTest, PaidFlagOnePassesWhenAllowed)
{
    site.CheckFeeStep = 1;
    // AllowJFBJ1 lets the row's own flag 1 through without any call to the fee service.
    cfg.AllowJFBJ1 = 1;
    Candidate c;
    c.jfbj = 1;
    addCandidate(db(), c);
    ASSERT_TRUE(run(manual()));
    EXPECT_TRUE(web.stub().requests().isEmpty());
    EXPECT_EQ(screens->slips.size(), 1);
}

TEST_F(SortTest, MockCandidateAtAnAllModelsKioskIsCountedUnderHisModel)
{
    // The kiosk serves model 2. The mock entry's model 1 goes onto the row and the counter, and
    // the mock-list entry is marked HasSort 1.
    cfg.CarModel = 2;
    Arrangement a{db(), cfg, site, web.stub()};
    mock(a, 2, 1);
    const int id = c1Row(a, 2);
    ASSERT_TRUE(run(manual()));
    EXPECT_EQ(textOf(db(), QStringLiteral("select concat(IsMock,'|',CarModel,'|',SortSequence) from student_info where id=%1").arg(id)),
              QStringLiteral("1|1|1"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select HasSort from student_mocklist")), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select CarModel from student_sort")), 1);
}

TEST_F(SortTest, FailedRunShowsRetryAndLogs)
{
    addCandidate(db(), Candidate{});
    // Dropping JFBJ makes the run's query fail, so run returns false, the retry text is shown, and
    // the exception line is logged.
    db().exec(QStringLiteral("alter table student_info drop column JFBJ"));
    EXPECT_FALSE(run(manual()));
    EXPECT_EQ(screens->status(), QStringLiteral("操作失败，请重试！"));
    EXPECT_TRUE(debugLog().contains(QStringLiteral(" - VMSort - StuSortEX - 程序异常："))) << debugLog().toStdString();
}

// A kiosk that started without the server reads the site settings on its
// first run with one, and numbers nobody until it has them.
TEST_F(SortTest, StartWithoutServerAppliesTheFeeCheckOnceTheServerIsBack)
{
    vm::DbSettings bad = vmtest::testDbSettings();
    // Port 1 gives a connection that cannot reach the server.
    bad.port = 1;
    vm::DbConnection nowhere(QStringLiteral("nowhere"), bad);
    site = SiteSettings{};
    ASSERT_FALSE(sorting::readStartInfo(nowhere, site).connected);
    // With nothing read, known stays false and CheckFeeStep keeps its default of 0.
    ASSERT_FALSE(site.known);
    ASSERT_EQ(site.CheckFeeStep, 0);

    db().exec(QStringLiteral("update baseinfo_set set CheckFeeStep=1, LimitSort=1"));
    cfg.OnlineCheckJFBJ = 0;
    const int id = addCandidate(db(), Candidate{});
    // Hiding baseinfo_set keeps the settings unreadable. The run then refuses with the
    // network-fault text instead of numbering with the unknown fee settings.
    db().exec(QStringLiteral("rename table baseinfo_set to baseinfo_set_away"));
    EXPECT_FALSE(run(manual()));
    EXPECT_EQ(screens->status(), QStringLiteral("网络故障")) << "settings still unknown: nobody is numbered";
    EXPECT_EQ(screens->formCalls, 0);
    db().exec(QStringLiteral("rename table baseinfo_set_away to baseinfo_set"));

    // Once the table is back, the run reads CheckFeeStep 1 and LimitSort 1, and the fee check
    // refuses him without giving a number.
    ASSERT_TRUE(run(manual()));
    EXPECT_TRUE(site.known);
    EXPECT_EQ(site.CheckFeeStep, 1);
    EXPECT_EQ(screens->status(), QStringLiteral("您没有缴费"));
    EXPECT_EQ(voice.texts, QStringList{QStringLiteral("您没有缴费")});
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=%1").arg(id)), 0);
}

// Every card read during an outage fails the same way: one line when it
// starts and one when it ends, not one per card.
TEST_F(SortTest, CardsReadDuringAnOutageAreLoggedOnce)
{
    site = SiteSettings{};
    addCandidate(db(), Candidate{});
    db().exec(QStringLiteral("rename table baseinfo_set to baseinfo_set_away"));
    // Four failing runs log the exception line once. The recovering run logs a second line, whose
    // note counts the 3 repeats (4 failures minus the first one logged).
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(run(manual()));
    EXPECT_EQ(debugLog().count(QStringLiteral(" - VMSort - StuSortEX - 程序异常：")), 1) << debugLog().toStdString();
    db().exec(QStringLiteral("rename table baseinfo_set_away to baseinfo_set"));
    ASSERT_TRUE(run(manual()));
    EXPECT_EQ(debugLog().count(QStringLiteral(" - VMSort - StuSortEX - 程序异常：")), 2);
    EXPECT_EQ(debugLog().count(QStringLiteral("（又出现3次，已恢复）")), 1) << debugLog().toStdString();
}

TEST_F(SortTest, StartInfoReadsSettingsAndFallsBackWithoutServer)
{
    // A NULL AllowNoInfo is read as "1", FingerTimes 5 is taken as stored, and the greeting is
    // returned alongside.
    db().exec(QStringLiteral("update baseinfo_set set AllowNoInfo=NULL, FingerTimes=5, UseKSCC=1"));
    SiteSettings s;
    const sorting::StartInfo info = sorting::readStartInfo(*m_dm, s);
    EXPECT_TRUE(info.connected);
    EXPECT_EQ(s.AllowNoInfo, QStringLiteral("1"));
    EXPECT_EQ(s.FingerTimes, 5);
    EXPECT_EQ(info.greeting, QStringLiteral("驾驶人考试中心欢迎您！"));

    vm::DbSettings bad = vmtest::testDbSettings();
    bad.port = 1;
    vm::DbConnection nowhere(QStringLiteral("nowhere"), bad);
    SiteSettings untouched;
    // Offline, the status is the network-fault text, the settings keep their defaults (FingerTimes
    // 3), and a valid clock is still returned.
    const sorting::StartInfo off = sorting::readStartInfo(nowhere, untouched);
    EXPECT_FALSE(off.connected);
    EXPECT_EQ(off.status, QStringLiteral("网络故障"));
    EXPECT_EQ(untouched.FingerTimes, 3);
    EXPECT_TRUE(off.clock.isValid());
}

} // namespace
