/*
 * Checks the board's table flow against seeded candidates. It covers which rows the full list
 * selects and in what order, how an announced call narrows the list, how pages of ten rows advance
 * and when the list is queried again, and what empty and failed queries leave behind. Each flow
 * test builds a CallState and a BoardTableFlow over cfg and calls TimerPaintTimer once per tick,
 * reading the TableTick it returns. Table-driven cases then pin the cell formats for ID numbers,
 * names and sequences, and the row geometry computed from the config.
 */
#include "BoardFixture.h"
#include "BoardTable.h"
#include "CallTableDrawer.h"

#include "ScreenText.h"

#include <QSqlQuery>

#include <thread>

using namespace display;

namespace {

class BoardTableTest : public displaytest::BoardTest {
protected:
    // The pointer-to-member reads the same QString member from every row, so any text column can
    // be compared as one list.
    QStringList column(const QList<CandidateRow> &rows, QString CandidateRow::*field)
    {
        QStringList out;
        for (const CandidateRow &r : rows)
            out << r.*field;
        return out;
    }
    QStringList sequences(const TableTick &t) { return column(t.page, &CandidateRow::SortSequence); }
};

TEST_F(BoardTableTest, FullListSelectsWaitingCandidatesOfTheBoardInOrder)
{
    addCandidate(3, QStringLiteral("C1"), 0, 4, 1);
    addCandidate(2, QStringLiteral("C2"), 0, 2, 1);
    addCandidate(2, QStringLiteral("C1"), 1, 3, 1);
    addCandidate(2, QStringLiteral("C1"), 0, 9, 0);
    // The expected order 9, 1, 3, 2, 4 fits sorting by subject, then KSCC, then car type, then car
    // model. The subject-2 row with KSCC 0 (sequence 9) comes first and the subject-3 row comes
    // last.
    addCandidate(2, QStringLiteral("C1"), 0, 1, 1);
    // Not shown: another subject, no queue number, not signed in, admitted, another day.
    addCandidate(1, QString(), 0, 5);
    addCandidate(2, QStringLiteral("C1"), 0, 0);
    addCandidate(2, QStringLiteral("C1"), 0, 6, 0, QStringLiteral("李四"), QStringLiteral("1"), 0);
    addCandidate(2, QStringLiteral("C1"), 0, 7, 0, QStringLiteral("李四"), QStringLiteral("1"), 1, 1);
    addCandidate(2, QStringLiteral("C1"), 0, 8, 0, QStringLiteral("李四"), QStringLiteral("1"), 1, 0, -1);

    CallState state;
    BoardTableFlow flow(cfg, state);
    const TableTick t = flow.TimerPaintTimer();
    ASSERT_EQ(t.draw, TableTick::Draw::Page);
    EXPECT_EQ(sequences(t), (QStringList{"9", "1", "3", "2", "4"}));
    // A car model 1 row is shown as "C1(新)" in the car type column.
    EXPECT_EQ(column(t.page, &CandidateRow::CarType), (QStringList{"C1", "C1", "C1(新)", "C2", "C1"}));
    EXPECT_EQ(column(t.page, &CandidateRow::TestSubEX),
              (QStringList{QStringLiteral("科目二"), QStringLiteral("科目二"), QStringLiteral("科目二"),
                           QStringLiteral("科目二"), QStringLiteral("科目三")}));
    EXPECT_EQ(t.interval, 5000);
    EXPECT_FALSE(t.image.isNull());
}

struct NarrowCase {
    const char *name;
    const char *subject;
    const char *carType;
    QStringList expected;
};
class NarrowTest : public BoardTableTest, public testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowTest, CalledGroupOnly)
{
    cfg.TestA = cfg.TestC = QStringLiteral("1");
    addCandidate(2, QStringLiteral("C1"), 1, 3, 2);
    addCandidate(2, QStringLiteral("C1"), 0, 5, 1);
    addCandidate(2, QStringLiteral("C2"), 0, 1, 1);
    addCandidate(3, QStringLiteral("C1"), 0, 7, 1);
    addCandidate(4, QString(), 0, 9, 2);
    addCandidate(4, QString(), 0, 8, 1);
    CallState state;
    // announce sets the group the flow narrows to. The tick consumes the new-call flag, which is
    // why it reads false afterwards.
    state.announce(QString::fromUtf8(GetParam().subject), QString::fromUtf8(GetParam().carType));
    BoardTableFlow flow(cfg, state);
    const TableTick t = flow.TimerPaintTimer();
    EXPECT_EQ(sequences(t), GetParam().expected);
    EXPECT_FALSE(state.NewCallFlag());
}

