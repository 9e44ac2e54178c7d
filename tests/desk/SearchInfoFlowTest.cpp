/*
 * Checks the desk's candidate search against a database seeded with three candidates in different
 * states: one booked, queued, signed in and verified with a masked ID number, one only queued, and
 * one with nothing yet. Each test builds SearchInfoFlow on the fixture's database and reads rows
 * and counters from search. The filter checks go through names, which pins the date to today. The
 * last test checks the delete prompt's text and that remove drops the row whatever its state.
 */
#include "DeskTestSupport.h"
#include "SearchInfoFlow.h"
#include "TestDb.h"

#include <gtest/gtest.h>

namespace {
using desk::SearchFilter;
using desk::SearchInfoFlow;

class SearchInfoFlowTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        desktest::Candidate a;   // booked with the masked number, queued and signed in
        a.name = QStringLiteral("张三");
        a.idCardNum = QStringLiteral("110101******011234");
        a.testSub = 2;
        a.carType = QStringLiteral("C1");
        a.carModel = 1;
        a.sortSequence = 2;
        a.signInSequence = 2;
        a.hasVerify = 1;
        // addCandidate returns the new row's id, kept in m_a. FromCG is then set by SQL on that
        // row alone, and it is the one row the tests expect to show as booked (IsYueKao 是).
        m_a = desktest::addCandidate(db(), a);
        db().exec(QStringLiteral("update student_info set FromCG=1 where id=:id"), {{QStringLiteral("id"), m_a}});
        desktest::Candidate b;   // queued only
        b.name = QStringLiteral("李四");
        b.idCardNum = QStringLiteral("110101199202021234");
        b.sortSequence = 1;
        desktest::addCandidate(db(), b);
        desktest::Candidate c;   // nothing yet
        c.name = QStringLiteral("王_五");
        c.idCardNum = QStringLiteral("220101199303031234");
        c.testSub = 3;
        c.carType = QStringLiteral("C2");
        desktest::addCandidate(db(), c);
    }

    QStringList names(SearchFilter f)
    {
        // Overrides any date the caller set, so every filter here is checked against today's rows
        // only.
        f.date = QDate::currentDate();
        QStringList out;
        for (const desk::SearchRow &r : SearchInfoFlow(db()).search(f).rows)
            out << r.Name;
        return out;
    }
    int m_a = 0;
};

TEST_F(SearchInfoFlowTest, FiltersAndCounts)
{
    SearchInfoFlow flow(db());
    SearchFilter f;
    f.date = QDate::currentDate();
    const desk::SearchResult all = flow.search(f);
    EXPECT_EQ(all.total, 3);
    EXPECT_EQ(all.sorted, 2);
    EXPECT_EQ(all.signedIn, 1);
    EXPECT_EQ(all.examined, 1);
    // c has no queue number and comes first, then b (1), then a (2), so rows[2] below is a.
    EXPECT_EQ(all.rows[0].Name, QStringLiteral("王_五")) << "ordered by queue number";
    EXPECT_EQ(all.rows[2].CarTypeEX, QStringLiteral("C1(新)"));
    EXPECT_EQ(all.rows[2].IsYueKao, QStringLiteral("是"));
    EXPECT_EQ(all.rows[2].TestDate, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));

    SearchFilter signedIn;
    signedIn.signIn = 1;
    EXPECT_EQ(names(signedIn), QStringList{QStringLiteral("张三")});
    SearchFilter unsorted;
    unsorted.sort = 2;
    EXPECT_EQ(names(unsorted), QStringList{QStringLiteral("王_五")});
    SearchFilter notBooked;
    notBooked.yueKao = 2;
    // Only a is booked, so the other two come back; their order is not checked.
    EXPECT_EQ(names(notBooked).size(), 2);
    SearchFilter newModel;
    newModel.carModel = 1;
    EXPECT_EQ(names(newModel), QStringList{QStringLiteral("张三")});
    SearchFilter car;
    car.testSub = 3;
    car.carType = QStringLiteral("C2");
    EXPECT_EQ(names(car), QStringList{QStringLiteral("王_五")});

    // No candidate is dated tomorrow, so all four counters must be zero, not just the row list.
    f.date = QDate::currentDate().addDays(1);
    const desk::SearchResult none = flow.search(f);
    EXPECT_EQ(none.total + none.sorted + none.signedIn + none.examined, 0);
    EXPECT_EQ(flow.carTypes(), (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
}

TEST_F(SearchInfoFlowTest, ConditionFindsTheMaskedFormOnlyForLongNumbers)
{
    SearchFilter f;
    // The full 18-character number is stored nowhere, yet it finds 张三, whose stored number is the
    // masked form. The 12-character fragment below finds 李四 alone.
    f.condition = QStringLiteral("110101199001011234");
    EXPECT_EQ(names(f), QStringList{QStringLiteral("张三")}) << "18 characters also match the masked form";
    f.condition = QStringLiteral("110101199202");
    EXPECT_EQ(names(f), QStringList{QStringLiteral("李四")});
    f.condition = QStringLiteral("李");
    EXPECT_EQ(names(f), QStringList{QStringLiteral("李四")});
    // Quotes and a bracket in the condition match nothing and raise no error.
    f.condition = QStringLiteral("'\")");
    EXPECT_TRUE(names(f).isEmpty()) << "quotes are plain text";
}

TEST_F(SearchInfoFlowTest, DeleteRemovesTheRowWhateverItsState)
{
    SearchInfoFlow flow(db());
    SearchFilter f;
    f.date = QDate::currentDate();
    // The last row in queue order is 张三, who is both signed in and verified, so remove is shown to
    // work on a row past those steps.
    const desk::SearchRow row = flow.search(f).rows.last();
    EXPECT_EQ(SearchInfoFlow::deleteQuestion(row),
              QStringLiteral("确认删除张三(110101******011234) ") + row.TestDate + QStringLiteral(" 的排号信息？"));
    flow.remove(row.id);
    EXPECT_EQ(flow.search(f).total, 2);
}

} // namespace
