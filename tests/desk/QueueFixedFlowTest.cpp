#include "DayCounter.h"
#include "DeskTestSupport.h"
#include "QueueFixedFlow.h"
#include "TestDb.h"

#include <gtest/gtest.h>

namespace {
using desk::FixedBlock;
using desk::QueueFixedFlow;
using desktest::intOf;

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
    const desk::Reservation r = flow.reserve(block(1, 1, 20), false);
    ASSERT_GT(r.blockId, 0) << r.message.toStdString();
    EXPECT_EQ(counter(1), 20);
    vm::CounterGroup g;
    g.testSub = 1;
    EXPECT_EQ(vm::drawSortNumber(db(), g), 21) << "the kiosks go on after the block";

    db().exec(QStringLiteral("insert into student_sort set TestSub=2, TestDate=CURRENT_DATE, CarType='C1', MaxSequence=5"));
    ASSERT_GT(flow.reserve(block(2, 10, 20, QStringLiteral("C1")), false).blockId, 0);
    EXPECT_EQ(counter(2, QStringLiteral("C1")), 20) << "6 to 9 go to nobody";

    EXPECT_EQ(flow.reserve(block(2, 15, 30, QStringLiteral("C1")), false).message,
              QStringLiteral("当前已排最大考试序号(20)包含起始序号，请重新选择序号范围！"));
    EXPECT_EQ(flow.earlierImports(block(2, 10, 20, QStringLiteral("C1"))).size(), 1);
    EXPECT_GT(flow.reserve(block(2, 10, 20, QStringLiteral("C1")), true).blockId, 0) << "the same block again";
    EXPECT_EQ(counter(2, QStringLiteral("C1")), 20);
    EXPECT_EQ(flow.earlierImports(block(2, 10, 20, QStringLiteral("C1"))).size(), 2);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_fixed_sort_rec")), 3);
}

TEST_F(QueueFixedFlowTest, RowsNumberedInOrderAndReimportReplaces)
{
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
    const desk::FixedImportResult res = flow.importRows(sheet, b, r.blockId, {});
    EXPECT_EQ(res.lines, (QStringList{QStringLiteral("2：考生序号未指定或超出指定序号范围！"),
                                      QStringLiteral("3：考生信息不完整！"),
                                      QStringLiteral("5：考生序号不正确（请按序号先后顺序对考生进行排序）！"),
                                      QStringLiteral("6：考生序号重复！"),
                                      QStringLiteral("7：考生已排号！"),
                                      QStringLiteral("8：考生序号未指定或超出指定序号范围！")}));
    EXPECT_EQ(res.imported, 2);
    EXPECT_EQ(res.countLine(), QStringLiteral("导入结束，共计导入信息 2 条"));
    QSqlQuery q = db().exec(QStringLiteral("select SortSequence, SortSequenceEX, SignInSequence, FixedID from student_info "
                                           "where id=:i"),
                            {{QStringLiteral("i"), bookedId}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 10);
    EXPECT_EQ(q.value(1).toInt(), 10);
    EXPECT_EQ(q.value(2).toInt(), 10) << "QueueType 1 signs in with the same number";
    EXPECT_EQ(q.value(3).toInt(), r.blockId);
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where `Name`='赵六' and CarType='C1'")), 12);
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where `Name`='李四'")), 3) << "keeps his number";

    // Importing the block again deletes what the earlier import numbered or created.
    const QList<int> earlier = flow.earlierImports(b);
    const desk::Reservation again = flow.reserve(b, true);
    const desk::FixedImportResult second =
        flow.importRows(sheetOf({{QStringLiteral("吴十"), QStringLiteral("110101199808081234"), QStringLiteral("15")}}), b,
                        again.blockId, earlier);
    EXPECT_EQ(second.imported, 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where FixedID>0")), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where id=:i"), {{QStringLiteral("i"), bookedId}}), 0);
}

TEST_F(QueueFixedFlowTest, ChecksInOrder)
{
    const QString file = QStringLiteral(DESK_TEST_DATA "/bookings_vendor.xls");
    EXPECT_EQ(QueueFixedFlow::check(QStringLiteral(" "), block(1, 1, 2)), QStringLiteral("请选择需要导入的数据文件！"));
    EXPECT_EQ(QueueFixedFlow::check(QStringLiteral("/no/such.xls"), block(1, 1, 2)), QStringLiteral("要导入的文档不存在，请重新选择！"));
    EXPECT_EQ(QueueFixedFlow::check(file, block(0, 1, 2)), QStringLiteral("请选择考试科目！"));
    EXPECT_EQ(QueueFixedFlow::check(file, block(3, 1, 2)), QStringLiteral("请选择考试车型！"));
    EXPECT_EQ(QueueFixedFlow::check(file, block(4, 0, 2)), QStringLiteral("起始序号必须大于0！"));
    EXPECT_EQ(QueueFixedFlow::check(file, block(4, 3, 2)), QStringLiteral("截止序号不能小于起始序号！"));
    EXPECT_TRUE(QueueFixedFlow::check(file, block(4, 2, 2)).isEmpty());
}

} // namespace
