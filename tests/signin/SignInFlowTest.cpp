#include "SignInFlow.h"
#include "SignInTestSupport.h"

#include "DebugLogFolder.h"
#include "FingerCache.h"
#include "FingerSim.h"
#include "MonthlyTables.h"
#include "PhotoRows.h"
#include "TestDb.h"
#include "StudentRows.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <thread>

using namespace signin;
using namespace signintest;

namespace signin {
void PrintTo(const Spoken &s, std::ostream *os) { *os << (s.sync ? "sync " : "async ") << s.text.toStdString(); }
} // namespace signin

namespace {

const QString kNum = QStringLiteral("11010119900101123X");
const QString kName = QStringLiteral("张三");
const QList<Spoken> kSuccessSpeech{{QStringLiteral("验证成功"), false}};

class SignInFlowTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        station = connect(QStringLiteral("station"));
        flow = std::make_unique<SignInFlow>(*station, clock);
    }
    void TearDown() override
    {
        flow.reset();
        station.reset();
        DbTest::TearDown();
    }
    Outcome card(const QString &number = kNum, const QString &name = kName) { return flow->onCard(number, name); }
    Outcome finger(int id) { return flow->onFinger(QString::number(id)); }

    vm::ManualTickClock clock{100000};
    std::unique_ptr<vm::DbConnection> station;
    std::unique_ptr<SignInFlow> flow;
};

TEST_F(SignInFlowTest, CardSignsInWithTheDaysNumberAndShowsTheQueueNumber)
{
    const int id = addStudent(db(), {.sort = 17});
    const Outcome out = card();
    EXPECT_TRUE(out.clearStudent);
    EXPECT_EQ(out.status, QStringLiteral("验证成功！"));
    EXPECT_EQ(out.spoken, kSuccessSpeech);
    ASSERT_TRUE(out.student);
    EXPECT_EQ(out.student->sequence, QStringLiteral("17")) << "the queue number, not the sign-in number";
    EXPECT_EQ(out.student->name, kName);
    EXPECT_EQ(out.student->idCardNum, kNum);
    EXPECT_EQ(out.student->sub, QStringLiteral("理论考试"));
    EXPECT_TRUE(out.student->photo.isNull());
    EXPECT_FALSE(out.gatePulsed);
    EXPECT_EQ(signInSequence(db(), id), 1);
    EXPECT_TRUE(signInTimeSet(db(), id));
    EXPECT_EQ(signInCounter(db(), 1), 1) << "the first sign-in of the day creates the counter with 1";
    EXPECT_EQ(flow->LastPassID(), id);
}

// One sequence per subject, and for subjects 2 and 3 per car type and model.
TEST_F(SignInFlowTest, NumbersCountPerGroup)
{
    struct Person {
        const char *num;
        int sub;
        const char *carType;
        int carModel;
        int expected;
    };
    const Person people[] = {
        {"110101199001010011", 1, "", 0, 1},   {"110101199001010022", 1, "", 0, 2},
        {"110101199001010033", 4, "", 0, 1},   {"110101199001010044", 2, "C1", 0, 1},
        {"110101199001010055", 2, "C1", 1, 1}, {"110101199001010066", 2, "C1", 0, 2},
        {"110101199001010077", 2, "C2", 0, 1}, {"110101199001010088", 3, "C1", 0, 1},
        {"110101199001010099", 1, "C1", 5, 3},   // car fields do not split subject 1
    };
    for (const Person &p : people) {
        const int id = addStudent(db(), {.idCardNum = QString::fromLatin1(p.num), .testSub = p.sub,
                                         .carType = QString::fromLatin1(p.carType), .carModel = p.carModel});
        EXPECT_EQ(card(QString::fromLatin1(p.num)).status, QStringLiteral("验证成功！")) << p.num;
        EXPECT_EQ(signInSequence(db(), id), p.expected) << p.num;
    }
    EXPECT_EQ(signInCounter(db(), 1), 3);
    EXPECT_EQ(signInCounter(db(), 2, QStringLiteral("C1"), 0), 2);
    EXPECT_EQ(signInCounterRows(db()), 6);
}

