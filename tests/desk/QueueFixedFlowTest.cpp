/*
 * Exercises QueueFixedFlow, which hands a fixed block of queue numbers for a date, subject and car
 * type to candidates read from a sheet. reserve() records the block in student_fixed_sort_rec and
 * moves the group's student_sort counters past its end, so kiosk draws go on after it; with its
 * flag set, it starts a re-import of a recorded block. importRows() checks each sheet line, then
 * numbers a booked row or inserts one, tagging it with the block id in FixedID. A re-import first
 * releases what earlier imports gave, except numbers held by candidates who went on, and imports
 * of one group take turns across connections.
 */
#include "DayCounter.h"
#include "DeskTestSupport.h"
#include "QueueFixedFlow.h"
#include "TestDb.h"
#include "StudentRows.h"

#include <barrier>
#include <future>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

namespace {
using desk::FixedBlock;
using desk::QueueFixedFlow;
using desktest::intOf;

// Builds a sheet with a header cell at row 1 and data from row 2, one data line per list: name, ID
// number, queue number. Reported lines count data lines from 1, so the second list is "2：".
vm::Sheet sheetOf(const QList<QStringList> &rows)
{
    vm::Sheet s;
    s.setCell(1, 1, QStringLiteral("姓名"));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c)
            s.setCell(r + 2, c + 1, rows[r][c]);
    }
    return s;
}

class QueueFixedFlowTest : public vmtest::DbTest {
protected:
    // A block for today covering start to end inclusive; the car type defaults to empty for
    // subjects that take none.
    FixedBlock block(int sub, int start, int end, const QString &car = {})
    {
        FixedBlock b;
        b.testSub = sub;
        b.carType = car;
        b.day = QDate::currentDate();
        b.start = start;
        b.end = end;
        return b;
    }
    // Reads MaxSequence of today's student_sort row for the subject and car type, the counter the
    // kiosks draw from.
    int counter(int sub, const QString &car = {})
    {
        return intOf(db(), QStringLiteral("select MaxSequence from student_sort where TestSub=:s and CarType=:c and "
                                          "TestDate=CURRENT_DATE"),
                     {{QStringLiteral("s"), sub}, {QStringLiteral("c"), car}});
    }
};

TEST_F(QueueFixedFlowTest, ReservationMovesTheCounterPastTheBlock)
{
    QueueFixedFlow flow(db());
    // Subject 1 had no counter yet; the block sets it to its end, 20, and the next draw gives 21.
    const desk::Reservation r = flow.reserve(block(1, 1, 20), false);
    ASSERT_GT(r.blockId, 0) << r.message.toStdString();
    EXPECT_EQ(counter(1), 20);
    vm::CounterGroup g;
    g.testSub = 1;
    EXPECT_EQ(vm::drawSortNumber(db(), g), 21) << "the kiosks go on after the block";

    db().exec(QStringLiteral("insert into student_sort set TestSub=2, TestDate=CURRENT_DATE, CarType='C1', MaxSequence=5"));
    ASSERT_GT(flow.reserve(block(2, 10, 20, QStringLiteral("C1")), false).blockId, 0);
    EXPECT_EQ(counter(2, QStringLiteral("C1")), 20) << "6 to 9 go to nobody";

    // A new block whose start, 15, is not above the counter, 20, is refused, and the message
    // quotes 20.
    EXPECT_EQ(flow.reserve(block(2, 15, 30, QStringLiteral("C1")), false).message,
              QStringLiteral("当前已排最大考试序号(20)包含起始序号，请重新选择序号范围！"));
    EXPECT_EQ(flow.earlierImports(block(2, 10, 20, QStringLiteral("C1"))).size(), 1);
    // With the re-import flag, the same range is accepted despite the counter, which stays at 20.
    EXPECT_GT(flow.reserve(block(2, 10, 20, QStringLiteral("C1")), true).blockId, 0) << "the same block again";
    EXPECT_EQ(counter(2, QStringLiteral("C1")), 20);
    EXPECT_EQ(flow.earlierImports(block(2, 10, 20, QStringLiteral("C1"))).size(), 2);
    // Three records: subject 1's block and subject 2's block twice; the refused reservation wrote
    // none.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_fixed_sort_rec")), 3);
}

