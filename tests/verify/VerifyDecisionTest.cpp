// The verification decision against the database: who passes, what is shown
// and spoken, what is written and when the gate opens.
#include "VerifyFixture.h"

#include "PhotoRows.h"
#include "StudentRows.h"

#include "Gbk.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {
using namespace verifytest;
using verify::VerifySource;

// Tests the gate's verification decision against a real database. Each test seeds student_info or
// employee rows with addStudent or addEmployee and sets the station's cfg or site fields. It then
// calls the fixture's verify() or flow() and checks what the fake screen, voice and gate recorded,
// what was written to the rows, and the day and debug logs. The table-driven suites run one body
// over many rows. The TEST_F cases cover lookup by number, staff, the repeat filter, gate and
// relay faults, lost tables and the card-first finger flow. The fixture clock only moves when a
// test advances it, so any later attempt that must be announced again first advances it past the
// five-second repeat window.
const QString kWelcome = QStringLiteral("祝您考试成功！");
const QString kWelcomeSpoken = QStringLiteral("祝您成功");
const QString kFailed = QStringLiteral("验证失败");

// An empty subclass that gives the suite its own name while keeping the fixture's database, fakes
// and helpers unchanged.
class VerifyDecisionTest : public VerifyFixture {};

// A candidate's row and the station's areas, and what the decision makes of them.
struct DecisionCase {
    // Used by PrintTo and by the instantiation's name lambda, so it must be a valid gtest test
    // name: letters, digits and underscores only.
    const char *name;
    StudentRow row;
    // One character goes to each of cfg.Sub1..Sub4. A "0" sends that subject elsewhere: "1011"
    // with a subject 2 row gives the subject-two area message.
    const char *subjects;   // Sub1..Sub4 as four digits
    // Copied to cfg.CarModel. In the table it decides only subject 2 C1 rows: 0 admits car model
    // 1, 1 admits car model 0, and 2 admits both.
    int carModel;
    // Copied to cfg.CarModelEX, which plays the same role for subject 3 rows.
    // Subject3IgnoresSubject2Setting passes with CarModel 1 and CarModelEX 0 on a car model 0 row.
    int carModelEX;
    // Exactly one screen entry is expected. The spoken text may differ from the shown text in some
    // characters, and both are pinned as written.
    const char *shown;
    const char *spoken;
    bool accepted;          // result "1", row verified and gate opened
};

// Lets gtest print only the case name in failure messages instead of the struct's raw bytes.
void PrintTo(const DecisionCase &c, std::ostream *os) { *os << c.name; }

// The defaults (sort 5, signIn 3, canVerify 1, "C1") are the called state the table accepts. Lower
// values give the refusals: sort 0 with signIn 0 is "not numbered", signIn 0 is "not signed in",
// and signIn 2 with canVerify 0 is "waiting". sort is the number echoed in the waiting message, as
// 7 in "7号请等候！".
StudentRow row(int sub, int carModel, int sort = 5, int signIn = 3, int canVerify = 1, const char *carType = "C1")
{
    StudentRow r;
    r.sub = sub;
    r.carModel = carModel;
    r.sort = sort;
    r.signIn = signIn;
    r.canVerify = canVerify;
    // Car types here are ASCII codes. Subject 4 rows pass "" for the car type.
    r.carType = QString::fromLatin1(carType);
    return r;
}

class DecisionTable : public VerifyDecisionTest, public testing::WithParamInterface<DecisionCase> {};