TEST_F(SignInFlowTest, SecondStationGetsTheNextNumberOfTheGroup)
{
    const int a = addStudent(db(), {.idCardNum = QStringLiteral("110101199001010011"), .testSub = 2, .carType = "C1"});
    const int b = addStudent(db(), {.name = QStringLiteral("李四"), .idCardNum = QStringLiteral("110101199001010022"),
                                    .testSub = 2, .carType = "C1"});
    auto other = connect(QStringLiteral("station2"));
    SignInFlow second(*other, clock);
    card(QStringLiteral("110101199001010011"));
    second.onCard(QStringLiteral("110101199001010022"), QStringLiteral("李四"));
    EXPECT_EQ(signInSequence(db(), a), 1);
    EXPECT_EQ(signInSequence(db(), b), 2);
}

// Signed in already: success again without a write; silent within 5000 ms of
// the same person's last shown success.
TEST_F(SignInFlowTest, RepeatFilterAndAlreadySignedIn)
{
    const int a = addStudent(db(), {});
    const int b = addStudent(db(), {.name = QStringLiteral("李四"), .idCardNum = QStringLiteral("110101199001010022")});
    ASSERT_EQ(card().status, QStringLiteral("验证成功！"));
    db().exec(QStringLiteral("update student_info set SingnInTime=NULL where id=:aID"), {{"aID", a}});

    clock.advance(5000);
    Outcome again = card();
    EXPECT_FALSE(again.status);
    EXPECT_TRUE(again.spoken.isEmpty());
    EXPECT_FALSE(again.student);
    EXPECT_EQ(signInSequence(db(), a), 1);
    EXPECT_FALSE(signInTimeSet(db(), a)) << "nothing written for a candidate signed in already";
    EXPECT_EQ(signInCounter(db(), 1), 1);

    // The window runs from the last shown success, not from the silent one.
    clock.advance(1);
    again = card();
    EXPECT_EQ(again.status, QStringLiteral("验证成功！"));
    EXPECT_EQ(again.spoken, kSuccessSpeech);
    EXPECT_TRUE(again.student);
    EXPECT_EQ(signInSequence(db(), a), 1);

    // Someone else in between: the first is shown again at once.
    EXPECT_EQ(card(QStringLiteral("110101199001010022"), QStringLiteral("李四")).status, QStringLiteral("验证成功！"));
    EXPECT_EQ(signInSequence(db(), b), 2);
    EXPECT_EQ(card().status, QStringLiteral("验证成功！"));
    EXPECT_EQ(flow->LastPassID(), a);
}

struct RefusalCase {
    const char *label;
    Student row;
    QString cardName;
    QString shown;
    QString spoken;
    QString number = kNum;
};
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.label; }

