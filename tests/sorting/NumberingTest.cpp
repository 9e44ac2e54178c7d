/*
 * Exercises the numbering flow that gives candidates their queue number: `draw` on a
 * `DrawRequest`, `sortWithOutFinger` on a handover, `setup` and `formOK` for the manual form, and
 * the fingerprint enrolment that feeds that form. Each test seeds `student_info` rows with
 * `addCandidate` on the fixture database and drives one path. It then reads back `student_info`,
 * the `student_sort` counter and the quota rows through `intOf` and `textOf` to see what was
 * numbered and what was used up. Failure paths are checked through the screen status, the spoken
 * texts and the debug log. The enrolment tests use a folder-backed finger simulator, where
 * dropping a file counts as presenting a finger.
 */
#include "SortTestSupport.h"

#include "EnrolFlow.h"
#include "FingerDrop.h"
#include "FingerSim.h"
#include "SpecialEntry.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <set>

using namespace sorttest;
using sorting::DrawRequest;
using sorting::NumberingFlow;

namespace {

// Builds the smallest draw request for a row. The name comes from `kName`, and `hasSortSequenceEX`
// starts true, so the update writes the extra column unless a test clears the flag.
DrawRequest requestFor(int rowId, int subject = 1, const QString &carType = {})
{
    DrawRequest r;
    r.rowId = rowId;
    r.testSub = subject;
    r.carType = carType;
    r.name = kName;
    r.hasSortSequenceEX = true;
    return r;
}

// Joins `SortSequence`, `SortSequenceEX`, `SignInSequence` and whether `SingnInTime` is set into
// one "a|b|c|d" string, so one comparison covers all four. "0|0|0|0" is an untouched row, and
// "1|1|1|1" is a row that is numbered and signed in.
QString sortOf(vm::DbConnection &db, int id)
{
    return textOf(db, QStringLiteral("select concat(SortSequence,'|',SortSequenceEX,'|',SignInSequence,'|',"
                                     "SingnInTime is not null) from student_info where id=%1").arg(id));
}

using NumberingTest = SortTest;

// Two kiosks number the same group at once, starting with no counter row: every
// candidate gets a number of his own and the counter ends at the total.
TEST_F(NumberingTest, TwoKiosksAtOnceNeverShareANumber)
{
    // Draws per kiosk, so 30 rows are created in all.
    constexpr int kEach = 15;
    QList<int> ids;
    for (int i = 0; i < 2 * kEach; ++i) {
        Candidate c;
        c.testSub = 2;
        c.carType = QStringLiteral("C1");
        // Zero-padded two-digit suffixes 00 to 29 give each row its own ID number.
        c.idCardNum = QStringLiteral("1101011990010100%1").arg(i, 2, 10, QLatin1Char('0'));
        ids << addCandidate(db(), c);
    }
    // Each thread opens its own connection, named after its starting index so the two names
    // differ. It draws for its half of `ids` in order and appends to its own result list, so the
    // threads share no list.
    auto kiosk = [&](int first, QList<int> *results) {
        return QThread::create([=, this] {
            vm::DbConnection conn(QStringLiteral("race%1").arg(first), vmtest::testDbSettings());
            NumberingFlow flow(conn, site);
            for (int i = first; i < first + kEach; ++i) {
                DrawRequest r = requestFor(ids[i], 2, QStringLiteral("C1"));
                // Puts every draw in the model-1 counter, which is the row read back at the end.
                r.sortCarModel = 1;
                results->append(flow.draw(r).result);
            }
        });
    };
    QList<int> a, b;
    std::unique_ptr<QThread> t1(kiosk(0, &a));
    std::unique_ptr<QThread> t2(kiosk(kEach, &b));
    t1->start();
    t2->start();
    // The 60-second bound turns a deadlock into a failure instead of a hang.
    ASSERT_TRUE(t1->wait(60000));
    ASSERT_TRUE(t2->wait(60000));
    // Every one of the 30 draws must return 0, the success result in these tests.
    EXPECT_EQ(a + b, QList<int>(2 * kEach, 0));
    std::set<int> numbers;
    for (int id : ids)
        numbers.insert(intOf(db(), QStringLiteral("select SortSequence from student_info where id=%1").arg(id)));
    // Thirty distinct numbers with a minimum of 1 and a maximum of 30 can only be 1 to 30 with no
    // gap and no duplicate.
    EXPECT_EQ(int(numbers.size()), 2 * kEach);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 2 * kEach);
    EXPECT_EQ(intOf(db(), QStringLiteral("select MaxSequence from student_sort where CarModel=1")), 2 * kEach);
}

