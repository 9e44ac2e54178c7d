/*
 * Drives the desk's walk-in flow: QueueNewFlow validates the typed form, refuses anyone who
 * already has a row, then registers the person and draws a queue number. It draws from the same
 * per-group counter that kiosks and stations use on their own connections. The tests check the
 * number order against other programs' draws and the keeping apart of queue and sign-in numbers.
 * They also check that a failed draw or an overlong text leaves no row and no used number, and
 * they check the slot choices offered on the form.
 */
#include "DayCounter.h"
#include "DeskTestSupport.h"
#include "QueueNewFlow.h"
#include "TestDb.h"

#include <gtest/gtest.h>

namespace {
using desk::QueueNewFlow;
using desk::QueueNewInput;
using desktest::intOf;

// The name and number are padded with spaces on purpose. The stored row must hold them trimmed,
// and duplicate lookups trim the same way.
QueueNewInput input(int subject, const QString &carType = QStringLiteral("C1"), const QString &model = QStringLiteral("0"))
{
    QueueNewInput in;
    in.name = QStringLiteral("  李四  ");
    in.idNum = QStringLiteral(" 110101199003074321 ");
    in.slotValue = QStringLiteral("0");
    in.subject = subject;
    in.carType = carType;
    in.carModelValue = model;
    return in;
}

class QueueNewFlowTest : public vmtest::DbTest {
protected:
    int rows() { return intOf(db(), QStringLiteral("select count(*) from student_info")); }
};

TEST_F(QueueNewFlowTest, DrawsTheNumberAfterAnotherProgramsDraw)
{
    // A kiosk on its own connection has already drawn 1 and 2 of the group.
    auto kiosk = connect();
    vm::CounterGroup g;
    g.testSub = 2;
    g.carType = QStringLiteral("C1");
    g.carModel = 1;
    // Numbers 1 and 2 go to the kiosk, so the desk's draw proves it shares the kiosk's counter row
    // rather than keeping its own.
    ASSERT_EQ(vm::drawSortNumber(*kiosk, g), 1);
    ASSERT_EQ(vm::drawSortNumber(*kiosk, g), 2);

    QueueNewFlow flow(db());
    const desk::QueueNewOutcome o = flow.ButtonOK(input(2, QStringLiteral("C1"), QStringLiteral("1")));
    EXPECT_TRUE(o.message.isEmpty()) << o.message.toStdString();
    ASSERT_TRUE(o.showSlip());
    EXPECT_EQ(o.alreadyNumbered, 0);
    EXPECT_EQ(o.sequence, 3);

    QSqlQuery q = db().exec(QStringLiteral("select * from student_info where id=:id"), {{QStringLiteral("id"), o.studentId}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(QStringLiteral("Name")).toString(), QStringLiteral("李四"));
    EXPECT_EQ(q.value(QStringLiteral("IDCardNum")).toString(), QStringLiteral("110101199003074321"));
    EXPECT_EQ(q.value(QStringLiteral("IDCardNumEX")).toString(), QStringLiteral("110101199003074321"));
    EXPECT_EQ(q.value(QStringLiteral("FromCG")).toInt(), 0);
    EXPECT_EQ(q.value(QStringLiteral("CarType")).toString(), QStringLiteral("C1"));
    EXPECT_EQ(q.value(QStringLiteral("CarModel")).toInt(), 1);
    EXPECT_EQ(q.value(QStringLiteral("SortSequence")).toInt(), 3);
    EXPECT_EQ(q.value(QStringLiteral("SortSequenceEX")).toInt(), 3);
    // Sign-in numbers come from a separate counter, so this walk-in gets sign-in 1 even though his
    // queue number is 3.
    EXPECT_EQ(q.value(QStringLiteral("SignInSequence")).toInt(), 1)
        << "signed in at once, with the group's first sign-in number (queue and sign-in numbers kept apart)";
    EXPECT_FALSE(q.value(QStringLiteral("SortTime")).isNull());
    EXPECT_FALSE(q.value(QStringLiteral("SingnInTime")).isNull());
    q.finish();
    EXPECT_EQ(vm::drawSortNumber(*kiosk, g), 4) << "the kiosk goes on after the desk's number";
}

TEST_F(QueueNewFlowTest, SubjectsOneAndFourCountWithoutCarType)
{
    QueueNewFlow flow(db());
    QueueNewInput a = input(4, QStringLiteral("B2"));
    QueueNewInput b = input(4, QStringLiteral("C1"));
    b.idNum = QStringLiteral("110101199003075555");
    EXPECT_EQ(flow.ButtonOK(a).sequence, 1);
    EXPECT_EQ(flow.ButtonOK(b).sequence, 2);
    // Subjects 1 and 4 group on an empty car type, so B2 and C1 share one counter row and number
    // 1, 2 in turn. The student row still keeps the car type as typed.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_sort where TestSub=4 and CarType=''")), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select CarType from student_info where SortSequence=1")).toString(),
              QStringLiteral("B2"));
}

TEST_F(QueueNewFlowTest, RefusesAnyoneWithARowToday)
{
    // A booked row of another subject holding the masked number.
    desktest::Candidate booked;
    // The booked row stores the number with the middle six digits masked: 110101199003074321 shown
    // as 110101******074321. It still counts as the same person, whatever its subject.
    booked.idCardNum = QStringLiteral("110101******074321");
    booked.testSub = 3;
    desktest::addCandidate(db(), booked);
    QueueNewFlow flow(db());
    const int before = rows();
    EXPECT_EQ(flow.ButtonOK(input(1)).message, QStringLiteral("考生已存在信息，请到排号机上排号！"));
    EXPECT_EQ(rows(), before);

    // A six-character number that cannot be masked is matched as typed. The first OK registers him
    // and the second finds that row.
    QueueNewInput shortNo = input(1);
    shortNo.idNum = QStringLiteral("A12345");
    ASSERT_TRUE(flow.ButtonOK(shortNo).showSlip());
    EXPECT_EQ(flow.ButtonOK(shortNo).message, QStringLiteral("考生已存在信息，请到排号机上排号！"))
        << "pressing OK again is a duplicate";
}

struct CheckCase {
    const char *label;
    QString name, idNum, slot;
    int subject;
    QString carType;
    int slotMode;
    QString message;
};

// check is static and touches no database, so these cases need no DbTest fixture.
class QueueNewCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(QueueNewCheckTest, FirstFailingCheckSpeaks)
{
    const CheckCase &c = GetParam();
    QueueNewInput in;
    in.name = c.name;
    in.idNum = c.idNum;
    in.slotValue = c.slot;
    in.subject = c.subject;
    in.carType = c.carType;
    in.slotMode = c.slotMode;
    EXPECT_EQ(QueueNewFlow::check(in), c.message);
}

// Each case breaks one rule, and the checks run in this order: name, number, slot (only when
// slotMode is 1 and slot is 0), subject, car type, then characters that cannot be stored in GBK.
// Subject 1 needs no car type, so the last case passes with an empty message.
INSTANTIATE_TEST_SUITE_P(
    Table, QueueNewCheckTest,
    testing::Values(
        CheckCase{"noname", QStringLiteral("  "), QStringLiteral("x"), QStringLiteral("0"), 1, QStringLiteral("C1"), 0,
                  QStringLiteral("请输入考生姓名！")},
        CheckCase{"blanknumber", QStringLiteral("甲"), QStringLiteral("   "), QStringLiteral("0"), 1, QStringLiteral("C1"),
                  0, QStringLiteral("请输入考生证件号码！")},
        CheckCase{"noslot", QStringLiteral("甲"), QStringLiteral("x"), QStringLiteral("0"), 1, QStringLiteral("C1"), 1,
                  QStringLiteral("请选择考试场次！")},
        CheckCase{"nosubject", QStringLiteral("甲"), QStringLiteral("x"), QStringLiteral("2"), 0, QStringLiteral("C1"), 1,
                  QStringLiteral("请选择考试科目！")},
        CheckCase{"nocartype", QStringLiteral("甲"), QStringLiteral("x"), QStringLiteral("0"), 2, QString(), 0,
                  QStringLiteral("请选择考试车型！")},
        CheckCase{"nameoutsidegbk", QStringLiteral("甲") + QChar(0x20AC), QStringLiteral("x"), QStringLiteral("0"), 1,
                  QStringLiteral("C1"), 0, QStringLiteral("输入的内容含有无法保存的字符！")},
        CheckCase{"numberoutsidegbk", QStringLiteral("甲"), QStringLiteral("x") + QChar(0xE000), QStringLiteral("0"), 1,
                  QStringLiteral("C1"), 0, QStringLiteral("输入的内容含有无法保存的字符！")},
        CheckCase{"theorywithoutcar", QStringLiteral("甲"), QStringLiteral("x"), QStringLiteral("0"), 1, QString(), 0,
                  QString()}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(QueueNewFlowTest, SlotModeWithoutSlotsOffersNone)
{
    // UseKSCC=1 turns slot mode on. With no baseinfo_kscc rows, the form still offers one choice,
    // 无 with value 0, and keeps the slot list disabled.
    db().exec(QStringLiteral("update baseinfo_set set UseKSCC=1"));
    QueueNewFlow flow(db());
    desk::QueueNewSetup s = flow.FormShow();
    EXPECT_EQ(s.slotMode, 1);
    EXPECT_FALSE(s.slotsEnabled);
    EXPECT_EQ(s.choices, (QList<desk::SlotChoice>{{QStringLiteral("无"), 0}}));

    // The slots are inserted with 2 before 1, yet the choices come back ordered by KSCC and
    // labelled as name followed by the number in brackets.
    db().exec(QStringLiteral("insert into baseinfo_kscc set KSCC=2, CCName='下午', BTime='13:00', ETime='17:00';"
                             "insert into baseinfo_kscc set KSCC=1, CCName='上午', BTime='08:00', ETime='12:00'"));
    s = flow.FormShow();
    EXPECT_TRUE(s.slotsEnabled);
    EXPECT_EQ(s.choices, (QList<desk::SlotChoice>{{QStringLiteral("上午(1)"), 1}, {QStringLiteral("下午(2)"), 2}}));
}

// His row appears between the duplicate test and the registration: a
// booking numbered at a kiosk meanwhile is shown as already numbered, and
// neither a second row nor a second number is made.
TEST_F(QueueNewFlowTest, RowNumberedElsewhereMeanwhileKeepsItsNumber)
{
    QueueNewFlow flow(db());
    const QueueNewInput in = input(1);
    // The duplicate test and registerAndNumber are called apart so the kiosk's row can land
    // between them.
    ASSERT_FALSE(flow.isDuplicate(in.idNum.trimmed()));
    auto kiosk = connect();
    desktest::Candidate booked;
    booked.idCardNum = QStringLiteral("110101******074321");
    booked.sortSequence = 9;
    const int bookedId = desktest::addCandidate(*kiosk, booked);
    // Registration finds the masked booking already numbered 9. It returns that row's id with
    // alreadyNumbered set, and it inserts no row and draws no number.
    const desk::QueueNewOutcome o = flow.registerAndNumber(in);
    EXPECT_TRUE(o.showSlip());
    EXPECT_EQ(o.alreadyNumbered, 1);
    EXPECT_EQ(o.studentId, bookedId);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_sort where MaxSequence > 0")), 0)
        << "no number drawn";
}

// A kiosk holds the group's counter past the lock wait: nothing of the
// registration is kept, and pressing OK again registers and numbers him.
TEST_F(QueueNewFlowTest, FailedDrawKeepsNothingAndTheRetryNumbers)
{
    QueueNewFlow flow(db());
    ASSERT_TRUE(flow.ButtonOK(input(1)).showSlip());
    auto other = connect();
    other->BeginTrans();
    // The other connection holds the TestSub=1 counter row with FOR UPDATE. The desk's lock wait
    // of 1 s then runs out during the draw.
    other->exec(QStringLiteral("select * from student_sort where TestSub=1 FOR UPDATE"));
    db().exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));

    QueueNewInput second = input(1);
    second.idNum = QStringLiteral("X999");
    const desk::QueueNewOutcome o = flow.ButtonOK(second);
    // The lock is released only after ButtonOK has returned, so the retry below can draw.
    other->RollbackTrans();
    EXPECT_EQ(o.message, QStringLiteral("操作失败，请重试！"));
    EXPECT_FALSE(o.showSlip());
    // The student row written before the failed draw is rolled back with it, and the counter stays
    // at the 1 used by the first registration.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where IDCardNum='X999'")), 0);
    EXPECT_EQ(intOf(db(), QStringLiteral("select MaxSequence from student_sort where TestSub=1")), 1);

    const desk::QueueNewOutcome retry = flow.ButtonOK(second);
    EXPECT_TRUE(retry.message.isEmpty()) << retry.message.toStdString();
    ASSERT_TRUE(retry.showSlip());
    // The retry gets 2, the number the failed attempt never used.
    EXPECT_EQ(retry.sequence, 2);
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where IDCardNum='X999'")), 2);
}

// Where queue and sign-in numbers are kept apart, a walk-in registered between
// two sign-ins at the station takes his sign-in number from the station's
// counter: no sign-in number of the group is held twice.
TEST_F(QueueNewFlowTest, WalkInSignInNumberComesFromTheStationsCounter)
{
    // QueueType=0 keeps queue and sign-in numbers apart, so the walk-in's sign-in number must come
    // from the counter the station draws from.
    db().exec(QStringLiteral("update baseinfo_set set QueueType=0"));
    auto station = connect();
    vm::CounterGroup g;
    g.testSub = 2;
    g.carType = QStringLiteral("C1");
    desktest::Candidate first;   // numbered at a kiosk, signed in at the station
    first.name = QStringLiteral("甲一");
    first.idCardNum = QStringLiteral("110101199001010011");
    first.testSub = 2;
    first.carType = QStringLiteral("C1");
    // The station draws queue 1 and sign-in 1 for the first candidate. The walk-in then takes 2
    // from both counters, which leaves 3/3 for the next candidate.
    first.sortSequence = vm::drawSortNumber(*station, g);
    first.signInSequence = vm::drawSignInNumber(*station, g);
    desktest::addCandidate(db(), first);

    QueueNewFlow flow(db());
    QueueNewInput walkIn = input(2, QStringLiteral("C1"), QStringLiteral("0"));
    walkIn.name = QStringLiteral("丙三");
    const desk::QueueNewOutcome o = flow.ButtonOK(walkIn);
    ASSERT_TRUE(o.showSlip()) << o.message.toStdString();
    EXPECT_EQ(o.sequence, 2);

    desktest::Candidate next = first;   // numbered after him, then signed in
    next.name = QStringLiteral("乙二");
    next.idCardNum = QStringLiteral("110101199001010022");
    next.sortSequence = vm::drawSortNumber(*station, g);
    next.signInSequence = vm::drawSignInNumber(*station, g);
    desktest::addCandidate(db(), next);
    EXPECT_EQ(next.sortSequence, 3);

    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(concat(`Name`, SortSequence, '/', SignInSequence) "
                                         "order by SignInSequence) from student_info")).toString(),
              QStringLiteral("甲一1/1,丙三2/2,乙二3/3"));

    // Where the site gives both together, the walk-in's queue number is his
    // sign-in number and the station's counter is left alone.
    db().exec(QStringLiteral("update baseinfo_set set QueueType=1"));
    QueueNewInput together = walkIn;
    together.name = QStringLiteral("丁四");
    together.idNum = QStringLiteral("110101199001010044");
    ASSERT_TRUE(flow.ButtonOK(together).showSlip());
    EXPECT_EQ(intOf(db(), QStringLiteral("select SignInSequence from student_info where `Name`='丁四'")), 4);
    EXPECT_EQ(intOf(db(), QStringLiteral("select MaxSequence from student_signin")), 3);
}