class SignInRefusalTest : public SignInFlowTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(SignInRefusalTest, RefusedWithoutANumber)
{
    const RefusalCase &c = GetParam();
    const int id = addStudent(db(), c.row);
    const Outcome out = card(c.number, c.cardName);
    EXPECT_EQ(out.status, c.shown);
    EXPECT_EQ(out.spoken, QList<Spoken>({{c.spoken, false}}));
    EXPECT_FALSE(out.student);
    EXPECT_EQ(signInSequence(db(), id), c.row.signIn);
    EXPECT_EQ(signInCounterRows(db()), 0);
    EXPECT_EQ(flow->LastPassID(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SignInRefusalTest, testing::Values(
    RefusalCase{"OtherNumber", {.idCardNum = QStringLiteral("110101199001010099")}, kName, "验证失败", "验证失败"},
    RefusalCase{"OtherName", {}, QStringLiteral("张四"), "验证失败", "验证失败"},
    RefusalCase{"NotToday", {.daysAgo = 1}, kName, "验证失败", "验证失败"},
    RefusalCase{"NoQueueNumber", {.sort = 0}, kName, "请先排号！", "请先牌号！"},
    // Characters the server's GBK lacks are on no row: an unknown card.
    RefusalCase{"NameOutsideTheServersGbk", {}, kName + QChar(0x20AC), "验证失败", "验证失败"},
    RefusalCase{"PrivateUseInTheName", {}, kName + QChar(0xE000), "验证失败", "验证失败"},
    RefusalCase{"NumberOutsideTheServersGbk", {}, kName, "验证失败", "验证失败", kNum.left(17) + QChar(0x20AC)}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.label); });

struct LookupCase {
    const char *label;
    QString stored;
    QString read;
};
void PrintTo(const LookupCase &c, std::ostream *os) { *os << c.label; }

class SignInLookupTest : public SignInFlowTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(SignInLookupTest, CardFindsTheRow)
{
    const int id = addStudent(db(), {.idCardNum = GetParam().stored});
    EXPECT_EQ(card(GetParam().read).status, QStringLiteral("验证成功！"));
    EXPECT_EQ(signInSequence(db(), id), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SignInLookupTest, testing::Values(
    LookupCase{"Full", kNum, kNum},
    LookupCase{"BookedMasked", QStringLiteral("110101******01123X"), kNum},
    LookupCase{"ShortNumberExact", QStringLiteral("A1234567"), QStringLiteral("A1234567")}),
    [](const testing::TestParamInfo<LookupCase> &info) { return std::string(info.param.label); });

// A verified subject-3 candidate with a numbered subject-4 row today signs in
// on that row; an unnumbered one stays on subject 3.
TEST_F(SignInFlowTest, VerifiedSubjectThreeHandsOverToSubjectFour)
{
    const int three = addStudent(db(), {.testSub = 3, .carType = "C1", .hasVerify = 1});
    const int four = addStudent(db(), {.testSub = 4, .sort = 9});
    EXPECT_EQ(card().student->sub, QStringLiteral("安全文明考试"));
    EXPECT_EQ(signInSequence(db(), four), 1);
    EXPECT_EQ(signInSequence(db(), three), 0);
    EXPECT_EQ(signInCounter(db(), 4), 1);

    db().exec(QStringLiteral("update student_info set SortSequence=0, SignInSequence=0 where id=:aID"), {{"aID", four}});
    clock.advance(6000);
    EXPECT_EQ(card().student->sub, QStringLiteral("科目三"));
    EXPECT_EQ(signInSequence(db(), three), 1);
    EXPECT_EQ(signInCounter(db(), 3, QStringLiteral("C1"), 0), 1);
}

// A draw that gives no number, or none at all, refuses: the candidate row and the
// counter stay as they were.
TEST_F(SignInFlowTest, FailedDrawRefusesAndStoresNothing)
{
    const int id = addStudent(db(), {});
    db().exec(QStringLiteral("insert into student_signin set TestSub=1, TestDate=CURRENT_DATE, MaxSequence=-1"));
    Outcome out = card();
    EXPECT_EQ(out.status, QStringLiteral("验证失败！"));
    EXPECT_EQ(out.spoken, QList<Spoken>({{QStringLiteral("验证失败！"), false}}));
    EXPECT_FALSE(out.student);
    EXPECT_EQ(signInSequence(db(), id), 0);
    EXPECT_FALSE(signInTimeSet(db(), id));
    EXPECT_EQ(signInCounterRows(db()), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select MaxSequence from student_signin")).toInt(), -1);

    db().exec(QStringLiteral("delete from student_signin"));
    db().exec(QStringLiteral("rename table student_signin to signin_away"));
    out = card();
    db().exec(QStringLiteral("rename table signin_away to student_signin"));
    EXPECT_EQ(out.status, QStringLiteral("验证失败！"));
    EXPECT_EQ(signInSequence(db(), id), 0);

    EXPECT_EQ(card().status, QStringLiteral("验证成功！")) << "the next card tries again";
    EXPECT_EQ(signInSequence(db(), id), 1);
}

// The candidate row is read FOR UPDATE: a sign-in that meets another station's
// lock waits for it and then sees what that station wrote.
TEST_F(SignInFlowTest, RowIsLockedWhileSigningIn)
{
    const int id = addStudent(db(), {});
    auto holder = connect(QStringLiteral("holder"));
    const int holderId = holder->scalar(QStringLiteral("select connection_id()")).toInt();
    vm::Transaction lock(*holder);
    holder->exec(QStringLiteral("select * from student_info where id=:aID For Update"), {{"aID", id}});

    Outcome out;
    std::thread station2([&] {
        vm::DbConnection conn(QStringLiteral("station_thread"), vmtest::testDbSettings());
        vm::ManualTickClock clock2(1);
        SignInFlow other(conn, clock2);
        out = other.onCard(kNum, kName);
    });
    bool waiting = false;
    for (int i = 0; i < 400 && !waiting; ++i) {
        waiting = db().scalar(QStringLiteral("select count(*) from information_schema.processlist where id<>:aHolder "
                                             "and info like 'select * from student_info where id=% For Update'"),
                              {{"aHolder", holderId}})
                      .toInt() > 0;
        if (!waiting)
            QThread::msleep(25);
    }
    EXPECT_TRUE(waiting) << "the other station reads the row without waiting for the lock";
    holder->exec(QStringLiteral("update student_info set SignInSequence=7 where id=:aID"), {{"aID", id}});
    lock.commit();
    station2.join();

    EXPECT_EQ(out.status, QStringLiteral("验证成功！"));
    EXPECT_EQ(signInSequence(db(), id), 7);
    EXPECT_EQ(signInCounterRows(db()), 0) << "no number drawn for a row signed in meanwhile";
}

// Stations signing in the day's first candidates of one group at once race to
// create its counter row; the losers run again, and nobody is turned away.
TEST_F(SignInFlowTest, StationsRacingForTheFirstNumberAllSignIn)
{
    constexpr int kStations = 6;
    constexpr int kEach = 4;
    QStringList numbers;
    for (int i = 0; i < kStations * kEach; ++i) {
        numbers << QStringLiteral("1101011990010100%1").arg(i, 2, 10, QLatin1Char('0'));
        addStudent(db(), {.idCardNum = numbers.last(), .sort = i + 1});
    }
    std::mutex m;
    QStringList refused;
    std::vector<std::thread> stations;
    for (int s = 0; s < kStations; ++s) {
        stations.emplace_back([&, s] {
            vm::DbConnection conn(QStringLiteral("racer%1").arg(s), vmtest::testDbSettings());
            vm::ManualTickClock clock2(1);
            SignInFlow other(conn, clock2);
            for (int i = 0; i < kEach; ++i) {
                const QString number = numbers[s * kEach + i];
                const Outcome out = other.onCard(number, kName);
                if (out.status != QStringLiteral("验证成功！")) {
                    std::lock_guard lock(m);
                    refused << number + QLatin1Char(' ') + out.status.value_or(QString());
                }
            }
        });
    }
    for (auto &t : stations)
        t.join();
    EXPECT_TRUE(refused.isEmpty()) << refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(signInCounterRows(db()), 1);
    EXPECT_EQ(signInCounter(db(), 1), kStations * kEach);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(distinct SignInSequence) from student_info "
                                         "where SignInSequence between 1 and :aMax"),
                          {{"aMax", kStations * kEach}})
                  .toInt(),
              kStations * kEach);
}