TEST_F(QueueFixedFlowTest, RowsNumberedInOrderAndReimportReplaces)
{
    // This booking uses the masked form of the full number on 张三's sheet line, which must still
    // find this row.
    desktest::Candidate booked;   // booked with the masked number, not yet numbered
    booked.name = QStringLiteral("张三");
    booked.idCardNum = QStringLiteral("110101******011237");
    booked.testSub = 2;
    booked.carType = QStringLiteral("C1");
    const int bookedId = desktest::addCandidate(db(), booked);
    desktest::Candidate numbered = booked;
    numbered.name = QStringLiteral("李四");
    numbered.idCardNum = QStringLiteral("110101199202021234");
    numbered.sortSequence = 3;
    desktest::addCandidate(db(), numbered);
    // QueueType 1 makes the import sign candidates in with their queue number as well.
    db().exec(QStringLiteral("update baseinfo_set set QueueType=1"));

    QueueFixedFlow flow(db());
    const FixedBlock b = block(2, 10, 20, QStringLiteral("C1"));
    const desk::Reservation r = flow.reserve(b, false);
    const vm::Sheet sheet = sheetOf({
        {QStringLiteral("张三"), QStringLiteral("110101199001011237"), QStringLiteral("10")},
        {QStringLiteral("王五"), QStringLiteral("110101199303031234"), QStringLiteral("9")},
        {QStringLiteral("王五"), QStringLiteral("110101199303031234")},
        {QStringLiteral("赵六"), QStringLiteral("110101199404041234"), QStringLiteral("12")},
        {QStringLiteral("钱七"), QStringLiteral("110101199505051234"), QStringLiteral("11")},
        {QStringLiteral("孙八"), QStringLiteral("110101199606061234"), QStringLiteral("12")},
        {QStringLiteral("李四"), QStringLiteral("110101199202021234"), QStringLiteral("13")},
        {QStringLiteral("周九"), QStringLiteral("110101199707071234"), QStringLiteral("abc")},
    });
    const desk::FixedImportResult res = flow.importRows(sheet, b, r.blockId);
    EXPECT_EQ(res.lines, (QStringList{QStringLiteral("2：考生序号未指定或超出指定序号范围！"),
                                      QStringLiteral("3：考生信息不完整！"),
                                      QStringLiteral("5：考生序号不正确（请按序号先后顺序对考生进行排序）！"),
                                      QStringLiteral("6：考生序号重复！"),
                                      QStringLiteral("7：考生已排号！"),
                                      QStringLiteral("8：考生序号未指定或超出指定序号范围！")}));
    EXPECT_EQ(res.imported, 2);
    EXPECT_EQ(res.countLine(), QStringLiteral("导入结束，共计导入信息 2 条"));
    // The booked row itself is numbered rather than a new one: sort, SortSequenceEX and sign-in
    // numbers are all 10, and FixedID is the block.
    QSqlQuery q = db().exec(QStringLiteral("select SortSequence, SortSequenceEX, SignInSequence, FixedID from student_info "
                                           "where id=:i"),
                            {{QStringLiteral("i"), bookedId}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 10);
    EXPECT_EQ(q.value(1).toInt(), 10);
    EXPECT_EQ(q.value(2).toInt(), 10) << "QueueType 1 signs in with the same number";
    EXPECT_EQ(q.value(3).toInt(), r.blockId);
    // 赵六 had no row, so one is inserted under the block's car type.
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where `Name`='赵六' and CarType='C1'")), 12);
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where `Name`='李四'")), 3) << "keeps his number";

    // Importing the block again replaces the rows it inserted and gives the
    // booked row back as the booking left it, never deleting it.
    db().exec(QStringLiteral("update student_info set LSH='L1', FromCG=1, JFBJ=2 where id=:i"),
              {{QStringLiteral("i"), bookedId}});
    const desk::Reservation again = flow.reserve(b, true);
    const desk::FixedImportResult second =
        flow.importRows(sheetOf({{QStringLiteral("吴十"), QStringLiteral("110101199808081234"), QStringLiteral("15")}}), b,
                        again.blockId);
    EXPECT_EQ(second.imported, 1);
    EXPECT_TRUE(second.lines.isEmpty()) << second.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where FixedID>0")), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where `Name`='赵六'")), 0)
        << "a row the earlier import inserted is replaced";
    q = db().exec(QStringLiteral("select concat_ws('/', SortSequence, SortSequenceEX, SignInSequence, "
                                 "ifnull(SortTime, '-'), ifnull(SingnInTime, '-'), FixedID, LSH, FromCG, JFBJ, CarType, "
                                 "IDCardNum) from student_info where id=:i"),
                  {{QStringLiteral("i"), bookedId}});
    ASSERT_TRUE(q.next()) << "the booked row stays";
    // Released, the booked row has numbers 0, NULL times and FixedID 0, while the LSH, FromCG and
    // JFBJ set just before, its car type and its masked number remain.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("0/0/0/-/-/0/L1/1/2/C1/110101******011237"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where `Name`='李四'")), 3);

    // Imported once more, the booked candidate is numbered again from the sheet.
    const desk::FixedImportResult third = flow.importRows(
        sheetOf({{QStringLiteral("张三"), QStringLiteral("110101199001011237"), QStringLiteral("11")}}), b,
        flow.reserve(b, true).blockId);
    EXPECT_EQ(third.imported, 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=:i"), {{QStringLiteral("i"), bookedId}}),
              11);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info")), 2) << "吴十 replaced, 张三 and 李四 stay";
}

// A person booked twice for the subject (under the full and the masked
// number) has the lower id numbered, whichever row the index gives first.
TEST_F(QueueFixedFlowTest, TwoRowsOfOnePersonNumberTheLowestId)
{
    desktest::Candidate full;
    full.name = QStringLiteral("张三");
    full.idCardNum = QStringLiteral("110101199001011237");
    full.testSub = 2;
    full.carType = QStringLiteral("C1");
    // Both rows book the same person; the full-number row is inserted first, so it has the lower
    // id.
    const int fullId = desktest::addCandidate(db(), full);
    desktest::Candidate masked = full;
    masked.idCardNum = QStringLiteral("110101******011237");
    const int maskedId = desktest::addCandidate(db(), masked);
    ASSERT_LT(fullId, maskedId);
    vmtest::insertOtherCandidates(db(), 3000);

    QueueFixedFlow flow(db());
    const FixedBlock b = block(2, 1, 5, QStringLiteral("C1"));
    const desk::FixedImportResult res = flow.importRows(
        sheetOf({{QStringLiteral("张三"), QStringLiteral("110101199001011237"), QStringLiteral("1")}}), b,
        flow.reserve(b, false).blockId);
    EXPECT_EQ(res.imported, 1);
    const auto sortOf = [&](int id) {
        return intOf(db(), QStringLiteral("select SortSequence from student_info where id=:i"), {{QStringLiteral("i"), id}});
    };
    // Only the lower id gets number 1; the masked row stays at 0.
    EXPECT_EQ(sortOf(fullId), 1);
    EXPECT_EQ(sortOf(maskedId), 0);
}

// A candidate who went on after the block numbered him keeps his number, his
// row and his booking, whether the block inserted his row or numbered a
// booked one; the memo names him and the number stays his. The number of one
// who did not go on is free for the corrected sheet.
struct ProgressCase {
    // label names the instance, change is an SQL update that the test completes with a WHERE on
    // names, and shown is the status word the memo line quotes.
    const char *label;
    const char *change;     // applied to both numbered rows
    const char *shown;
};

// Lets gtest print the label when it shows a failing parameter.
void PrintTo(const ProgressCase &c, std::ostream *os) { *os << c.label; }

class QueueFixedReimportTest : public QueueFixedFlowTest, public testing::WithParamInterface<ProgressCase> {};