TEST_F(QueueNewFlowTest, HostileAndOverlongTexts)
{
    QueueNewFlow flow(db());
    QueueNewInput in = input(1);
    // Quotes, backslashes and comment marks are bound as values and must come back unchanged. The
    // name is compared as is, and the number is compared trimmed.
    in.name = QStringLiteral("O'Brien \"\\\" ;--");
    in.idNum = QStringLiteral("1' or '1'='1\\");
    ASSERT_TRUE(flow.ButtonOK(in).showSlip());
    EXPECT_EQ(db().scalar(QStringLiteral("select `Name` from student_info")).toString(), in.name);
    EXPECT_EQ(db().scalar(QStringLiteral("select IDCardNum from student_info")).toString(), in.idNum.trimmed());

    const int before = rows();
    QueueNewInput longName = input(1);
    longName.idNum = QStringLiteral("Y1");
    // A 101-character name and a 51-character number are each refused with the failure message.
    // Neither leaves a row, and the counter stays at 1, so the draw made inside the failed
    // registration is undone as well.
    longName.name = QString(101, QChar(0x5F20));
    EXPECT_EQ(flow.ButtonOK(longName).message, QStringLiteral("操作失败！"));
    QueueNewInput longNumber = input(1);
    longNumber.idNum = QString(51, QLatin1Char('9'));
    EXPECT_EQ(flow.ButtonOK(longNumber).message, QStringLiteral("操作失败！"));
    EXPECT_EQ(rows(), before) << "nothing half-written";
    EXPECT_EQ(intOf(db(), QStringLiteral("select MaxSequence from student_sort where TestSub=1")), 1);
}

} // namespace