// The attempt routine reconnects first; a server that cannot be reached shows
// the failure without speaking it and clears the card-first wait.
TEST_F(SignInFlowTest, UnreachableServerShowsTheFailureSilently)
{
    addStudent(db(), {});
    flow->setVerifyType(1);
    ASSERT_TRUE(card().spoken.contains(Spoken{QStringLiteral("请按指纹"), false}));
    ASSERT_TRUE(flow->CardMatched());
    const int port = station->settings().port;
    station->settings().port = 1;
    station->settings().connectTimeoutSec = 2;
    const Outcome out = flow->TrySignIn(QStringLiteral("1"), Source::Finger);
    EXPECT_EQ(out.status, QStringLiteral("验证失败！"));
    EXPECT_TRUE(out.spoken.isEmpty());
    EXPECT_FALSE(flow->CardMatched());
    EXPECT_FALSE(station->isOpen());
    station->settings().port = port;
}

TEST_F(SignInFlowTest, FingerSignsInByRowId)
{
    const int id = addStudent(db(), {.testSub = 2, .carType = "C1", .carModel = 1});
    Outcome out = finger(id);
    EXPECT_TRUE(out.clearStudent);
    EXPECT_EQ(out.status, QStringLiteral("验证成功！"));
    EXPECT_EQ(out.student->carType, QStringLiteral("C1"));
    EXPECT_EQ(signInCounter(db(), 2, QStringLiteral("C1"), 1), 1);

    out = flow->onFinger(std::nullopt);
    EXPECT_EQ(out.status, QStringLiteral("验证失败！"));
    EXPECT_EQ(out.spoken, QList<Spoken>({{QStringLiteral("验证失败"), true}}));

    out = finger(id + 100);
    EXPECT_EQ(out.status, QStringLiteral("验证失败"));
    EXPECT_EQ(out.spoken, QList<Spoken>({{QStringLiteral("验证失败"), false}}));
}