TEST_P(QueueFixedReimportTest, CandidatesWhoWentOnKeepTheirNumbers)
{
    const ProgressCase &c = GetParam();
    desktest::Candidate booked;
    booked.name = QStringLiteral("张三");
    booked.idCardNum = QStringLiteral("110101199001011237");
    booked.testSub = 2;
    booked.carType = QStringLiteral("C1");
    const int bookedId = desktest::addCandidate(db(), booked);
    // LSH and FromCG mark the booking, so the final check can show it kept, as L1.
    db().exec(QStringLiteral("update student_info set LSH='L1', FromCG=1 where id=:i"), {{QStringLiteral("i"), bookedId}});

    QueueFixedFlow flow(db());
    const FixedBlock b = block(2, 10, 20, QStringLiteral("C1"));
    // The first import numbers 张三's booked row 10 and inserts 赵六 at 11 and 钱七 at 12.
    const desk::FixedImportResult first = flow.importRows(
        sheetOf({{QStringLiteral("张三"), QStringLiteral("110101199001011237"), QStringLiteral("10")},
                 {QStringLiteral("赵六"), QStringLiteral("110101199404041234"), QStringLiteral("11")},
                 {QStringLiteral("钱七"), QStringLiteral("110101199505051234"), QStringLiteral("12")}}),
        b, flow.reserve(b, false).blockId);
    ASSERT_EQ(first.imported, 3);
    db().exec(QString::fromUtf8(c.change) + QStringLiteral(" where `Name` in ('张三', '赵六')"));

    // The corrected sheet asks for 10, which 张三 still holds, so its first data line is refused.
    // Number 12, freed by 钱七's release, goes to 周九, and 13 to 吴十.
    const desk::FixedImportResult second = flow.importRows(
        sheetOf({{QStringLiteral("孙八"), QStringLiteral("110101199606061234"), QStringLiteral("10")},
                 {QStringLiteral("周九"), QStringLiteral("110101199707071234"), QStringLiteral("12")},
                 {QStringLiteral("吴十"), QStringLiteral("110101199808081234"), QStringLiteral("13")}}),
        b, flow.reserve(b, true).blockId);
    const QString shown = QString::fromUtf8(c.shown);
    // The memo lines for the kept candidates come first, each naming him with his ID number and
    // kept number; the refused line follows.
    EXPECT_EQ(second.lines, (QStringList{QStringLiteral("张三(110101199001011237)：考生") + shown + QStringLiteral("，保留考试序号10！"),
                                         QStringLiteral("赵六(110101199404041234)：考生") + shown + QStringLiteral("，保留考试序号11！"),
                                         QStringLiteral("1：考生序号已被其他考生占用！")}));
    EXPECT_EQ(second.imported, 2);
    // Expected by number: 张三 still on his booking with LSH L1, 赵六 kept, and 周九 and 吴十 new; 孙八 has
    // no row.
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(concat(`Name`, SortSequence, '/', LSH) order by SortSequence) "
                                         "from student_info")).toString(),
              QStringLiteral("张三10/L1,赵六11/,周九12/,吴十13/"))
        << "钱七 released, his number goes to 周九";
}

INSTANTIATE_TEST_SUITE_P(Table, QueueFixedReimportTest, testing::Values(
    ProgressCase{"SignedIn", "update student_info set SignInSequence=5, SingnInTime=Now()", "已签到"},
    ProgressCase{"Called", "update student_info set CanVerify=1", "已叫号"},
    ProgressCase{"Verified", "update student_info set CanVerify=1, HasVerify=1, VerifyTime=Now()", "已核验"}),
    [](const auto &info) { return std::string(info.param.label); });

// Block 1-10 of subject 2, C2, imported from 甲一 1, 甲二 2, 甲三 3 (甲一 was
// booked before), then again from a corrected sheet. The block ends with
// exactly the sheet's candidates on the sheet's numbers, each on one row; a
// booked candidate the sheet drops keeps his unnumbered booking.
struct SheetChange {
    const char *label;
    // Name and queue number pairs that make up the corrected sheet.
    QList<std::pair<const char *, int>> sheet;   // name and queue number
    bool secondSession;                          // imported again at another desk
    const char *rows;                            // every row: name and number, by number
};

void PrintTo(const SheetChange &c, std::ostream *os) { *os << c.label; }

class QueueFixedSheetChangeTest : public QueueFixedFlowTest, public testing::WithParamInterface<SheetChange> {
protected:
    // The ID number ends in the name's position in the list plus 30: 甲一 ends in 1230 and 丙丁 in
    // 1233.
    static QString numberOf(const QString &name)
    {
        static const QStringList names{QStringLiteral("甲一"), QStringLiteral("甲二"), QStringLiteral("甲三"),
                                       QStringLiteral("丙丁")};
        return QStringLiteral("1101011990010112%1").arg(names.indexOf(name) + 30);
    }
    static vm::Sheet sheetWith(const QList<std::pair<const char *, int>> &rows)
    {
        QList<QStringList> cells;
        for (const auto &[name, n] : rows)
            cells << QStringList{QString::fromUtf8(name), numberOf(QString::fromUtf8(name)), QString::number(n)};
        return sheetOf(cells);
    }
};