// With subject 2 and C1, model 0 (sequence 5) comes before model 1 (sequence 3). Subject-4 rows
// match although the announced car type is C1, ordered by KSCC 1 then 2. Subject "0" shows no
// rows. The quoted car type also matches nothing, because it is compared as a value.
INSTANTIATE_TEST_SUITE_P(
    Table, NarrowTest,
    testing::Values(NarrowCase{"Sub2C1BothModels", "2", "C1", {"5", "3"}},
                    NarrowCase{"Sub4WithoutCarType", "4", "C1", {"8", "9"}},
                    NarrowCase{"IdleSubjectZero", "0", "", {}},
                    NarrowCase{"QuoteInCarTypeIsData", "2", "C1' or '1'='1", {}}),
    [](const testing::TestParamInfo<NarrowCase> &i) { return std::string(i.param.name); });

TEST_F(BoardTableTest, PagesOverTwentyThreeRowsThenQueriesAgain)
{
    // 23 rows give three pages: sequences 1 to 10, 11 to 20 and 21 to 23.
    for (int i = 1; i <= 23; ++i)
        addCandidate(2, QStringLiteral("C1"), 0, i);
    CallState state;
    BoardTableFlow flow(cfg, state);
    QStringList expectedPage;
    for (int i = 1; i <= 10; ++i)
        expectedPage << QString::number(i);
    EXPECT_EQ(sequences(flow.TimerPaintTimer()), expectedPage);
    // The flag stays false while pages remain and is set once the last page has been handed out.
    EXPECT_FALSE(flow.requeryFlag());
    const TableTick second = flow.TimerPaintTimer();
    EXPECT_EQ(second.page.first().SortSequence, QStringLiteral("11"));
    // The first cell is the row's place on the page, 1, not its sequence 11.
    EXPECT_EQ(pageCells(second.page.first(), 1, 0, true).first(), QStringLiteral("1")) << "place on the page";
    addCandidate(2, QStringLiteral("C1"), 0, 24);   // only seen after the last page
    EXPECT_EQ(sequences(flow.TimerPaintTimer()), (QStringList{"21", "22", "23"}));
    EXPECT_TRUE(flow.requeryFlag());
    const TableTick again = flow.TimerPaintTimer();
    EXPECT_EQ(again.page.first().SortSequence, QStringLiteral("1"));
    // The requery after the last page picks up the row added mid-paging, making 24.
    EXPECT_EQ(flow.rowCount(), 24);
}

TEST_F(BoardTableTest, NewCallDuringPagingShowsFirstPageOfTheGroup)
{
    for (int i = 1; i <= 15; ++i)
        addCandidate(i % 2 ? 2 : 3, QStringLiteral("C1"), 0, i);
    CallState state;
    BoardTableFlow flow(cfg, state);
    flow.TimerPaintTimer();
    ASSERT_FALSE(flow.requeryFlag());
    state.setCallIdle(false);
    state.announce(QStringLiteral("3"), QStringLiteral("C1"));
    // The call jumps straight to the first page of subject 3, the even sequences 2 to 14, instead
    // of the page that was due next.
    EXPECT_EQ(sequences(flow.TimerPaintTimer()), (QStringList{"2", "4", "6", "8", "10", "12", "14"}));
}