// Card first, then the finger of that card's person only.
TEST_F(SignInFlowTest, CardThenFinger)
{
    const int a = addStudent(db(), {});
    const int b = addStudent(db(), {.name = QStringLiteral("李四"), .idCardNum = QStringLiteral("110101199001010022")});
    const int unqueued = addStudent(db(), {.name = QStringLiteral("王五"), .idCardNum = QStringLiteral("110101199001010033"),
                                           .sort = 0});
    flow->setVerifyType(1);
    const QList<Spoken> cardPrompt{{QStringLiteral("请刷身奋证"), true}};

    Outcome out = finger(a);
    EXPECT_EQ(out.status, QStringLiteral("请刷二代身份证！"));
    EXPECT_EQ(out.spoken, cardPrompt);
    EXPECT_EQ(flow->onFinger(std::nullopt).spoken, cardPrompt);
    EXPECT_EQ(signInSequence(db(), a), 0);

    out = card();
    EXPECT_TRUE(flow->CardMatched());
    EXPECT_EQ(flow->MatchedIDCardNum(), kNum);
    EXPECT_FALSE(out.status);
    EXPECT_EQ(out.spoken, QList<Spoken>({{QStringLiteral("请按指纹"), false}}));
    EXPECT_TRUE(out.cancelCapture);
    EXPECT_EQ(signInSequence(db(), a), 0) << "the card alone signs nobody in";

    out = finger(b);
    EXPECT_EQ(out.status, QStringLiteral("验证失败"));
    EXPECT_FALSE(flow->CardMatched());
    EXPECT_EQ(signInSequence(db(), b), 0);
    EXPECT_EQ(finger(b).spoken, cardPrompt) << "the wait ends with the attempt";

    card();
    EXPECT_EQ(finger(a).status, QStringLiteral("验证成功！"));
    EXPECT_EQ(signInSequence(db(), a), 1);

    // A card without a queue number sets no wait; an unknown one neither.
    out = card(QStringLiteral("110101199001010033"), QStringLiteral("王五"));
    EXPECT_EQ(out.status, QStringLiteral("请先排号！"));
    EXPECT_EQ(out.spoken, QList<Spoken>({{QStringLiteral("请先牌号！"), false}}));
    EXPECT_FALSE(flow->CardMatched());
    EXPECT_EQ(flow->MatchedIDCardNum(), QStringLiteral("110101199001010033"));
    out = card(QStringLiteral("110101199001019999"));
    EXPECT_EQ(out.status, QStringLiteral("验证失败！"));
    EXPECT_FALSE(flow->CardMatched());
    EXPECT_TRUE(flow->MatchedIDCardNum().isEmpty());
    EXPECT_EQ(signInSequence(db(), unqueued), 0);

    // A signed-in row passes the card check even without a queue number.
    db().exec(QStringLiteral("update student_info set SortSequence=0 where id=:aID"), {{"aID", a}});
    card();
    EXPECT_TRUE(flow->CardMatched());
}

// Booked twice today, numbered on the full number's row (the lower id) and not
// on the masked one: the card check judges the lower id, not the row the
// number index happens to give first.
TEST_F(SignInFlowTest, CardCheckOfAPersonBookedTwiceJudgesTheLowestId)
{
    addStudent(db(), {});
    addStudent(db(), {.idCardNum = QStringLiteral("110101******01123X"), .sort = 0});
    vmtest::insertOtherCandidates(db(), 3000);
    flow->setVerifyType(1);
    const Outcome out = card();
    EXPECT_TRUE(flow->CardMatched()) << (out.status ? out.status->toStdString() : std::string());
    EXPECT_EQ(flow->MatchedIDCardNum(), kNum);
}