TEST_P(QueueFixedSheetChangeTest, BlockEndsWithTheSheet)
{
    const SheetChange &c = GetParam();
    desktest::Candidate booked;
    booked.name = QStringLiteral("甲一");
    booked.idCardNum = numberOf(booked.name);
    booked.testSub = 2;
    booked.carType = QStringLiteral("C2");
    const int bookedId = desktest::addCandidate(db(), booked);
    // Subject 2, C2, numbers 1 to 10; the first import runs in its own scope, so its flow is gone
    // before the re-import.
    const FixedBlock b = block(2, 1, 10, QStringLiteral("C2"));
    {
        QueueFixedFlow flow(db());
        ASSERT_EQ(flow.importRows(sheetWith({{"甲一", 1}, {"甲二", 2}, {"甲三", 3}}), b, flow.reserve(b, false).blockId)
                      .imported,
                  3);
    }

    // A second session imports over another connection named "second"; otherwise the same
    // connection is used.
    auto other = c.secondSession ? connect(QStringLiteral("second")) : nullptr;
    QueueFixedFlow flow(other ? *other : db());
    ASSERT_EQ(flow.earlierImports(b).size(), 1);
    const int again = flow.reserve(b, true).blockId;
    const desk::FixedImportResult res = flow.importRows(sheetWith(c.sheet), b, again);
    // Every case expects no reported lines, each sheet line imported, and a count line quoting the
    // sheet size.
    EXPECT_TRUE(res.lines.isEmpty()) << res.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(res.imported, c.sheet.size());
    EXPECT_EQ(res.countLine(), QStringLiteral("导入结束，共计导入信息 %1 条").arg(c.sheet.size()));

    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(concat(`Name`, SortSequence) order by SortSequence, `Name`) "
                                         "from student_info")).toString(),
              QString::fromUtf8(c.rows));
    // No numbered row may still carry an earlier block's id.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where SortSequence>0 and FixedID<>:b"),
                    {{QStringLiteral("b"), again}}),
              0) << "every numbered row is the new import's";
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where id=:i"), {{QStringLiteral("i"), bookedId}}), 1)
        << "the booked row is never deleted";
}

// RemoveBooked drops 甲一, who keeps his booked row at 0. RemoveInserted drops 甲二, whose inserted
// row disappears.
INSTANTIATE_TEST_SUITE_P(Table, QueueFixedSheetChangeTest, testing::Values(
    SheetChange{"Swap", {{"甲二", 1}, {"甲一", 2}, {"甲三", 3}}, false, "甲二1,甲一2,甲三3"},
    SheetChange{"Replace", {{"甲一", 1}, {"甲二", 2}, {"丙丁", 3}}, false, "甲一1,甲二2,丙丁3"},
    SheetChange{"SwapAndReplace", {{"甲二", 1}, {"甲一", 2}, {"丙丁", 3}}, false, "甲二1,甲一2,丙丁3"},
    SheetChange{"RemoveInserted", {{"甲一", 1}, {"甲三", 3}}, false, "甲一1,甲三3"},
    SheetChange{"RemoveBooked", {{"甲二", 1}, {"甲三", 2}}, false, "甲一0,甲二1,甲三2"},
    SheetChange{"SameSheetSecondSession", {{"甲一", 1}, {"甲二", 2}, {"甲三", 3}}, true, "甲一1,甲二2,甲三3"},
    SheetChange{"CorrectedSheetSecondSession", {{"甲二", 1}, {"甲一", 2}, {"丙丁", 3}}, true, "甲二1,甲一2,丙丁3"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(QueueFixedFlowTest, SlotSiteBlockHoldsEverySlotsCounter)
{
    // Slots are switched on with three of them defined; before the block, slot 1 draws three
    // numbers and slot 3 eight.
    db().exec(QStringLiteral("update baseinfo_set set UseKSCC=1"));
    for (int slot : {1, 2, 3})
        db().exec(QStringLiteral("insert into baseinfo_kscc set KSCC=:k, CCName=:n"),
                  {{QStringLiteral("k"), slot}, {QStringLiteral("n"), QStringLiteral("场次%1").arg(slot)}});
    vm::CounterGroup g;
    g.testSub = 2;
    g.carType = QStringLiteral("C1");
    for (auto [slot, drawn] : {std::pair{1, 3}, std::pair{3, 8}}) {   // slot 2 has drawn nothing yet
        g.kscc = slot;
        for (int i = 0; i < drawn; ++i)
            vm::drawSortNumber(db(), g);
    }

    QueueFixedFlow flow(db());
    const FixedBlock b = block(2, 10, 20, QStringLiteral("C1"));
    const desk::Reservation r = flow.reserve(b, false);
    ASSERT_GT(r.blockId, 0) << r.message.toStdString();
    // The fourth argument is an empty callback.
    const desk::FixedImportResult res = flow.importRows(
        sheetOf({{QStringLiteral("赵六"), QStringLiteral("110101199404041234"), QStringLiteral("10")}}), b, r.blockId, {});
    ASSERT_EQ(res.imported, 1);
    // The inserted row for 赵六 gets slot 1, the site's first.
    EXPECT_EQ(intOf(db(), QStringLiteral("select KSCC from student_info where `Name`='赵六'")), 1)
        << "an inserted row gets the site's first slot";

    // Slot 0 and slot 2, never drawn from, go on at 21 and 22 just like slots 1 and 3.
    for (int slot : {0, 1, 2, 3}) {
        g.kscc = slot;
        for (int i = 1; i <= 2; ++i)
            EXPECT_EQ(vm::drawSortNumber(db(), g), 20 + i) << "slot " << slot << " goes on after the block";
    }
    // After those draws the highest counter is 22, and it is what refuses the start of 21.
    EXPECT_EQ(flow.reserve(block(2, 21, 30, QStringLiteral("C1")), false).message,
              QStringLiteral("当前已排最大考试序号(22)包含起始序号，请重新选择序号范围！"))
        << "every slot's counter is weighed";
}

// Bookings from the office sheet carry slot 0, and the kiosk draws them from
// slot 0's counter: the block reserves it too, and a slot-0 booking the block
// numbers is moved to a slot the dispatch calls.
TEST_F(QueueFixedFlowTest, SlotZeroBookingAndTheKiosksDrawAfterABlock)
{
    // Several statements run in one exec: slots switched on, and slots 1 and 2 defined.
    db().exec(QStringLiteral("update baseinfo_set set UseKSCC=1;"
                             "insert into baseinfo_kscc set KSCC=1, CCName='上午';"
                             "insert into baseinfo_kscc set KSCC=2, CCName='下午'"));
    desktest::Candidate booked;   // from the office sheet: slot 0
    booked.name = QStringLiteral("甲");
    booked.idCardNum = QStringLiteral("110101199001011237");
    const int bookedId = desktest::addCandidate(db(), booked);
    // 乙 is booked for slot 2 and is not on the sheet.
    desktest::Candidate later = booked;   // booked for slot 2, numbered later at the kiosk
    later.name = QStringLiteral("乙");
    later.idCardNum = QStringLiteral("110101199202021234");
    later.kscc = 2;
    desktest::addCandidate(db(), later);

    QueueFixedFlow flow(db());
    const FixedBlock b = block(1, 1, 20);
    const desk::FixedImportResult res = flow.importRows(
        sheetOf({{QStringLiteral("甲"), QStringLiteral("110101199001011237"), QStringLiteral("1")}}), b,
        flow.reserve(b, false).blockId);
    ASSERT_EQ(res.imported, 1) << res.lines.join(QLatin1Char('\n')).toStdString();
    // The concatenation of SortSequence and KSCC, so 11 reads as number 1, slot 1.
    EXPECT_EQ(intOf(db(), QStringLiteral("select concat(SortSequence, KSCC) from student_info where id=:i"),
                    {{QStringLiteral("i"), bookedId}}),
              11) << "number 1, slot 1";

    // The kiosk's counter statements for a booking of slot 0 and of slot 2.
    vm::CounterGroup g;
    g.testSub = 1;
    for (int slot : {0, 2}) {
        g.kscc = slot;
        EXPECT_EQ(vm::drawSortNumber(db(), g), 21) << "slot " << slot;
    }
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_sort where TestSub=1")), 3)
        << "slots 0, 1 and 2 are counted";
}

// Two desks re-import one block at the same moment, each having asked its
// question before the other reserved. Their imports take turns: whichever
// order the server gives them, each numbers its whole sheet, and the one that
// runs last holds the block, with no number held twice.
TEST_F(QueueFixedFlowTest, TwoDesksReimportingOneBlockTakeTurns)
{
    // The block is first imported with 甲 at 1 and 乙 at 2, before the two desks start.
    const FixedBlock b = block(2, 1, 10, QStringLiteral("C1"));
    {
        QueueFixedFlow flow(db());
        ASSERT_EQ(flow.importRows(sheetOf({{QStringLiteral("甲"), QStringLiteral("110101199001011237"), QStringLiteral("1")},
                                           {QStringLiteral("乙"), QStringLiteral("110101199202021234"), QStringLiteral("2")}}),
                                  b, flow.reserve(b, false).blockId)
                      .imported,
                  2);
    }
    struct Run {
        int blockId = 0;
        desk::FixedImportResult res;
    };
    std::barrier sync(2);
    // Each desk opens its own connection and asks earlierImports before the first barrier, so both
    // see the earlier import. The second barrier keeps either desk from importing until both have
    // reserved.
    auto desk = [&](const QString &third) {
        auto conn = connect();
        QueueFixedFlow flow(*conn);
        const bool earlier = !flow.earlierImports(b).isEmpty();   // before the question
        sync.arrive_and_wait();
        Run run;
        run.blockId = flow.reserve(b, earlier).blockId;
        sync.arrive_and_wait();
        // The third ID number ends in the third name's length, padded to four digits: 丙 gives 0001
        // and 丁丁 gives 0002.
        run.res = flow.importRows(sheetOf({{QStringLiteral("甲"), QStringLiteral("110101199001011237"), QStringLiteral("1")},
                                           {QStringLiteral("乙"), QStringLiteral("110101199202021234"), QStringLiteral("2")},
                                           {third, QStringLiteral("11010119930303%1").arg(third.length(), 4, 10, QLatin1Char('0')), QStringLiteral("3")}}),
                                  b, run.blockId);
        return run;
    };
    auto fa = std::async(std::launch::async, desk, QStringLiteral("丙"));
    auto fb = std::async(std::launch::async, desk, QStringLiteral("丁丁"));
    const Run a = fa.get();
    const Run c = fb.get();
    ASSERT_GT(a.blockId, 0);
    ASSERT_GT(c.blockId, 0);
    for (const Run *r : {&a, &c}) {
        EXPECT_EQ(r->res.imported, 3);
        EXPECT_TRUE(r->res.lines.isEmpty()) << r->res.lines.join(QLatin1Char('\n')).toStdString();
    }
    // The holder is read as the highest FixedID on the rows and must be one of the two new block
    // ids.
    const int holder = intOf(db(), QStringLiteral("select max(FixedID) from student_info"));
    ASSERT_TRUE(holder == a.blockId || holder == c.blockId);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where FixedID<>:b"), {{QStringLiteral("b"), holder}}),
              0) << "the last import holds every row";
    // 甲 and 乙 keep 1 and 2, and number 3 goes to the holder's third name.
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(concat(`Name`, SortSequence) order by SortSequence) "
                                         "from student_info")).toString(),
              QStringLiteral("甲1,乙2,") + (holder == a.blockId ? QStringLiteral("丙") : QStringLiteral("丁丁"))
                  + QStringLiteral("3"));
}