// Card and Tcp must give the same answer, screen, voice, row writes and gate count for each row.
// State is reset between the two sources so the second one is judged alone.
TEST_P(DecisionTable, CardAndTcpDecideAlike)
{
    const DecisionCase &c = GetParam();
    const QString subjects = QString::fromLatin1(c.subjects);
    cfg.Sub1 = subjects.mid(0, 1);
    cfg.Sub2 = subjects.mid(1, 1);
    cfg.Sub3 = subjects.mid(2, 1);
    cfg.Sub4 = subjects.mid(3, 1);
    cfg.CarModel = c.carModel;
    cfg.CarModelEX = c.carModelEX;

    // SCOPED_TRACE adds the source's integer value to every failure inside the loop, so a mismatch
    // names the source.
    for (const VerifySource source : {VerifySource::Card, VerifySource::Tcp}) {
        SCOPED_TRACE(int(source));
        // Re-creating the row is needed because an accepted pass writes HasVerify and VerifyTime.
        // Without it, the second source would meet an already-verified row and take the path that
        // passes without writing.
        db().exec(QStringLiteral("delete from student_info"));
        const int id = addStudent(db(), c.row);
        screen.shown.clear();
        voice.spoken.clear();
        gate.opened = 0;
        // Moving 10 s puts the second source outside the five-second repeat window. Inside that
        // window an accepted pass is answered "1" with nothing shown, spoken or opened.
        clock.advance(10000);

        EXPECT_EQ(verify(kId, source), c.accepted ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(screen.shown, QStringList{QString::fromUtf8(c.shown)});
        EXPECT_EQ(voice.spoken, QStringList{QString::fromUtf8(c.spoken)});
        // Only accepted cases write the row: HasVerify becomes 1 and VerifyTime is set. Refusals
        // must leave both untouched.
        EXPECT_EQ(hasVerify(id), c.accepted ? 1 : 0);
        EXPECT_EQ(verifyTimeSet(id), c.accepted);
        EXPECT_EQ(gate.opened, c.accepted ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecisionTable,
    testing::Values(
        DecisionCase{"Called", row(2, 0), "1111", 0, 2, "祝您考试成功！", "祝您成功", true},
        DecisionCase{"NotNumbered", row(2, 0, 0, 0, 0), "1111", 0, 2, "请先排号！", "请先牌号！", false},
        DecisionCase{"NotSignedIn", row(2, 0, 5, 0, 0), "1111", 0, 2, "请先签到！", "请先签到！", false},
        DecisionCase{"Waiting", row(2, 0, 7, 2, 0), "1111", 0, 2, "7号请等候！", "7号寝等候！", false},
        DecisionCase{"Subject1Elsewhere", row(1, 0), "0111", 0, 2, "请到理论考试考区！", "请到理论考试考区！", false},
        DecisionCase{"Subject2Elsewhere", row(2, 0), "1011", 0, 2, "请到科目二考区！", "请到科目二考区！", false},
        DecisionCase{"Subject3Elsewhere", row(3, 0), "1101", 0, 2, "请到科目三考区！", "请到科目三考区！", false},
        DecisionCase{"Subject4Elsewhere", row(4, 0, 5, 3, 1, ""), "1110", 0, 2, "请到安全文明考区！",
                     "请到安全文明考区！", false},
        DecisionCase{"NewJettaGateOldCar", row(2, 0), "1111", 1, 2, "请到老捷达考区", "寝到老捷达考区", false},
        DecisionCase{"OldJettaGateNewCar", row(2, 1), "1111", 0, 2, "请到新捷达考区", "寝到新捷达考区", false},
        DecisionCase{"AllSubject2Models", row(2, 1), "1111", 2, 2, "祝您考试成功！", "祝您成功", true},
        DecisionCase{"Subject2NotC1", row(2, 1, 5, 3, 1, "C2"), "1111", 0, 2, "祝您考试成功！", "祝您成功", true},
        DecisionCase{"NewSantanaGateOldCar", row(3, 0), "1111", 0, 1, "请到老桑塔纳考区", "寝到老桑塔纳考区", false},
        DecisionCase{"OldSantanaGateNewCar", row(3, 1), "1111", 0, 0, "请到新桑塔纳考区", "寝到新桑塔纳考区", false},
        DecisionCase{"AllSubject3ModelsWhateverCarModel", row(3, 1), "1111", 1, 2, "祝您考试成功！", "祝您成功", true},
        DecisionCase{"Subject3IgnoresSubject2Setting", row(3, 0), "1111", 1, 0, "祝您考试成功！", "祝您成功", true}),
    [](const auto &info) { return std::string(info.param.name); });

// A number on no row and a row booked for yesterday (dayOffset -1) are refused alike: "0", the
// plain failure text shown and spoken once each, nothing written and no gate.
TEST_F(VerifyDecisionTest, UnknownOrNotTodayIsRefusedWithoutWriting)
{
    StudentRow yesterday;
    yesterday.dayOffset = -1;
    const int id = addStudent(db(), yesterday);
    EXPECT_EQ(verify(QStringLiteral("110101199202021111"), VerifySource::Tcp), QStringLiteral("0"));
    EXPECT_EQ(verify(kId, VerifySource::Tcp), QStringLiteral("0"));
    EXPECT_EQ(screen.shown, (QStringList{kFailed, kFailed}));
    EXPECT_EQ(voice.spoken, (QStringList{kFailed, kFailed}));
    EXPECT_EQ(hasVerify(id), 0);
    EXPECT_EQ(gate.opened, 0);
}

// A row already marked verified passes again with the welcome and the gate, but its VerifyTime is
// not overwritten.
TEST_F(VerifyDecisionTest, AlreadyVerifiedPassesAgainWithoutWrite)
{
    StudentRow r;
    r.hasVerify = 1;
    const int id = addStudent(db(), r);
    // VerifyTime is preset to a known value so that any rewrite would change it.
    db().exec(QStringLiteral("update student_info set VerifyTime='2001-02-03 04:05:06' where id=%1").arg(id));
    EXPECT_EQ(verify(kId, VerifySource::Card), QStringLiteral("1"));
    EXPECT_EQ(screen.shown, QStringList{kWelcome});
    EXPECT_EQ(gate.opened, 1);
    // The stored time comes back through QVariant::toString in ISO form with milliseconds, hence
    // the "T" and ".000".
    EXPECT_EQ(db().scalar(QStringLiteral("select VerifyTime from student_info where id=%1").arg(id)).toString(),
              QStringLiteral("2001-02-03T04:05:06.000"));
}

// The candidate's subject 3 row is already verified and his subject 4 row is numbered and called.
// Verification goes on to the subject 4 row: only that row is written, and the display names the
// subject "安全文明考试".
TEST_F(VerifyDecisionTest, VerifiedSubject3GoesOnToNumberedSubject4Row)
{
    StudentRow three = row(3, 0);
    three.hasVerify = 1;
    const int id3 = addStudent(db(), three);
    const int id4 = addStudent(db(), row(4, 0, 2, 1, 1, ""));
    EXPECT_EQ(verify(kId, VerifySource::Card), QStringLiteral("1"));
    EXPECT_EQ(hasVerify(id4), 1);
    EXPECT_FALSE(verifyTimeSet(id3));
    ASSERT_EQ(screen.students.size(), 1);
    EXPECT_EQ(screen.students[0].sub, QStringLiteral("安全文明考试"));
}

// The row holds the number with its middle masked and no idCardNumEX, yet the full kId read at the
// gate still finds and verifies it.
TEST_F(VerifyDecisionTest, BookedMaskedNumberIsFoundByTheFullNumber)
{
    StudentRow r;
    r.idCardNum = QStringLiteral("110101******011234");
    r.idCardNumEX.clear();
    const int id = addStudent(db(), r);
    EXPECT_EQ(verify(kId, VerifySource::Card), QStringLiteral("1"));
    EXPECT_EQ(hasVerify(id), 1);
}

// A card read carries a name that must match the row's, so a name not on the row is refused
// without writing. Over Tcp an empty name is enough.
TEST_F(VerifyDecisionTest, CardNeedsTheNameOnTheRowTcpDoesNot)
{
    const int id = addStudent(db(), StudentRow{});
    EXPECT_EQ(verify(kId, VerifySource::Card, QStringLiteral("李四")), QStringLiteral("0"));
    EXPECT_EQ(hasVerify(id), 0);
    EXPECT_EQ(verify(kId, VerifySource::Tcp, QString()), QStringLiteral("1"));
    EXPECT_EQ(hasVerify(id), 1);
}

// CarModel 2 admits both subject 2 car models, so the car model 1 row passes. The display takes
// sequence from sort as text, and shows car model 1 as "C1(新)". The stored 10x12 BMP is decoded at
// its own size, and photo capture is cancelled once.
TEST_F(VerifyDecisionTest, VerifiedCandidateIsShownWithPhoto)
{
    cfg.CarModel = 2;
    StudentRow r = row(2, 1);
    r.sort = 12;
    const int id = addStudent(db(), r);
    vmtest::storePhoto(db(), id, vmtest::bmpBytes(QSize(10, 12), Qt::red));

    EXPECT_EQ(verify(kId, VerifySource::Card), QStringLiteral("1"));
    ASSERT_EQ(screen.students.size(), 1);
    const verify::StudentDisplay &s = screen.students[0];
    EXPECT_EQ(s.sequence, QStringLiteral("12"));
    EXPECT_EQ(s.name, kName);
    EXPECT_EQ(s.idCardNum, kId);
    EXPECT_EQ(s.sub, QStringLiteral("科目二"));
    EXPECT_EQ(s.carType, QStringLiteral("C1(新)"));
    EXPECT_EQ(s.photo.size(), QSize(10, 12));
    EXPECT_EQ(screen.captureCancels, 1);
}

// A photo table name that is not one of ours is never pasted into a statement:
// the display fails and is logged, the gate still opens.
TEST_F(VerifyDecisionTest, ForeignPhotoTableNameIsRefusedAndTheGateStillOpens)
{
    // The row names a photo table that is not a known table. The verification itself still
    // succeeds and opens the gate; only the student display is skipped.
    StudentRow r;
    r.photoTable = QStringLiteral("student_info where 1=1; --");
    addStudent(db(), r);
    EXPECT_EQ(verify(kId, VerifySource::Card), QStringLiteral("1"));
    EXPECT_TRUE(screen.students.isEmpty());
    EXPECT_EQ(gate.opened, 1);
    // The debug log line carries the module and method tags and this fixed prefix. The stream
    // output prints the whole log when the check fails.
    EXPECT_TRUE(debugLog().contains(QStringLiteral(" - VMVerify - InitStuInfoEX - 初始化学员信息异常: ")))
        << debugLog().toStdString();
}

// Staff pass on their staff row alone.
TEST_F(VerifyDecisionTest, StaffWithAnAdmittedSubjectPassesAndTheirCandidateRowIsUntouched)
{
    // The staff row and the candidate row share kId. The staff lookup runs first, so the candidate
    // row is never written.
    const int staff = addEmployee(db(), QStringLiteral("王五"), kId, QStringLiteral("8800"), QStringLiteral("34"));
    const int candidate = addStudent(db(), StudentRow{});
    cfg.Sub4 = QStringLiteral("0");   // subject 3 of the staff row is admitted here
    // A staff pass answers "0" even though the gate opens, and greets the employee by name on
    // screen with a shorter spoken text.
    EXPECT_EQ(verify(kId, VerifySource::Card), QStringLiteral("0"));
    EXPECT_EQ(screen.shown, QStringList{QStringLiteral("王五，请通行！")});
    EXPECT_EQ(voice.spoken, QStringList{QStringLiteral("请通行")});
    EXPECT_EQ(gate.opened, 1);
    EXPECT_EQ(hasVerify(candidate), 0);

    // Moving 6 s leaves the repeat window, so the same employee entering his IC number on the
    // keypad is announced again and opens the gate a second time.
    clock.advance(6000);
    EXPECT_EQ(verify(QStringLiteral("8800"), VerifySource::Keypad), QStringLiteral("0"));
    EXPECT_EQ(gate.opened, 2);
    EXPECT_GT(staff, 0);
}

// subIds is the employee's SubIDs and subjects the station's Sub1..Sub4. deleted sets IsDel=1 on
// every employee, and typed is what the keypad receives.
struct StaffRefusalCase {
    const char *name;
    const char *subIds;
    const char *subjects;
    bool deleted;
    const char *typed;
    const char *shown;   // "" nothing at all
};

void PrintTo(const StaffRefusalCase &c, std::ostream *os) { *os << c.name; }

class StaffRefusal : public VerifyDecisionTest, public testing::WithParamInterface<StaffRefusalCase> {};

// A keypad number never reaches the candidate lookup, whatever the staff answer.
TEST_P(StaffRefusal, KeypadNumberEndsAtTheStaffStep)
{
    const StaffRefusalCase &c = GetParam();
    addEmployee(db(), QStringLiteral("王五"), kId, QStringLiteral("8800"), QString::fromLatin1(c.subIds));
    if (c.deleted)
        db().exec(QStringLiteral("update employee set IsDel=1"));
    const QString subjects = QString::fromLatin1(c.subjects);
    cfg.Sub1 = subjects.mid(0, 1);
    cfg.Sub2 = subjects.mid(1, 1);
    cfg.Sub3 = subjects.mid(2, 1);
    cfg.Sub4 = subjects.mid(3, 1);
    StudentRow r;
    r.idCardNum = QStringLiteral("8800");
    const int id = addStudent(db(), r);

    EXPECT_EQ(verify(QString::fromLatin1(c.typed), VerifySource::Keypad), QStringLiteral("0"));
    const QString shown = QString::fromUtf8(c.shown);
    // Refused staff hear the same text they see. An empty expectation means nothing is shown or
    // spoken at all.
    EXPECT_EQ(screen.shown, shown.isEmpty() ? QStringList{} : QStringList{shown});
    EXPECT_EQ(voice.spoken, shown.isEmpty() ? QStringList{} : QStringList{shown});
    EXPECT_EQ(gate.opened, 0);
    EXPECT_EQ(hasVerify(id), 0);
}

// A known, undeleted employee whose subjects are not admitted here, or who has no subjects at all,
// gets the failure text. A deleted employee or an unknown number is refused silently.
INSTANTIATE_TEST_SUITE_P(Table, StaffRefusal,
                         testing::Values(StaffRefusalCase{"SubjectNotHere", "12", "0011", false, "8800", "验证失败"},
                                         StaffRefusalCase{"NoSubjects", "", "1111", false, "8800", "验证失败"},
                                         StaffRefusalCase{"Deleted", "1234", "1111", true, "8800", ""},
                                         StaffRefusalCase{"Unknown", "1234", "1111", false, "8801", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// A second accepted pass exactly 5000 ms after the first is still inside the window: it answers
// "1" but shows nothing and does not open the gate.
TEST_F(VerifyDecisionTest, SamePersonWithinFiveSecondsIsAcceptedSilently)
{
    const int id = addStudent(db(), StudentRow{});
    EXPECT_EQ(verify(kId, VerifySource::Tcp), QStringLiteral("1"));
    clock.advance(5000);
    EXPECT_EQ(verify(kId, VerifySource::Tcp), QStringLiteral("1"));
    EXPECT_EQ(screen.shown, QStringList{kWelcome});
    EXPECT_EQ(gate.opened, 1);
    // The window runs from the last shown success, not from the silent one.
    clock.advance(1);
    // This try is 5001 ms after the shown success but only 1 ms after the silent one. It is
    // announced and opens again, so the silent pass did not restart the window.
    EXPECT_EQ(verify(kId, VerifySource::Tcp), QStringLiteral("1"));
    EXPECT_EQ(screen.shown, (QStringList{kWelcome, kWelcome}));
    EXPECT_EQ(gate.opened, 2);
    EXPECT_EQ(hasVerify(id), 1);
}

// Staff and candidate ids come from two tables: the same number is two people.
TEST_F(VerifyDecisionTest, StaffAndCandidateWithTheSameIdDoNotSilenceEachOther)
{
    // The employee is inserted with the same id as the candidate. Both are announced and both open
    // the gate within 100 ms, so the repeat filter tells the tables apart and not only the ids.
    const int candidate = addStudent(db(), StudentRow{});
    db().exec(QStringLiteral("insert into employee (id, Name, IDCardNum, ICCardNum, SubIDs) values (%1, '王五', "
                             "'220101199001011234', '8800', '1234')")
                  .arg(candidate));
    EXPECT_EQ(verify(QStringLiteral("8800"), VerifySource::Keypad), QStringLiteral("0"));
    clock.advance(100);
    EXPECT_EQ(verify(kId, VerifySource::Tcp), QStringLiteral("1"));
    EXPECT_EQ(screen.shown, (QStringList{QStringLiteral("王五，请通行！"), kWelcome}));
    EXPECT_EQ(gate.opened, 2);
}

// A verification once written is never shown as failed because the controller
// or the turnstile failed: the fault is logged and the success stands.
TEST_F(VerifyDecisionTest, GateFaultsAreLoggedAndTheSuccessStands)
{
    const int id = addStudent(db(), StudentRow{});
    // With the gate not ready, the candidate still gets "1" and is written. The gate is not
    // opened, and the day log records the row id.
    gate.isReady = false;
    EXPECT_EQ(verify(kId, VerifySource::Tcp), QStringLiteral("1"));
    EXPECT_EQ(gate.opened, 0);
    EXPECT_EQ(dayLog(), QStringList{QStringLiteral("闸机端口未连接成功：%1").arg(id)});

    gate.isReady = true;
    // A controller fault's text is appended to the day log's gate-fault line, and the welcome is
    // still the last thing shown.
    gate.controllerFault = QStringLiteral("'x' is not a valid integer value");
    clock.advance(6000);
    EXPECT_EQ(verify(kId, VerifySource::Tcp), QStringLiteral("1"));
    EXPECT_EQ(dayLog().last(), QStringLiteral("开闸异常: %1, 'x' is not a valid integer value").arg(id));
    EXPECT_EQ(screen.shown.last(), kWelcome);

    // The staff path logs its gate faults to the debug log.
    addEmployee(db(), QStringLiteral("王五"), QStringLiteral("220101199001011234"), QStringLiteral("8800"),
                QStringLiteral("2"));
    clock.advance(6000);
    verify(QStringLiteral("8800"), VerifySource::Keypad);
    EXPECT_EQ(screen.shown.last(), QStringLiteral("王五，请通行！"));
    EXPECT_TRUE(debugLog().contains(QStringLiteral("程序异常：'x' is not a valid integer value")))
        << debugLog().toStdString();
}

// The relay lets nobody through without its frame: its failure is the
// verification's ("验证失败，请重试！", "程序异常_8：" in the debug log). A
// frame that cannot be formed is known before anything is announced; one
// that the port refuses fails after the pass was shown and spoken. A
// candidate's verification stays written and answered "1"; the repeat filter
// is left as it was, so the next try is announced and opens again.
struct RelayFaultCase {
    // The staff case uses the employee's keypad number; the candidate case uses kId over TCP.
    const char *name;
    bool staff;            // the keypad's staff card, else a candidate over TCP
    // gate.unformable and gate.relayFault are set as opposites, so each case exercises exactly one
    // of the two relay failures.
    bool unformable;       // else the frame is formed and the port refuses it
    QStringList shown;
    QStringList spoken;
    // The number of StudentDisplay entries expected; a photo display happens only after a
    // candidate's pass was announced.
    int studentsShown;
    int opened;
    const char *answer;
};
void PrintTo(const RelayFaultCase &c, std::ostream *os) { *os << c.name; }
class RelayFaultTable : public VerifyDecisionTest, public testing::WithParamInterface<RelayFaultCase> {};

TEST_P(RelayFaultTable, FailsTheVerificationAndLogsIt)
{
    const RelayFaultCase &c = GetParam();
    const int id = addStudent(db(), StudentRow{});
    addEmployee(db(), QStringLiteral("王五"), QStringLiteral("220101199001011234"), QStringLiteral("8800"),
                QStringLiteral("2"));
    gate.unformable = c.unformable;
    gate.relayFault = !c.unformable;
    const QString key = c.staff ? QStringLiteral("8800") : kId;
    const VerifySource source = c.staff ? VerifySource::Keypad : VerifySource::Tcp;

    EXPECT_EQ(verify(key, source), QString::fromLatin1(c.answer));
    EXPECT_EQ(screen.shown, c.shown);
    EXPECT_EQ(voice.spoken, c.spoken);
    EXPECT_EQ(screen.students.size(), c.studentsShown);
    EXPECT_EQ(gate.opened, c.opened);
    // The candidate row stays verified even when the relay fails, while the staff path never
    // touches it.
    EXPECT_EQ(hasVerify(id), c.staff ? 0 : 1);
    const QString fault = c.unformable ? QStringLiteral("'ZZ' is not a valid hexadecimal byte")
                                       : QStringLiteral("relay refused the frame");
    EXPECT_TRUE(debugLog().contains(QStringLiteral("程序异常_8：") + fault)) << debugLog().toStdString();
    // Relay faults go only to the debug log under "程序异常_8：". The day log's gate-fault line must
    // not appear.
    EXPECT_TRUE(dayLog().filter(QStringLiteral("开闸异常")).isEmpty());

    gate.unformable = gate.relayFault = false;
    // Only 100 ms pass, well inside the five-second window, yet the retry is announced and opens
    // the gate. This shows the failed attempt left the repeat filter unchanged.
    clock.advance(100);
    screen.shown.clear();
    verify(key, source);
    EXPECT_EQ(screen.shown.size(), 1);
    EXPECT_NE(screen.shown.last(), QStringLiteral("验证失败，请重试！"));
    EXPECT_EQ(gate.opened, c.opened + 1);
}

// When the frame is unformable, only the retry text is shown: nothing is spoken, displayed or
// opened. When the port refuses the frame, the pass is shown and spoken first, then the retry
// text, and the gate count reads 1. Candidates answer "1" and staff "0" either way.
INSTANTIATE_TEST_SUITE_P(
    Table, RelayFaultTable,
    testing::Values(RelayFaultCase{"CandidateUnformable", false, true, {"验证失败，请重试！"}, {}, 0, 0, "1"},
                    RelayFaultCase{"CandidatePortRefuses", false, false, {"祝您考试成功！", "验证失败，请重试！"},
                                   {"祝您成功"}, 1, 1, "1"},
                    RelayFaultCase{"StaffUnformable", true, true, {"验证失败，请重试！"}, {}, 0, 0, "0"},
                    RelayFaultCase{"StaffPortRefuses", true, false, {"王五，请通行！", "验证失败，请重试！"},
                                   {"请通行"}, 0, 1, "0"}),
    [](const testing::TestParamInfo<RelayFaultCase> &i) { return std::string(i.param.name); });

// A number GBK cannot hold (a character outside GBK, or bytes that were not
// GBK) is on no row: not found, and no program fault.
TEST_F(VerifyDecisionTest, NumberOutsideGbkIsNotFound)
{
    addStudent(db(), StudentRow{});
    // Each key is either the first 17 characters of kId plus one character outside GBK, or a whole
    // string made by GBK-decoding bytes the encoding lacks.
    const QString outside[] = {kId.left(17) + QChar(0xFFFD), kId.left(17) + QString::fromUtf8("\xF0\x9F\x98\x80"),
                               // as the TCP service decodes bytes a client sent that the tables' GBK lacks
                               vm::fromGbk(QByteArray(30, '\xFF')), kId.left(17) + vm::fromGbk("\x80"),
                               kId.left(17) + QChar(0x20AC)};
    for (const QString &key : outside) {
        for (const VerifySource source : {VerifySource::Tcp, VerifySource::Card}) {
            screen.shown.clear();
            // Over Tcp and Card every such key is refused with the plain failure text. The keypad
            // checks staff only, so there it is silent.
            EXPECT_EQ(verify(key, source), QStringLiteral("0"));
            EXPECT_EQ(screen.shown, QStringList{kFailed});
        }
        screen.shown.clear();
        verify(key, VerifySource::Keypad);
        EXPECT_EQ(screen.shown, QStringList{}) << "no staff card of that number";
    }
    // The keys must never reach the database as a failing statement. No "程序异常" line may appear,
    // and the only row stays unverified.
    EXPECT_FALSE(debugLog().contains(QStringLiteral("程序异常"))) << debugLog().toStdString();
    EXPECT_EQ(hasVerify(intOf(db(), QStringLiteral("select id from student_info"))), 0);
}

// A Tcp refusal of a found row is written to the day log as "错误信息: ", the number, "：" and the
// shown message. The same refusal by card adds no line.
TEST_F(VerifyDecisionTest, TcpRefusalsOfTheRowAreWrittenToTheDayLog)
{
    StudentRow r = row(2, 0, 7, 2, 0);
    addStudent(db(), r);
    EXPECT_EQ(verify(kId, VerifySource::Tcp), QStringLiteral("0"));
    EXPECT_EQ(dayLog(), QStringList{QStringLiteral("错误信息: ") + kId + QStringLiteral("：7号请等候！")});
    verify(kId, VerifySource::Card);
    EXPECT_EQ(dayLog().size(), 1) << "only requests over TCP are logged";
}

TEST_F(VerifyDecisionTest, LostConnectionShowsRetryAndTheNextTryReconnects)
{
    const int id = addStudent(db(), StudentRow{});
    // Renaming the table makes the lookup fail. The caller sees the retry text, the debug log gets
    // a "程序异常_8：" line with the module and method tags, and once the table is back the very next
    // call succeeds.
    db().exec(QStringLiteral("rename table student_info to student_info_away"));
    EXPECT_EQ(verify(kId, VerifySource::Tcp), QStringLiteral("0"));
    EXPECT_EQ(screen.shown, QStringList{QStringLiteral("验证失败，请重试！")});
    EXPECT_TRUE(debugLog().contains(QStringLiteral(" - VMVerify - UnitMain - 程序异常_8："))) << debugLog().toStdString();
    db().exec(QStringLiteral("rename table student_info_away to student_info"));
    EXPECT_EQ(verify(kId, VerifySource::Tcp), QStringLiteral("1"));
    EXPECT_EQ(hasVerify(id), 1);
}

// Card first, then finger (site VerifyType 1).
TEST_F(VerifyDecisionTest, CardFirstModeTakesOnlyTheCardHoldersFinger)
{
    // Site VerifyType 1 is card-first. A finger before any card read only prompts for the card,
    // with the spoken text prefixed "sync:", and writes nothing.
    site.VerifyType = 1;
    const int holder = addStudent(db(), StudentRow{});
    StudentRow other;
    other.name = QStringLiteral("李四");
    other.idCardNum = other.idCardNumEX = QStringLiteral("110101199202022222");
    const int stranger = addStudent(db(), other);

    flow().FingerCapture(QString::number(holder));
    EXPECT_EQ(screen.shown, QStringList{QStringLiteral("请刷二代身份证！")});
    EXPECT_EQ(voice.spoken, QStringList{QStringLiteral("sync:请刷身奋证")});
    EXPECT_EQ(hasVerify(holder), 0);

    // A card whose number and name match a called row sets CardMatched and prompts for the finger,
    // but still writes no row.
    flow().CardRead(kId, kName);
    EXPECT_TRUE(flow().CardMatched());
    EXPECT_EQ(voice.spoken.last(), QStringLiteral("请按指纹"));
    EXPECT_EQ(hasVerify(holder), 0) << "the card alone verifies nobody";

    // Another candidate's finger after the holder's card fails and ends the card wait. After that,
    // the holder needs a new card read before his own finger verifies him.
    flow().FingerCapture(QString::number(stranger));
    EXPECT_EQ(screen.shown.last(), kFailed);
    EXPECT_EQ(hasVerify(stranger), 0);
    EXPECT_FALSE(flow().CardMatched()) << "every verification ends the wait";

    flow().CardRead(kId, kName);
    flow().FingerCapture(QString::number(holder));
    EXPECT_EQ(screen.shown.last(), kWelcome);
    EXPECT_EQ(hasVerify(holder), 1);
}

TEST_F(VerifyDecisionTest, FingerWithoutMatchAndCardOrFingerMode)
{
    const int id = addStudent(db(), StudentRow{});
    // In the default mode a finger alone can verify. A capture with no match shows "验证失败！" with
    // the exclamation mark, while the spoken text is kFailed without it.
    flow().FingerCapture(std::nullopt);
    EXPECT_EQ(screen.shown, QStringList{QStringLiteral("验证失败！")});
    EXPECT_EQ(voice.spoken, QStringList{kFailed});
    flow().FingerCapture(QString::number(id));
    EXPECT_EQ(screen.shown.last(), kWelcome);
    EXPECT_EQ(hasVerify(id), 1);
}

// His finger filed with a row booked under the masked number alone, nothing
// read at the kiosk, still reaches his called full-number row, as his card
// does, and verifies that row only.
TEST_F(VerifyDecisionTest, FingerFiledWithAMaskedOnlyRowVerifiesHisFullRow)
{
    // The finger is filed under a masked-only row that is not numbered. It must lead to the same
    // person's called full-number row, write that row only, and leave the masked one unverified.
    StudentRow masked = row(2, 0, 0, 0, 0);
    masked.idCardNum = QStringLiteral("110101******011234");
    masked.idCardNumEX.clear();
    const int filed = addStudent(db(), masked);
    const int his = addStudent(db(), row(2, 0));
    flow().FingerCapture(QString::number(filed));
    EXPECT_EQ(screen.shown.last(), kWelcome);
    EXPECT_EQ(hasVerify(his), 1);
    EXPECT_EQ(hasVerify(filed), 0);
}

// Booked twice today, called on the full number's row (the lower id) and not
// on the masked one: the card check judges the lower id, not the row the
// number index happens to give first.
TEST_F(VerifyDecisionTest, CardCheckOfAPersonBookedTwiceJudgesTheLowestId)
{
    // The full-number row is added first, so it has the lower id, and is called. The masked
    // duplicate is not numbered. The 3000 other candidates make the lookup order differ from id
    // order, and the card must still match by the lower id.
    site.VerifyType = 1;
    addStudent(db(), row(2, 0));
    StudentRow masked = row(2, 0, 0, 0, 0);
    masked.idCardNum = QStringLiteral("110101******011234");
    addStudent(db(), masked);
    vmtest::insertOtherCandidates(db(), 3000);
    flow().CardRead(kId, kName);
    EXPECT_TRUE(flow().CardMatched()) << screen.shown.join(QLatin1Char('|')).toStdString();
}

// A card left on the reader in card-first mode is checked on every tick: while
// the table cannot be read that is one line when it starts, one a minute and
// one when it ends.
TEST_F(VerifyDecisionTest, CardFirstCheckDuringAnOutageIsLoggedOnce)
{
    // While student_info is renamed away, five reads of the same card log the outage once.
    site.VerifyType = 1;
    addStudent(db(), row(2, 0));
    db().exec(QStringLiteral("rename table student_info to student_info_away"));
    for (int i = 0; i < 5; ++i)
        flow().CardRead(kId, kName);
    EXPECT_EQ(debugLog().count(QStringLiteral("程序异常_6：")), 1) << debugLog().toStdString();
    // After 61 s one further "still not recovered" line is added.
    clock.advance(61000);
    flow().CardRead(kId, kName);
    EXPECT_EQ(debugLog().count(QStringLiteral("仍未恢复")), 1) << debugLog().toStdString();
    db().exec(QStringLiteral("rename table student_info_away to student_info"));
    flow().CardRead(kId, kName);
    EXPECT_TRUE(flow().CardMatched());
    // Once the table returns, the card matches again. The start, the minute-later line and the
    // recovery line all carry the "程序异常_6：" tag, making three in all.
    EXPECT_EQ(debugLog().count(QStringLiteral("程序异常_6：")), 3) << debugLog().toStdString();
    EXPECT_TRUE(debugLog().contains(QStringLiteral("已恢复"))) << debugLog().toStdString();
}

// matched is the expected CardMatched after one card read. shown is expected only when not
// matched; spoken is always exactly one entry.
struct QueuedCase {
    const char *name;
    StudentRow row;
    bool matched;
    const char *shown;
    const char *spoken;
};

void PrintTo(const QueuedCase &c, std::ostream *os) { *os << c.name; }

class CardQueued : public VerifyDecisionTest, public testing::WithParamInterface<QueuedCase> {};

TEST_P(CardQueued, CardFirstCheck)
{
    const QueuedCase &c = GetParam();
    site.VerifyType = 1;
    addStudent(db(), c.row);
    flow().CardRead(kId, kName);
    EXPECT_EQ(flow().CardMatched(), c.matched);
    EXPECT_EQ(screen.shown, c.matched ? QStringList{} : QStringList{QString::fromUtf8(c.shown)});
    EXPECT_EQ(voice.spoken, QStringList{QString::fromUtf8(c.spoken)});
}

// A row booked for tomorrow (dayOffset 1), which a card-first check refuses like any row not
// booked today.
StudentRow notToday()
{
    StudentRow r;
    r.dayOffset = 1;
    return r;
}

// A called row matches with nothing shown and only the finger prompt spoken. The refusals show and
// speak the same texts as the decision table, and a row not booked today gets "验证失败！".
INSTANTIATE_TEST_SUITE_P(Table, CardQueued,
                         testing::Values(QueuedCase{"Called", row(2, 0), true, "", "请按指纹"},
                                         QueuedCase{"NotNumbered", row(2, 0, 0, 0, 0), false, "请先排号！", "请先牌号！"},
                                         QueuedCase{"NotSignedIn", row(2, 0, 4, 0, 0), false, "请先签到！", "请先签到！"},
                                         QueuedCase{"Waiting", row(2, 0, 9, 1, 0), false, "9号请等候！", "9号寝等候！"},
                                         QueuedCase{"NotToday", notToday(), false, "验证失败！", "验证失败！"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