// Numbered today under his full number, with a booking of tomorrow under the
// masked number imported after it: the card finds today's row, as his finger
// does, and both sign in that row only.
TEST_F(SignInFlowTest, CardAndFingerSignInTodaysRowWhateverOtherDaysHold)
{
    const QString masked = QStringLiteral("110101******01123X");
    const int spare = addStudent(db(), {.idCardNum = masked, .sort = 0});
    const int his = addStudent(db(), {.sort = 4});
    const int tomorrow = addStudent(db(), {.idCardNum = masked, .sort = 0, .daysAgo = -1});
    vmtest::insertOtherCandidates(db(), 300);
    EXPECT_EQ(card().status, QStringLiteral("验证成功！"));
    EXPECT_EQ(signInSequence(db(), his), 1);
    clock.advance(6000);
    EXPECT_EQ(finger(his).status, QStringLiteral("验证成功！"));
    EXPECT_EQ(signInSequence(db(), his), 1);
    EXPECT_EQ(signInSequence(db(), spare), 0);
    EXPECT_EQ(signInSequence(db(), tomorrow), 0);
    EXPECT_EQ(signInCounter(db(), 1), 1);
}

// His finger filed with a row booked under the masked number alone, nothing
// read at the kiosk, still reaches his numbered full-number row, as his card
// does, and signs in that row only.
TEST_F(SignInFlowTest, FingerFiledWithAMaskedOnlyRowSignsInHisFullRow)
{
    const int filed = addStudent(db(), {.idCardNum = QStringLiteral("110101******01123X"), .sort = 0});
    const int his = addStudent(db(), {.sort = 4});
    EXPECT_EQ(finger(filed).status, QStringLiteral("验证成功！"));
    EXPECT_EQ(signInSequence(db(), his), 1);
    EXPECT_EQ(signInSequence(db(), filed), 0);
}

TEST_F(SignInFlowTest, ShowsThePhotoOfTheRowsTable)
{
    const int id = addStudent(db(), {});
    vmtest::storePhoto(db(), id, vmtest::bmpBytes());
    const Outcome out = card();
    ASSERT_TRUE(out.student);
    EXPECT_EQ(out.student->photo.size(), QSize(8, 10));
}

// The photo table comes from the row: a name that is no monthly photo table is
// never put into a statement. A photo that cannot be shown (such a name, a
// month without its table, bytes that are no picture) is left out of a
// committed sign-in: success shown once, the filter keeps it, the fault logged.
TEST_F(SignInFlowTest, UnusablePhotoIsLeftOutOfTheSuccess)
{
    const vmtest::DebugLogFolder log;
    for (const QString &table : {QStringLiteral("student_photo_190001"), QStringLiteral("user where 1=1 --"),
                                 QStringLiteral("student_info"), QString()}) {
        db().exec(QStringLiteral("delete from student_info; delete from student_signin"));
        clock.advance(6000);
        const int id = addStudent(db(), {.photoTable = table});
        if (table.isEmpty())
            vmtest::storePhoto(db(), id, QByteArray("not a picture"));
        const Outcome out = card();
        EXPECT_EQ(out.status, QStringLiteral("验证成功！")) << table.toStdString();
        EXPECT_EQ(out.spoken, kSuccessSpeech);
        ASSERT_TRUE(out.student);
        EXPECT_EQ(out.student->name, kName);
        EXPECT_TRUE(out.student->photo.isNull());
        EXPECT_EQ(signInSequence(db(), id), 1);
        EXPECT_EQ(flow->LastPassTick(), clock.now());
        const Outcome again = card();
        EXPECT_FALSE(again.status) << "the repeat filter holds the success";
        EXPECT_TRUE(again.spoken.isEmpty());
    }
    EXPECT_EQ(log.text().count(QStringLiteral(" - VMSignIn - ShowStudentInfo - 程序异常：")), 4);
    EXPECT_TRUE(log.text().contains(QStringLiteral("程序异常：the stored photo is no picture")));
}