// A block imported before entries were kept: a candidate who signed in since
// keeps his number, also when his sign-in number equals his queue number;
// a row the block itself signed in (both times alike) is released.
TEST_F(QueueFixedFlowTest, LegacyBlockTellsSignInsByTheirTimes)
{
    // A block record and a counter are written straight into the tables with no block entries, so
    // the import has to tell rows apart by their times.
    db().exec(QStringLiteral("insert into student_fixed_sort_rec set TestSub=1, TestDate=CURRENT_DATE, StartSequence=1, "
                             "EndSequence=5;"
                             "insert into student_sort set TestSub=1, TestDate=CURRENT_DATE, MaxSequence=5"));
    const int legacy = intOf(db(), QStringLiteral("select max(id) from student_fixed_sort_rec"));
    // Inserts a row of that block numbered at 08:00 today; the sign-in time is SQL text spliced
    // into the statement.
    const auto add = [&](const char *name, const char *number, int sort, int signIn, const char *signInTime) {
        db().exec(QStringLiteral("insert into student_info set `Name`=:n, IDCardNum=:c, TestSub=1, TestDate=CURRENT_DATE, "
                                 "SortSequence=:s, SortSequenceEX=:s, SortTime=CURRENT_DATE + interval 8 hour, "
                                 "SignInSequence=:g, SingnInTime=") + QString::fromLatin1(signInTime)
                      + QStringLiteral(", FixedID=:f"),
                  {{QStringLiteral("n"), QString::fromUtf8(name)}, {QStringLiteral("c"), QString::fromLatin1(number)},
                   {QStringLiteral("s"), sort}, {QStringLiteral("g"), signIn}, {QStringLiteral("f"), legacy}});
    };
    add("甲", "110101199001011237", 1, 1, "CURRENT_DATE + interval 9 hour");   // signed in later, numbers equal
    add("丁", "110101199404041234", 2, 7, "CURRENT_DATE + interval 9 hour");   // signed in later, numbers apart
    add("乙", "110101199202021234", 3, 3, "CURRENT_DATE + interval 8 hour");   // signed in by the block itself

    QueueFixedFlow flow(db());
    const FixedBlock b = block(1, 1, 5);
    const desk::FixedImportResult res = flow.importRows(
        sheetOf({{QStringLiteral("戊"), QStringLiteral("110101199505051234"), QStringLiteral("4")}}), b,
        flow.reserve(b, true).blockId);
    // 甲 and 丁 signed in after being numbered, so they keep their numbers. 乙's sign-in time equals
    // his sort time, so he is released to 0/0 with no time, and 戊 is numbered 4.
    EXPECT_EQ(res.lines, (QStringList{QStringLiteral("甲(110101199001011237)：考生已签到，保留考试序号1！"),
                                      QStringLiteral("丁(110101199404041234)：考生已签到，保留考试序号2！")}));
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(concat_ws('/', `Name`, SortSequence, SignInSequence, "
                                         "SingnInTime is not null) order by id) from student_info"))
                  .toString(),
              QStringLiteral("甲/1/1/1,丁/2/7/1,乙/0/0/0,戊/4/0/0"));
}