// The quota row is locked with the counter: the last place goes to one
// candidate, the next is sent to the other model's area and draws nothing.
TEST_F(NumberingTest, QuotaRunsOutBetweenCheckAndNumbering)
{
    // The quota has `MaxNo`=1 and `SortNo`=0, so exactly one place is left.
    db().exec(QStringLiteral("insert into sort_unmock_limit set TestSub=2, TestDate=CURRENT_DATE, CarType=\"C1\", "
                             "CarModel=0, MaxNo=1, SortNo=0"));
    const int quota = intOf(db(), QStringLiteral("select id from sort_unmock_limit"));
    Candidate c;
    c.testSub = 2;
    c.carType = QStringLiteral("C1");
    const int first = addCandidate(db(), c);
    c.idCardNum = QStringLiteral("110101199202021111");
    const int second = addCandidate(db(), c);

    DrawRequest r = requestFor(first, 2, QStringLiteral("C1"));
    r.quotaFound = 1;
    r.quotaId = quota;
    // The first draw takes the only place, and `SortNo` moves from 0 to 1.
    EXPECT_EQ(numbering->draw(r).result, 0);
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortNo from sort_unmock_limit")), 1);

    // The card read uses the second ID number, because `c.idCardNum` was changed before the second
    // row was added.
    sorting::SortRequest read = card(c.idCardNum);
    sorting::NumberingHandover h;
    h.rowId = second;
    h.quotaFound = 1;
    h.quotaId = quota;
    h.request = &read;
    // Quota is now full, so the no-finger path gives neither a row nor a number and only redirects
    // the candidate.
    const sorting::QuickNumbering q = numbering->sortWithOutFinger(h);
    EXPECT_EQ(q.result.rowId, 0);
    EXPECT_EQ(q.result.result, 0);
    EXPECT_EQ(q.status, QStringLiteral("请到新捷达排号区"));
    EXPECT_EQ(q.spoken, QStringLiteral("寝到新捷达排号区"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=%1").arg(second)), 0);
    // The counter still holds the single number from the first draw.
    EXPECT_EQ(intOf(db(), QStringLiteral("select MaxSequence from student_sort")), 1) << "nothing drawn";
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortNo from sort_unmock_limit")), 1);
}

// A row that already holds `SortSequence` 4 makes `draw` return 1 and leaves both the row and
// every counter as they were.
TEST_F(NumberingTest, RowNumberedElsewhereKeepsItsNumberAndDrawsNothing)
{
    Candidate c;
    c.sortSequence = 4;
    const int id = addCandidate(db(), c);
    const sorting::DrawOutcome d = numbering->draw(requestFor(id));
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_sort where MaxSequence > 0")), 0);
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=%1").arg(id)), 4);
}

// At a site that calls by exam slot a row whose slot the desk does not list
// (slot 0 above all) is numbered and filed in the first listed slot; a listed
// slot stays. Either way the number is counted in the slot the row carries.
TEST_F(NumberingTest, RowIsNumberedInASlotTheDeskCalls)
{
    // `UseKSCC` turns on calling by slot, and `FingerTimes`=0 lets `run` number the candidate
    // without a fingerprint.
    site.UseKSCC = 1;
    site.FingerTimes = 0;
    for (const int slot : {6, 3})
        db().exec(QStringLiteral("insert into baseinfo_kscc set KSCC=%1, CCName='第%1场'").arg(slot));
    // The cases are (booked, expected filed slot): slot 0 and the unlisted slot 9 both end in 3,
    // and the listed slot 6 stays 6.
    for (const auto &[booked, filed] : {std::pair{0, 3}, std::pair{9, 3}, std::pair{6, 6}}) {
        // Clearing the table makes the card read of each case find only that case's candidate.
        db().exec(QStringLiteral("delete from student_info"));
        Candidate c;
        c.testSub = 4;
        c.kscc = booked;
        const int id = addCandidate(db(), c);
        ASSERT_TRUE(run(card()));
        ASSERT_FALSE(screens->slips.isEmpty());
        EXPECT_EQ(intOf(db(), QStringLiteral("select KSCC from student_info where id=%1").arg(id)), filed) << booked;
        EXPECT_GT(intOf(db(), QStringLiteral("select SortSequence from student_info where id=%1").arg(id)), 0);
        // The counter of the filed slot must equal the row's number, so the number was counted
        // where the row now sits.
        EXPECT_EQ(intOf(db(), QStringLiteral("select MaxSequence from student_sort where TestSub=4 and KSCC=%1").arg(filed)),
                  intOf(db(), QStringLiteral("select SortSequence from student_info where id=%1").arg(id)));
    }
    // No counter row was ever made for slot 0 or slot 9.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_sort where KSCC not in (3, 6)")), 0);
}

// The charge station withdrew the mark between the kiosk's check and its
// numbering: the row is not numbered without it, and no number is used up.
// Subject 4 needs no mark.
TEST_F(NumberingTest, RowWhoseChargeMarkWasWithdrawnIsNotNumbered)
{
    // Charge checking is on, and this first candidate carries no charge mark.
    site.ChargeVerify = 1;
    Candidate c;
    c.testSub = 2;
    c.carType = QStringLiteral("C2");
    const int unmarked = addCandidate(db(), c);
    // A refusal also returns 0, so callers must read `chargeWithdrawn` to tell a refusal from a
    // success.
    const sorting::DrawOutcome refused = numbering->draw(requestFor(unmarked, 2, QStringLiteral("C2")));
    EXPECT_TRUE(refused.chargeWithdrawn);
    EXPECT_EQ(refused.result, 0);
    EXPECT_EQ(sortOf(db(), unmarked), QStringLiteral("0|0|0|0"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_sort where MaxSequence > 0")), 0);

    // The same candidate data with the mark set is numbered normally.
    c.chargeVerify = 1;
    const int marked = addCandidate(db(), c);
    EXPECT_EQ(numbering->draw(requestFor(marked, 2, QStringLiteral("C2"))).result, 0);
    // A subject 4 row needs no mark. It has its own counter, so it also gets number 1.
    c.testSub = 4;
    c.chargeVerify = 0;
    const int four = addCandidate(db(), c);
    EXPECT_EQ(numbering->draw(requestFor(four, 4)).result, 0);
    EXPECT_EQ(sortOf(db(), marked), QStringLiteral("1|1|0|0"));
    EXPECT_EQ(sortOf(db(), four), QStringLiteral("1|1|0|0"));
}

TEST_F(NumberingTest, FailedCounterGivesNoNumber)
{
    const int id = addCandidate(db(), Candidate{});
    // With the counter table renamed, the counter query fails.
    db().exec(QStringLiteral("rename table student_sort to student_sort_away"));
    site.FingerTimes = 0;
    // `run` still reports that it ran, and the failure shows only on screen, in speech and in the
    // log.
    ASSERT_TRUE(run(card()));
    EXPECT_EQ(screens->status(), QStringLiteral("操作失败，请重试！"));
    EXPECT_EQ(voice.texts, QStringList{QStringLiteral("操作失败")});
    EXPECT_TRUE(screens->slips.isEmpty());
    // Nothing was written to the row.
    EXPECT_EQ(sortOf(db(), id), QStringLiteral("0|0|0|0"));
    EXPECT_TRUE(debugLog().contains(QStringLiteral("SortWithOutFinger - 程序异常_1：")));
    EXPECT_TRUE(debugLog().contains(QStringLiteral("SortWithOutFinger - 排号失败_1：0")));
}

TEST_F(NumberingTest, QueueType1NumbersTheSignInToo)
{
    // `setup` reads `QueueType` from `baseinfo_set`, and the request copies it below.
    db().exec(QStringLiteral("update baseinfo_set set QueueType=1"));
    const int id = addCandidate(db(), Candidate{});
    const sorting::NumberingSetup s = numbering->setup(id);
    DrawRequest r = requestFor(id);
    r.queueType = s.QueueType;
    r.hasSortSequenceEX = s.hasSortSequenceEX;
    ASSERT_EQ(numbering->draw(r).result, 0);
    // Queue type 1 also fills the sign-in number and sign-in time.
    EXPECT_EQ(sortOf(db(), id), QStringLiteral("1|1|1|1"));
}

TEST_F(NumberingTest, WithoutTheSortSequenceEXColumnTheUpdateLeavesItOut)
{
    // `setup` checks whether the column exists, and the update must then leave it out.
    db().exec(QStringLiteral("alter table student_info drop column SortSequenceEX"));
    const int id = addCandidate(db(), Candidate{});
    const sorting::NumberingSetup s = numbering->setup(id);
    EXPECT_FALSE(s.hasSortSequenceEX);
    DrawRequest r = requestFor(id);
    r.hasSortSequenceEX = false;
    ASSERT_EQ(numbering->draw(r).result, 0) << numbering->draw(r).error.toStdString();
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=%1").arg(id)), 1);
}

TEST_F(NumberingTest, CardReadWithoutItsPhotoFails)
{
    addCandidate(db(), Candidate{});
    sorting::SortRequest read = card();
    // Deletes the photo file that the card read saved, so the read looks complete except for its
    // photo.
    QFile::remove(vm::cardPhotoPath(read.card));
    EXPECT_FALSE(run(read));
    EXPECT_EQ(screens->status(), QStringLiteral("操作失败，请重试！"));
    // A failure before numbering leaves no counter row at all.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_sort")), 0);
}

// Whatever stands where the reader's photo should be, the kiosk neither waits
// on it nor reads it without end: the numbering fails as without a photo, and
// the log names the entry.
class CardPhotoEntryTest : public NumberingTest, public testing::WithParamInterface<vmtest::SpecialEntry> {};

TEST_P(CardPhotoEntryTest, FailsAtOnceAndNumbersNobody)
{
    addCandidate(db(), Candidate{});
    const QString path = dir.filePath(QStringLiteral("special.bmp"));
    // An empty return means the special entry was made; anything else is the error to print.
    const QString made = vmtest::makeSpecialEntry(GetParam(), path);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    // Watches the photo path while the card is processed. `late()` reports whether the kiosk
    // stayed blocked on it.
    vmtest::PipeWatchdog watchdog({path}, 2000, 30000);
    const bool numbered = run(cardRead(kId, kName, path));
    watchdog.stop();
    EXPECT_FALSE(watchdog.late()) << "the kiosk waited on the photo";
    EXPECT_FALSE(numbered);
    EXPECT_EQ(screens->status(), QStringLiteral("操作失败，请重试！"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_sort")), 0);
    // The log line must name the offending path.
    EXPECT_TRUE(debugLog().contains(path)) << debugLog().toStdString();
}

// Runs one instance per entry of `kSpecialEntries`, each named by its printed value.
INSTANTIATE_TEST_SUITE_P(Table, CardPhotoEntryTest, testing::ValuesIn(vmtest::kSpecialEntries),
                         testing::PrintToStringParamName());

// Each check is met in turn to reach the next one: first the name, then the ID number, where a
// lone space counts as empty, then the fingerprint.
TEST_F(NumberingTest, FormChecksItsFieldsInOrder)
{
    const int id = addCandidate(db(), Candidate{});
    const sorting::NumberingSetup s = numbering->setup(id);
    sorting::NumberingHandover h;
    h.rowId = id;
    sorting::FormInput in;
    in.idText = kId;
    in.enrolCount = 3;
    EXPECT_EQ(numbering->formOK(h, s, in).message, QStringLiteral("请填写姓名！"));
    in.name = kName;
    in.idText = QStringLiteral(" ");
    EXPECT_EQ(numbering->formOK(h, s, in).message, QStringLiteral("请填写证件号码！"));
    in.idText = kId;
    EXPECT_EQ(numbering->formOK(h, s, in).message, QStringLiteral("请采集指纹！"));
    // While the form is refused, no counter row is created.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_sort")), 0);
}

// The finger simulator's folder stands for the sensor.
class EnrolTest : public NumberingTest {
protected:
    // Writes one finger sample into the simulator folder. Because the `ASSERT` sits in a void
    // helper, a failure returns only from this helper.
    void drop(const QString &name, const QString &text)
    {
        ASSERT_TRUE(vmtest::dropFinger(fingers.path(), name, text));
    }
    // Declared before `engine`, so the folder exists when `engine` is built from its path.
    QTemporaryDir fingers;
    vm::FingerSim engine{fingers.path()};
    // `EnrolFlow` sets this flag through the reference it is given, and reports on it once the
    // sensor has started.
    bool started = false;
};

TEST_F(EnrolTest, EnrolledFingerIsFiledWithTheNumber)
{
    const int id = addCandidate(db(), Candidate{});
    sorting::EnrolFlow enrol(engine, started);
    int finishedCalls = 0;
    QStringList spoken;
    enrol.finished = [&] { ++finishedCalls; };
    enrol.speak = [&](const QString &t) { spoken << t; };
    // Arms an enrolment that needs three samples. `indexText` shows how many are still due.
    enrol.arm(3);
    EXPECT_TRUE(started);
    EXPECT_EQ(enrol.indexText(), QStringLiteral("3"));
    EXPECT_TRUE(enrol.timerOn());

    // A sample of another finger fails the enrolment; it starts again.
    drop(QStringLiteral("a1"), QStringLiteral("finger-A"));
    // A sample that differs from the first one fails the enrolment.
    drop(QStringLiteral("a2"), QStringLiteral("finger-B"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spoken.isEmpty(); }, 20000));
    EXPECT_EQ(spoken, QStringList{QStringLiteral("请重新采集指纹！")});
    EXPECT_EQ(enrol.message(), QStringLiteral("指纹采集失败，请重新采集！"));
    // The engine is still registering after the failure, so the next samples start a fresh
    // enrolment.
    EXPECT_TRUE(engine.IsRegister());

    for (int i = 0; i < 3; ++i)
        drop(QStringLiteral("b%1").arg(i), QStringLiteral("finger-zhang"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishedCalls == 1; }, 20000));
    EXPECT_TRUE(enrol.enrolled());
    EXPECT_EQ(enrol.message(), QStringLiteral("指纹采集成功！"));
    // After success, no samples are due and the timer is stopped.
    EXPECT_EQ(enrol.indexText(), QStringLiteral("0"));
    EXPECT_FALSE(enrol.timerOn());

    const sorting::NumberingSetup s = numbering->setup(id);
    sorting::SortRequest read = manual();
    sorting::NumberingHandover h;
    h.rowId = id;
    h.request = &read;
    sorting::FormInput in;
    // The form is filled from the row's own name and ID number, so only the finger is new.
    in.name = s.Name;
    in.idText = s.IDCardNum;
    in.enrolCount = 3;
    in.enrolled = enrol.enrolled();
    in.templateText = enrol.templateText();
    const sorting::FormNumbering o = numbering->formOK(h, s, in);
    EXPECT_EQ(o.result.result, 0);
    // The full ID number goes into `IDCardNumEX`, and `PhotoTable` stays empty for a manual entry.
    EXPECT_EQ(textOf(db(), QStringLiteral("select concat(SortSequence,'|',IDCardNumEX,'|',PhotoTable) from student_info where id=%1").arg(id)),
              QStringLiteral("1|") + kId + QStringLiteral("|"));
    // Finger rows go into a table named after the current year and month.
    const QString table = QStringLiteral("student_finger_") + QDate::currentDate().toString(QStringLiteral("yyyyMM"));
    EXPECT_EQ(textOf(db(), QStringLiteral("select concat(Finger,'|',TestDate=CURRENT_DATE) from %1 where StuInfoID=%2").arg(table).arg(id)),
              QStringLiteral("finger-zhang|1"));

    // `release` clears the engine's `OnEnroll` callback.
    enrol.release();
    EXPECT_FALSE(bool(engine.OnEnroll));
}

TEST_F(EnrolTest, NoSensorTellsTheCandidate)
{
    // An empty marker file in the folder makes the simulator report that no sensor is attached.
    QFile marker(fingers.filePath(QString::fromLatin1(vm::FingerSim::kNoSensorMarker)));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    sorting::EnrolFlow enrol(engine, started);
    enrol.arm(3);
    EXPECT_EQ(enrol.message(), QStringLiteral("指纹仪初始化失败！"));
    EXPECT_FALSE(started);
    EXPECT_FALSE(enrol.timerOn());
}

} // namespace