TEST_F(SignInFlowTest, ShowReadsTheSiteAndCreatesTheFingerTable)
{
    QTemporaryDir dir;
    vm::FingerSim engine(dir.path());
    vm::FingerCache cache(engine, *station);
    db().exec(QStringLiteral("update baseinfo_set set VerifyType=1"));
    ShowResult r = flow->FormShow(&cache);
    EXPECT_TRUE(r.status.isEmpty());
    EXPECT_EQ(r.siteLabel, QStringLiteral("驾驶人考试中心欢迎您！"));
    EXPECT_EQ(r.prompt, kPromptCardFirst);
    EXPECT_EQ(flow->VerifyType(), 1);
    EXPECT_EQ(cache.FingerTable(), vm::monthlyTableName(db(), vm::MonthlyKind::Finger));
    EXPECT_TRUE(db().exec(QStringLiteral("show tables like '%1'").arg(cache.FingerTable())).next());

    db().exec(QStringLiteral("update ground_info set GroundName=''"));
    db().exec(QStringLiteral("update baseinfo_set set VerifyType=0"));
    r = flow->FormShow(nullptr);
    EXPECT_TRUE(r.siteLabel.isEmpty());
    EXPECT_EQ(r.prompt, kPromptAny);

    station->settings().port = 1;
    station->settings().connectTimeoutSec = 2;
    EXPECT_EQ(flow->FormShow(nullptr).status, kNetworkFault);
}

// Started while the database was down, the station does not know whether the
// site wants the finger too: it signs nobody in until it has read the mode.
TEST_F(SignInFlowTest, ModeUnknownAfterABadStartIsReadBeforeAnySignIn)
{
    db().exec(QStringLiteral("update baseinfo_set set VerifyType=1"));
    const int id = addStudent(db(), {});
    station->settings().port = 1;
    station->settings().connectTimeoutSec = 2;
    EXPECT_EQ(flow->FormShow(nullptr).status, kNetworkFault);
    EXPECT_FALSE(flow->verifyTypeKnown());

    Outcome out = card();
    EXPECT_EQ(out.status, kVerifyFailed);
    EXPECT_TRUE(out.spoken.isEmpty());
    EXPECT_FALSE(out.prompt);
    EXPECT_EQ(finger(id).status, kVerifyFailed);
    EXPECT_EQ(signInSequence(db(), id), 0);

    station->settings().port = vmtest::testDbPort();
    out = card();
    EXPECT_EQ(out.prompt, kPromptCardFirst);
    EXPECT_TRUE(flow->CardMatched()) << "the card alone only opens the wait for the finger";
    EXPECT_EQ(out.spoken, (QList<Spoken>{{QStringLiteral("请按指纹"), false}}));
    EXPECT_EQ(signInSequence(db(), id), 0);
    out = finger(id);
    EXPECT_FALSE(out.prompt) << "read once";
    EXPECT_EQ(out.status, QStringLiteral("验证成功！"));
    EXPECT_EQ(signInSequence(db(), id), 1);
}

// The relay pulses once per shown success, on its own pseudo-terminal.
TEST_F(SignInFlowTest, RelayPulsesOnShownSuccessesOnly)
{
    PtyPeer peer(6);
    ASSERT_TRUE(peer.ok());
    vm::RelayPort relay(QStringLiteral("6"), {QStringLiteral("0A"), QStringLiteral("0"), QStringLiteral("1F")},
                         [](const QString &) {});
    relay.open();
    flow->setRelay(&relay);
    const int id = addStudent(db(), {});

    EXPECT_TRUE(card().gatePulsed);
    EXPECT_EQ(peer.receiveHex(5), "EB 0A 40 00 1F");
    EXPECT_FALSE(card().gatePulsed);
    addStudent(db(), {.idCardNum = QStringLiteral("110101199001010022"), .sort = 0});
    EXPECT_FALSE(card(QStringLiteral("110101199001010022")).gatePulsed);
    EXPECT_TRUE(peer.receiveHex(1, 150).isEmpty());
    EXPECT_EQ(signInSequence(db(), id), 1);
}