// Importing the same sheet again keeps every row as it is, with the charge
// station's mark and the fee flag; a corrected sheet moves a candidate in
// place, on his row, and hands the numbers it frees to others.
TEST_F(QueueFixedFlowTest, ReimportKeepsRowsInPlaceAndACorrectedSheetMovesThem)
{
    desktest::Candidate booked;
    booked.name = QStringLiteral("乙");
    booked.idCardNum = QStringLiteral("110101199202021234");
    // 乙 has a booking; 甲 and 戊 will be inserted.
    const int bookedId = desktest::addCandidate(db(), booked);
    QueueFixedFlow flow(db());
    const FixedBlock b = block(1, 1, 9);
    const vm::Sheet sheet = sheetOf({{QStringLiteral("甲"), QStringLiteral("110101199001011237"), QStringLiteral("1")},
                                     {QStringLiteral("乙"), QStringLiteral("110101199202021234"), QStringLiteral("2")},
                                     {QStringLiteral("戊"), QStringLiteral("110101199505051234"), QStringLiteral("4")}});
    ASSERT_EQ(flow.importRows(sheet, b, flow.reserve(b, false).blockId).imported, 3);
    // Both marks are set on all three rows after the first import.
    db().exec(QStringLiteral("update student_info set ChargeVerify=1, JFBJ=1"));
    const auto state = [&] {
        return db().scalar(QStringLiteral("select group_concat(concat_ws('/', id, `Name`, SortSequence, ChargeVerify, JFBJ) "
                                          "order by id) from student_info")).toString();
    };
    const QString before = state();

    const int second = flow.reserve(b, true).blockId;
    const desk::FixedImportResult same = flow.importRows(sheet, b, second);
    EXPECT_EQ(same.imported, 3);
    EXPECT_TRUE(same.lines.isEmpty());
    EXPECT_EQ(state(), before) << "same rows, same numbers, marks kept";
    // All three rows move to the new block id without changing ids or numbers.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where FixedID=:b"), {{QStringLiteral("b"), second}}),
              3);

    // 丙 takes 1 from 甲, who moves to 3 on his own row; 己 and 庚 are new, and 戊 is left off the
    // sheet.
    const desk::FixedImportResult corrected = flow.importRows(
        sheetOf({{QStringLiteral("丙"), QStringLiteral("110101199303031234"), QStringLiteral("1")},
                 {QStringLiteral("乙"), QStringLiteral("110101199202021234"), QStringLiteral("2")},
                 {QStringLiteral("甲"), QStringLiteral("110101199001011237"), QStringLiteral("3")},
                 {QStringLiteral("己"), QStringLiteral("110101199606061234"), QStringLiteral("4")},
                 {QStringLiteral("庚"), QStringLiteral("110101199707071234"), QStringLiteral("5")}}),
        b, flow.reserve(b, true).blockId);
    EXPECT_TRUE(corrected.lines.isEmpty()) << corrected.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(corrected.imported, 5);
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(concat_ws('/', `Name`, SortSequence, ChargeVerify, JFBJ) "
                                         "order by SortSequence) from student_info")).toString(),
              QStringLiteral("丙/1/0/0,乙/2/1/1,甲/3/1/1,己/4/0/0,庚/5/0/0"))
        << "甲 and 乙 keep their rows and marks; 戊, no longer on the sheet, is gone";

    // Released at last, the booked row gets back what the booking gave it.
    flow.importRows(sheetOf({}), b, flow.reserve(b, true).blockId);
    // An empty sheet releases everything the block gave: the booked row is back at 0 and is the
    // only row left.
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=:i"), {{QStringLiteral("i"), bookedId}}),
              0);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info")), 1);
}

// A line of the corrected sheet that fails (refused by the server, or its
// number kept by a candidate who went on) takes back only its own statements:
// the candidate the block inserted keeps his row and its marks, unnumbered, as
// the release left it, and is listed.
struct FailedLine {
    const char *label;
    bool refusedByServer;   // else 甲 signs in and keeps number 1
    const char *line;
};

void PrintTo(const FailedLine &c, std::ostream *os) { *os << c.label; }

class QueueFixedFailedLineTest : public QueueFixedFlowTest, public testing::WithParamInterface<FailedLine> {};