// The tick reads the flag before it queries; a call raised while the query runs
// must survive into the next tick.
TEST_F(BoardTableTest, CallRaisedWhileQueryingIsKeptForTheNextTick)
{
    addCandidate(2, QStringLiteral("C1"), 0, 1);
    addCandidate(3, QStringLiteral("C1"), 0, 2);
    CallState state;
    state.announce(QStringLiteral("2"), QStringLiteral("C1"));
    BoardTableFlow flow(cfg, state);
    // The write lock blocks the board's read of student_info until the announce below has
    // happened.
    db().exec(QStringLiteral("lock tables student_info write"));
    TableTick during;
    std::thread board([&] { during = flow.TimerPaintTimer(); });
    // Checks the process list up to 1000 times, 10 ms apart, until the board's query is waiting on
    // the lock, so the second announce lands while the query is running.
    for (int i = 0; i < 1000; ++i) {
        const int waiting = db().scalar(QStringLiteral("select count(*) from information_schema.processlist"
                                                       " where db=:d and state like 'Waiting for table%'"),
                                        {{"d", databaseName()}}).toInt();
        if (waiting > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state.announce(QStringLiteral("3"), QStringLiteral("C1"));
    db().exec(QStringLiteral("unlock tables"));
    board.join();
    // The blocked tick returns the subject-2 group it read the flag for, and the flag raised
    // during the query is still set for the next tick.
    EXPECT_EQ(sequences(during), QStringList{"1"});
    EXPECT_TRUE(state.NewCallFlag());
    EXPECT_EQ(sequences(flow.TimerPaintTimer()), QStringList{"2"});
}

TEST_F(BoardTableTest, NoRowsDrawsTheEmptyTableAndLogs)
{
    CallState state;
    BoardTableFlow flow(cfg, state);
    const TableTick t = flow.TimerPaintTimer();
    EXPECT_EQ(t.draw, TableTick::Draw::EmptyTable);
    EXPECT_FALSE(t.image.isNull());
    EXPECT_TRUE(logText().contains(QStringLiteral("VMDisplay - TimerPaintTimer - 未查到待呼叫的考生信息，开始绘制空白框")));
}

TEST_F(BoardTableTest, FailedQueryIsOnlyLogged)
{
    cfg.Port = 1;   // nothing listens there
    CallState state;
    BoardTableFlow flow(cfg, state);
    const TableTick t = flow.TimerPaintTimer();
    // A failed query returns no image and sets the requery flag, so the next tick queries again.
    EXPECT_TRUE(t.image.isNull());
    EXPECT_TRUE(flow.requeryFlag());
    EXPECT_TRUE(logText().contains(QStringLiteral("查询大屏显示内容异常：")));
}

struct CellCase {
    const char *name;
    const char *in;
    const char *out;
    QString (*format)(const QString &);
};
class CellFormatTest : public testing::TestWithParam<CellCase> {};

// The name column holds 8 GBK bytes.
QString nameCell(const QString &value) { return vm::cutGbkBytes(value, 8); }

TEST_P(CellFormatTest, Shown)
{
    EXPECT_EQ(GetParam().format(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}

// ID numbers are trimmed; 18 and 11 digits keep the first six and last four around "***", and 10
// digits stay whole. For names, each of these Chinese characters takes two GBK bytes, so four fit
// in 8. "a" takes one, so a fourth character would make 9 and is dropped. Sequences are cut to 12
// characters.
INSTANTIATE_TEST_SUITE_P(
    Table, CellFormatTest,
    testing::Values(CellCase{"Id18", "110101199001011234", "110101***1234", vm::boardIdCardText},
                    CellCase{"Id11", "12345678901", "123456***8901", vm::boardIdCardText},
                    CellCase{"Id10Whole", "1234567890", "1234567890", vm::boardIdCardText},
                    CellCase{"IdTrimmed", " 1234567890 ", "1234567890", vm::boardIdCardText},
                    CellCase{"Name3Whole", "欧阳娜", "欧阳娜", nameCell},
                    CellCase{"Name5Cut", "欧阳娜娜子", "欧阳娜娜", nameCell},
                    CellCase{"NameNeverHalfChar", "a欧阳娜娜", "a欧阳娜", nameCell},
                    CellCase{"Sequence12", "12345678901234", "123456789012", cellSortSequence}),
    [](const testing::TestParamInfo<CellCase> &i) { return std::string(i.param.name); });

struct GeometryCase {
    const char *name;
    int H, L, S, ShowTop;
    TableGeometry expected;
};
class GeometryTest : public testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTest, Rows)
{
    DisplayConfig c;
    c.H = GetParam().H;
    c.L = GetParam().L;
    c.S = GetParam().S;
    c.ShowTop = GetParam().ShowTop;
    const TableGeometry g = tableGeometry(c);
    const TableGeometry &e = GetParam().expected;
    EXPECT_EQ(g.rows, e.rows);
    EXPECT_EQ(g.h, e.h);
    EXPECT_EQ(g.f, e.f);
    EXPECT_EQ(g.bitmapHeight, e.bitmapHeight);
    EXPECT_EQ(g.drawY, e.drawY);
    EXPECT_EQ(g.labelGoOnTop, e.labelGoOnTop);
}

// Only H, L, S and ShowTop vary. At H 768, turning ShowTop on gives 14 rows of height 54 instead
// of 13 of height 59. The expected numbers are given as they are, not derived here.
INSTANTIATE_TEST_SUITE_P(Table, GeometryTest,
                         testing::Values(GeometryCase{"WithTopLine", 768, 10, 0, 1, {14, 54, 27, 595, 60, 716}},
                                         GeometryCase{"WithoutTopLine", 768, 10, 0, 0, {13, 59, 29, 650, 59, 723}},
                                         GeometryCase{"FontGiven", 1080, 10, 30, 1, {14, 77, 30, 848, 77, 1021}}),
                         [](const testing::TestParamInfo<GeometryCase> &i) { return std::string(i.param.name); });

} // namespace