// A relay that gets no frame lets nobody through: the committed sign-in is
// reported as failed, nothing is spoken, the candidate is not shown, the repeat
// filter stays as it was and the fault is logged once while it lasts. The
// number drawn stays his: the card left on the reader finds him signed in.
struct RelayFaultCase {
    const char *name;
    const char *address;
    bool hungUp;          // the relay's line dies after the port was opened
    const char *logged;   // what the log line says after "程序异常："; empty: any text
};
void PrintTo(const RelayFaultCase &c, std::ostream *os) { *os << c.name; }
class SignInRelayFaultTest : public SignInFlowTest, public testing::WithParamInterface<RelayFaultCase> {};

TEST_P(SignInRelayFaultTest, CommittedSignInIsReportedAsFailed)
{
    const RelayFaultCase &c = GetParam();
    const vmtest::DebugLogFolder log;
    PtyPeer peer(6);
    ASSERT_TRUE(peer.ok());
    vm::RelayPort relay(QStringLiteral("6"), {QString::fromLatin1(c.address), QStringLiteral("0"), QStringLiteral("1F")},
                         [](const QString &) {});
    relay.open();
    flow->setRelay(&relay);
    if (c.hungUp)
        peer.hangUp();
    const int id = addStudent(db(), {.sort = 4});

    for (int tick = 0; tick < 3; ++tick) {
        const Outcome out = card();
        EXPECT_EQ(out.status, kVerifyFailed) << tick;
        EXPECT_TRUE(out.spoken.isEmpty()) << tick;
        EXPECT_FALSE(out.student) << tick;
        EXPECT_FALSE(out.gatePulsed) << tick;
        clock.advance(1000);
    }
    EXPECT_EQ(signInSequence(db(), id), 1);
    EXPECT_TRUE(signInTimeSet(db(), id));
    EXPECT_EQ(signInCounter(db(), 1), 1) << "one number drawn";
    EXPECT_EQ(flow->LastPassTick(), 0u);
    EXPECT_EQ(flow->LastPassID(), 0);
    EXPECT_TRUE(peer.receive(1, 150).isEmpty());
    const QString line = QStringLiteral(" - VMSignIn - SendMSCommFrame - 程序异常：") + QString::fromUtf8(c.logged);
    EXPECT_EQ(log.text().count(line), 1) << log.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignInRelayFaultTest,
    testing::Values(RelayFaultCase{"AddressLetters", "ZZ", false, "'ZZ' is not a valid hexadecimal byte"},
                    RelayFaultCase{"AddressBeyondAByte", "100", false, "'100' is not a valid hexadecimal byte"},
                    RelayFaultCase{"AddressNegative", "-1", false, "'-1' is not a valid hexadecimal byte"},
                    RelayFaultCase{"LineDied", "0A", true, ""}),
    [](const testing::TestParamInfo<RelayFaultCase> &i) { return std::string(i.param.name); });

// A relay that works again lets the next candidate through, and the log says the fault ended.
TEST_F(SignInFlowTest, RelayFaultEndsWithTheNextFrameSent)
{
    const vmtest::DebugLogFolder log;
    PtyPeer peer(6);
    ASSERT_TRUE(peer.ok());
    vm::RelayPort relay(QStringLiteral("6"), {QStringLiteral("ZZ"), QStringLiteral("0"), QStringLiteral("1F")},
                         [](const QString &) {});
    flow->setRelay(&relay);
    addStudent(db(), {});
    EXPECT_EQ(card().status, kVerifyFailed);

    vm::RelayPort mended(QStringLiteral("6"), {QStringLiteral("0A"), QStringLiteral("0"), QStringLiteral("1F")},
                         [](const QString &) {});
    flow->setRelay(&mended);
    const Outcome out = card();
    EXPECT_EQ(out.status, QStringLiteral("验证成功！"));
    EXPECT_EQ(out.spoken, kSuccessSpeech);
    EXPECT_TRUE(out.gatePulsed);
    EXPECT_EQ(peer.receiveHex(5), "EB 0A 40 00 1F");
    EXPECT_TRUE(log.text().contains(QStringLiteral("程序异常：'ZZ' is not a valid hexadecimal byte（已恢复）")))
        << log.text().toStdString();
}

} // namespace