TEST_P(QueueFixedFailedLineTest, KeepsTheRowTheBlockInserted)
{
    const FailedLine &c = GetParam();
    QueueFixedFlow flow(db());
    const FixedBlock b = block(1, 1, 9);
    const QString his = QStringLiteral("110101199202021234");
    // 甲 at 1 and 乙 at 2 are imported, both on inserted rows.
    ASSERT_EQ(flow.importRows(sheetOf({{QStringLiteral("甲"), QStringLiteral("110101199001011237"), QStringLiteral("1")},
                                       {QStringLiteral("乙"), his, QStringLiteral("2")}}),
                              b, flow.reserve(b, false).blockId)
                  .imported,
              2);
    const int id = intOf(db(), QStringLiteral("select id from student_info where `Name`='乙'"));
    db().exec(QStringLiteral("update student_info set JFBJ=1 where id=:i"), {{QStringLiteral("i"), id}});
    // In the refused case, the trigger's subquery yields one row for any other InfoID and two for
    // his, which the server rejects for a single value. Otherwise 甲 signs in and keeps number 1.
    if (c.refusedByServer) {
        // The server refuses his entry in the new block, and only his.
        db().exec(QStringLiteral("create trigger refuse_his_entry before insert on student_fixed_sort_item for each row "
                                 "set new.SortSequence = (select 1 union select 2 from dual where new.InfoID=%1)")
                      .arg(id));
    } else {
        db().exec(QStringLiteral("update student_info set SignInSequence=7, SingnInTime=Now() where `Name`='甲'"));
    }

    // He asks for 2 again when the server refuses him, or otherwise for 1, which 甲 holds.
    const desk::FixedImportResult res =
        flow.importRows(sheetOf({{QStringLiteral("乙"), his, c.refusedByServer ? QStringLiteral("2") : QStringLiteral("1")}}),
                        b, flow.reserve(b, true).blockId);
    // Nothing imports, the reason line is listed, and his row is left at 0 with JFBJ still 1.
    EXPECT_EQ(res.imported, 0);
    EXPECT_TRUE(res.lines.contains(QString::fromUtf8(c.line))) << res.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select concat_ws('/', SortSequence, JFBJ) from student_info where id=:i"),
                          {{QStringLiteral("i"), id}})
                  .toString(),
              QStringLiteral("0/1"))
        << "his row stays, released";
}

INSTANTIATE_TEST_SUITE_P(Table, QueueFixedFailedLineTest, testing::Values(
    FailedLine{"RefusedByServer", true, "1：考生信息导入失败！"},
    FailedLine{"NumberKeptByOneWhoWentOn", false, "1：考生序号已被其他考生占用！"}),
    [](const auto &info) { return std::string(info.param.label); });

// A line of a corrected sheet that the sheet's own checks refuse still names
// its candidate: the row the block gave him stays, unnumbered, with its marks,
// whether the block inserted it or numbered his booking, and the line says
// why. One the sheet no longer names at all is gone.
struct RefusedLine {
    const char *label;
    const char *queue;   // his queue number, after 丙 5
    const char *line;
};

void PrintTo(const RefusedLine &c, std::ostream *os) { *os << c.label; }

class QueueFixedRefusedLineTest : public QueueFixedFlowTest,
                                  public testing::WithParamInterface<std::tuple<RefusedLine, bool>> {};

TEST_P(QueueFixedRefusedLineTest, KeepsTheRowOfTheOneItNames)
{
    // booked chooses whether the refused line names 甲, who was booked before the block, or 乙, whom
    // the block inserted.
    const auto &[c, booked] = GetParam();
    // The ID number ends in the name's position in "甲乙丙丁" plus 30, so 甲 ends in 1230.
    const auto numberOf = [](const QString &name) {
        return QStringLiteral("1101011990010112%1").arg(QStringLiteral("甲乙丙丁").indexOf(name) + 30);
    };
    desktest::Candidate his;
    his.name = QStringLiteral("甲");
    his.idCardNum = numberOf(his.name);
    his.testSub = 2;
    his.carType = QStringLiteral("C1");
    desktest::addCandidate(db(), his);
    QueueFixedFlow flow(db());
    const FixedBlock b = block(2, 1, 9, QStringLiteral("C1"));
    QList<QStringList> first;
    // Numbers 1 to 4 in order, taken from the list's size as it grows.
    for (const QString &name : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")})
        first << QStringList{name, numberOf(name), QString::number(first.size() + 1)};
    ASSERT_EQ(flow.importRows(sheetOf(first), b, flow.reserve(b, false).blockId).imported, 4);
    db().exec(QStringLiteral("update student_info set ChargeVerify=1, JFBJ=1"));

    const QString named = booked ? QStringLiteral("甲") : QStringLiteral("乙");
    const desk::FixedImportResult res = flow.importRows(
        sheetOf({{QStringLiteral("丙"), numberOf(QStringLiteral("丙")), QStringLiteral("5")},
                 {named, numberOf(named), QString::fromUtf8(c.queue)}}),
        b, flow.reserve(b, true).blockId);
    EXPECT_EQ(res.lines, QStringList{QStringLiteral("2") + QString::fromUtf8(c.line)});
    EXPECT_EQ(res.imported, 1);
    EXPECT_TRUE(res.stopped.isEmpty()) << res.stopped.toStdString();
    const auto rows = [&] {
        return db().scalar(QStringLiteral("select group_concat(concat_ws('/', `Name`, SortSequence, ChargeVerify, JFBJ) "
                                          "order by id) from student_info")).toString();
    };
    // Booked: 甲's booking is released with its marks, and 乙 and 丁 are gone. Walk-in: 乙's inserted
    // row stays released beside 甲's booking, which the sheet no longer names.
    EXPECT_EQ(rows(), booked ? QStringLiteral("甲/0/1/1,丙/5/1/1") : QStringLiteral("甲/0/1/1,乙/0/1/1,丙/5/1/1"))
        << "his row stays, released; 丁 is gone";

    // Still the block's: a sheet that names him no more takes the row he was
    // inserted for, and gives the booking back.
    flow.importRows(sheetOf({{QStringLiteral("丙"), numberOf(QStringLiteral("丙")), QStringLiteral("5")}}), b,
                    flow.reserve(b, true).blockId);
    EXPECT_EQ(rows(), QStringLiteral("甲/0/1/1,丙/5/1/1"));
}

// Each refusal runs once for the booked candidate and once for the inserted one. The refusals are:
// empty number, non-number, 10 above the block's 9, 4 after 5, and 5 repeated.
INSTANTIATE_TEST_SUITE_P(Table, QueueFixedRefusedLineTest, testing::Combine(testing::Values(
    RefusedLine{"Incomplete", "", "：考生信息不完整！"},
    RefusedLine{"NotANumber", "abc", "：考生序号未指定或超出指定序号范围！"},
    RefusedLine{"OutOfRange", "10", "：考生序号未指定或超出指定序号范围！"},
    RefusedLine{"OutOfOrder", "4", "：考生序号不正确（请按序号先后顺序对考生进行排序）！"},
    RefusedLine{"Repeated", "5", "：考生序号重复！"}),
    testing::Bool()),
    [](const auto &info) {
        // Instance names join the label with Booked or WalkIn.
        return std::string(std::get<0>(info.param).label) + (std::get<1>(info.param) ? "Booked" : "WalkIn");
    });

// Another desk is importing a block of the group: this desk's import waits
// its bound for the group's turn, writes nothing and says so, while the other
// one goes on; imported again once the other desk is done, it goes through.
TEST_F(QueueFixedFlowTest, AnotherDeskImportingTheGroupHoldsTheImportBack)
{
    QueueFixedFlow flow(db());
    const FixedBlock b = block(1, 1, 5);
    const vm::Sheet sheet = sheetOf({{QStringLiteral("甲"), QStringLiteral("110101199001011237"), QStringLiteral("1")},
                                     {QStringLiteral("乙"), QStringLiteral("110101199202021234"), QStringLiteral("2")}});
    ASSERT_EQ(flow.importRows(sheet, b, flow.reserve(b, false).blockId).imported, 2);
    const auto state = [&] {
        return db().scalar(QStringLiteral("select group_concat(concat_ws('/', id, `Name`, SortSequence, FixedID) order by id) "
                                          "from student_info")).toString();
    };

    std::promise<void> inside;
    std::promise<void> goOn;
    std::shared_future<void> resumed = goOn.get_future().share();
    // The other desk imports over its own connection. On the callback's first call it signals
    // inside, then waits until goOn is set.
    auto other = std::async(std::launch::async, [&] {
        auto conn = connect();
        QueueFixedFlow desk(*conn);
        bool first = true;
        return desk.importRows(sheet, b, desk.reserve(b, true).blockId, [&](int) {
            if (std::exchange(first, false)) {
                inside.set_value();
                resumed.wait();
            }
        });
    });
    // If the other desk never arrives, goOn is set before failing, so its thread can finish;
    // otherwise the std::async future's destructor would wait on it.
    if (inside.get_future().wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        goOn.set_value();
        FAIL() << "the other desk's import never reached its rows";
    }
    const QString during = state();
    // Started while the other desk is held inside its rows, this import is expected to stop with
    // the busy text, import nothing and list nothing.
    QueueFixedFlow waiting(db(), 1);
    const desk::FixedImportResult held = waiting.importRows(
        sheetOf({{QStringLiteral("丙"), QStringLiteral("110101199303031234"), QStringLiteral("3")}}), b,
        waiting.reserve(b, true).blockId);
    // The other desk is released only after the held import has returned, so the group stayed busy
    // for that whole import.
    goOn.set_value();
    EXPECT_EQ(held.stopped, QStringLiteral("其他电脑正在导入同一考试日期、科目和车型的固定排号，请稍后重试！"));
    EXPECT_EQ(held.imported, 0);
    EXPECT_TRUE(held.lines.isEmpty());
    EXPECT_EQ(state(), during) << "nothing written";
    const desk::FixedImportResult done = other.get();
    EXPECT_EQ(done.imported, 2);
    EXPECT_TRUE(done.stopped.isEmpty());

    // Run again once the other desk is done: 甲 and 乙 are released and their rows removed, leaving
    // only 丙 on 3.
    const desk::FixedImportResult res = waiting.importRows(
        sheetOf({{QStringLiteral("丙"), QStringLiteral("110101199303031234"), QStringLiteral("3")}}), b,
        waiting.reserve(b, true).blockId);
    EXPECT_EQ(res.imported, 1);
    EXPECT_TRUE(res.stopped.isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(concat(`Name`, SortSequence)) from student_info")).toString(),
              QStringLiteral("丙3"));
}

TEST_F(QueueFixedFlowTest, ChecksInOrder)
{
    // An existing file from the test data directory, so the later cases get past the file checks.
    const QString file = QStringLiteral(DESK_TEST_DATA "/bookings_vendor.xls");
    // Each case lets the earlier checks pass: blank path, missing file, no subject, subject 3
    // without a car type, start 0, and end below start. Subject 4 with no car type and range 2 to
    // 2 passes.
    EXPECT_EQ(QueueFixedFlow::check(QStringLiteral(" "), block(1, 1, 2)), QStringLiteral("请选择需要导入的数据文件！"));
    EXPECT_EQ(QueueFixedFlow::check(QStringLiteral("/no/such.xls"), block(1, 1, 2)), QStringLiteral("要导入的文档不存在，请重新选择！"));
    EXPECT_EQ(QueueFixedFlow::check(file, block(0, 1, 2)), QStringLiteral("请选择考试科目！"));
    EXPECT_EQ(QueueFixedFlow::check(file, block(3, 1, 2)), QStringLiteral("请选择考试车型！"));
    EXPECT_EQ(QueueFixedFlow::check(file, block(4, 0, 2)), QStringLiteral("起始序号必须大于0！"));
    EXPECT_EQ(QueueFixedFlow::check(file, block(4, 3, 2)), QStringLiteral("截止序号不能小于起始序号！"));
    EXPECT_TRUE(QueueFixedFlow::check(file, block(4, 2, 2)).isEmpty());
}

} // namespace
