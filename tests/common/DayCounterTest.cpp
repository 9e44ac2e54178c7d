/*
 * Tests the per-day counters drawn by drawSortNumber, drawSignInNumber and drawFeeNumber against a
 * test database. Numbers start at 1 each day for each group, are shared by every connection, and
 * go on from the same row. Counter rows live in student_sort, student_signin or fee_sort, with
 * their day in TestDate or FeeDate. The tests age rows by moving that date back. The race and
 * burst tests draw from many connections on threads and compare the sorted numbers with 1..N, so
 * any duplicate or gap fails.
 */
#include "DayCounter.h"
#include "TestDb.h"

#include <QSet>

#include <algorithm>
#include <barrier>
#include <mutex>
#include <numeric>
#include <ostream>
#include <thread>

using namespace vm;

namespace {
enum class Kind { Sort, SignIn, Fee };

struct CounterCase {
    const char *label;
    Kind kind;
    CounterGroup group;
    // Differs from group in one field, so a shared counter would show as a 2 instead of a 1.
    CounterGroup other;   // a group that must count apart
};

// Dispatches on the kind. The fee counter is passed only testSub, so the other group fields cannot
// separate fee counters.
int draw(DbConnection &c, Kind kind, const CounterGroup &g)
{
    switch (kind) {
    case Kind::Sort: return drawSortNumber(c, g);
    case Kind::SignIn: return drawSignInNumber(c, g);
    case Kind::Fee: return drawFeeNumber(c, g.testSub);
    }
    return -1;
}

// Table name per kind. The names are fixed literals, so pasting them into SQL text below needs no
// binding.
const char *table(Kind kind)
{
    return kind == Kind::Sort ? "student_sort" : kind == Kind::SignIn ? "student_signin" : "fee_sort";
}

class DayCounterTest : public vmtest::DbTest, public testing::WithParamInterface<CounterCase> {};
} // namespace

TEST_P(DayCounterTest, FirstDrawOfTheDayIsOneThenCountsOnPerGroup)
{
    const CounterCase &c = GetParam();
    // Two connections stand for two programs drawing from the same counter.
    auto desk = connect();
    auto kiosk = connect();
    EXPECT_EQ(draw(*desk, c.kind, c.group), 1);
    EXPECT_EQ(draw(*kiosk, c.kind, c.group), 2) << "another program draws from the same sequence";
    EXPECT_EQ(draw(*kiosk, c.kind, c.other), 1);
    EXPECT_EQ(draw(*desk, c.kind, c.group), 3);
    // One row per group, not one per draw: three draws in one group plus one in the other leave
    // two rows.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table(c.kind)))).toInt(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select max(MaxSequence) from %1").arg(QLatin1String(table(c.kind)))).toInt(), 3);
}

TEST_P(DayCounterTest, YesterdaysRowDoesNotCount)
{
    const CounterCase &c = GetParam();
    draw(db(), c.kind, c.group);
    draw(db(), c.kind, c.group);
    const QString dateCol = c.kind == Kind::Fee ? QStringLiteral("FeeDate") : QStringLiteral("TestDate");
    // Moves every row to yesterday. The next draw must start again at 1, because only today's row
    // counts.
    db().exec(QStringLiteral("update %1 set %2 = CURRENT_DATE - INTERVAL 1 DAY").arg(QLatin1String(table(c.kind)), dateCol));
    EXPECT_EQ(draw(db(), c.kind, c.group), 1);
}

// Each row pairs a group with a neighbour that must keep a counter of its own.
INSTANTIATE_TEST_SUITE_P(
    Groups, DayCounterTest,
    testing::Values(
        CounterCase{"SortTheory", Kind::Sort, {1, "", 0, 0}, {1, "", 0, 2}},              // slot counts apart
        CounterCase{"SortSafety", Kind::Sort, {4, "", 0, 1}, {1, "", 0, 1}},              // subject counts apart
        CounterCase{"SortCarType", Kind::Sort, {2, "C1", 0, 0}, {2, "C2", 0, 0}},
        CounterCase{"SortCarModel", Kind::Sort, {3, "C1", 0, 0}, {3, "C1", 1, 0}},
        CounterCase{"SignInTheory", Kind::SignIn, {1, "", 0, 0}, {4, "", 0, 0}},
        CounterCase{"SignInCarModel", Kind::SignIn, {2, "C1", 1, 0}, {2, "C1", 0, 0}},
        CounterCase{"FeeSubject", Kind::Fee, {1, "", 0, 0}, {2, "", 0, 0}},
        CounterCase{"FeeNoSubject", Kind::Fee, {0, "", 0, 0}, {3, "", 0, 0}}),
    [](const testing::TestParamInfo<CounterCase> &i) { return std::string(i.param.label); });

namespace {
class DayCounterRaceTest : public vmtest::DbTest {};
} // namespace

TEST_F(DayCounterRaceTest, ParallelDrawsGiveEveryNumberOnce)
{
    // 4 clients times 25 draws is 100 numbers, expected to be exactly 1..100.
    constexpr int kClients = 4;
    constexpr int kEach = 25;
    const CounterGroup group{2, QStringLiteral("C1"), 0, 0};
    std::mutex m;
    QList<int> numbers;
    QStringList errors;
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own named connection; none is shared across threads.
            DbConnection c(QStringLiteral("race%1").arg(t), vmtest::testDbSettings());
            for (int i = 0; i < kEach; ++i) {
                try {
                    const int n = drawSortNumber(c, group);
                    std::lock_guard lock(m);
                    numbers << n;
                } catch (const DbError &e) {
                    std::lock_guard lock(m);
                    errors << e.message();
                }
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    std::sort(numbers.begin(), numbers.end());
    QList<int> expected;
    for (int i = 1; i <= kClients * kEach; ++i)
        expected << i;
    EXPECT_EQ(numbers, expected) << "duplicate or gap";
    // All 100 draws went through one row, which ends at 100.
    EXPECT_EQ(db().scalar(QStringLiteral("select MaxSequence from student_sort")).toInt(), kClients * kEach);
}

TEST_F(DayCounterRaceTest, FailedDrawGivesNoNumberAndStoresNothing)
{
    const CounterGroup group{1, QString(), 0, 0};
    EXPECT_EQ(drawSortNumber(db(), group), 1);

    auto holder = connect();
    holder->BeginTrans();
    // The holder locks every student_sort row inside an open transaction, so the next draw has to
    // wait for the lock.
    holder->exec(QStringLiteral("select id from student_sort for update"));

    auto drawer = connect();
    drawer->open();
    // A one-second lock wait makes the blocked draw fail quickly with a DbError.
    drawer->exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    EXPECT_THROW(drawSortNumber(*drawer, group), DbError);
    // autocommit back at 1 shows the failed draw closed its own transaction.
    EXPECT_EQ(drawer->scalar(QStringLiteral("select @@autocommit")).toInt(), 1) << "the failed draw left a transaction open";
    holder->RollbackTrans();

    // The number the failed draw would have taken is still free, so the next draw gives 2.
    EXPECT_EQ(drawSortNumber(*drawer, group), 2) << "the failed draw must not have used up a number";
}

namespace {
// Many programs drawing at once the first numbers of a group that has no row of
// today yet (a new day, subject, car type or slot), with rows of earlier days
// in the table, as on any site after its first day.
struct BurstCase {
    const char *label;
    Kind kind;
    CounterGroup group;
};
void PrintTo(const BurstCase &c, std::ostream *os) { *os << c.label; }

class DayCounterBurstTest : public vmtest::DbTest, public testing::WithParamInterface<BurstCase> {
protected:
    // Today's rows become rows of an earlier day: the group is fresh again, and
    // one more earlier day lies in the table.
    void moveTodayBack(int days)
    {
        // Only rows dated today move, so the earlier days already in the table keep their dates;
        // each distinct offset gives the moved batch a day of its own.
        const Kind kind = GetParam().kind;
        const QString dateCol = kind == Kind::Fee ? QStringLiteral("FeeDate") : QStringLiteral("TestDate");
        db().exec(QStringLiteral("update %1 set %2 = CURRENT_DATE - INTERVAL %3 DAY where %2 = CURRENT_DATE")
                      .arg(QLatin1String(table(kind)), dateCol)
                      .arg(days));
    }
};
} // namespace

TEST_P(DayCounterBurstTest, EveryClientGetsANumberAndNoneIsGivenTwice)
{
    // 64 clients draw 3 numbers each per round, so each of the 16 rounds must give exactly 1..192.
    constexpr int kClients = 64;
    constexpr int kRounds = 16;
    constexpr int kEach = 3;
    const BurstCase &c = GetParam();

    // Earlier days of this group and of its neighbours in the table.
    for (int day = 1; day <= 3; ++day) {
        for (int sub = 1; sub <= 4; ++sub) {
            // Car type is set only for subjects that isCarSubject accepts, as the neighbouring
            // groups would be.
            const CounterGroup g{sub, vm::isCarSubject(sub) ? c.group.carType : QString(), c.group.carModel, 0};
            draw(db(), c.kind, g);
        }
        // Pushes this day's rows back, so the table holds three earlier days before the burst.
        moveTodayBack(day);
    }

    // The main thread is a participant too, hence kClients + 1. Two waits per round mark its start
    // and its end, and the main thread checks and ages rows between them.
    std::barrier sync(kClients + 1);
    std::mutex m;
    std::vector<int> numbers;
    QStringList errors;
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            DbConnection conn(QStringLiteral("burst%1").arg(t), vmtest::testDbSettings());
            try {
                conn.open();
            } catch (const DbError &e) {
                std::lock_guard lock(m);
                errors << e.message();
            }
            for (int round = 0; round < kRounds; ++round) {
                sync.arrive_and_wait();   // the group is fresh
                for (int i = 0; i < kEach; ++i) {
                    try {
                        const int n = draw(conn, c.kind, c.group);
                        std::lock_guard lock(m);
                        numbers.push_back(n);
                    } catch (const DbError &e) {
                        std::lock_guard lock(m);
                        errors << QStringLiteral("round %1: %2").arg(round).arg(e.message());
                    }
                }
                // No client starts the next round until the main thread has passed this barrier
                // and then the next round's first one.
                sync.arrive_and_wait();   // the round is checked
            }
        });
    }

    std::vector<int> expected(kClients * kEach);
    std::iota(expected.begin(), expected.end(), 1);
    for (int round = 0; round < kRounds; ++round) {
        sync.arrive_and_wait();
        // After the second wait every client has pushed its numbers and is blocked at the next
        // round's barrier.
        sync.arrive_and_wait();
        std::lock_guard lock(m);
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, expected) << "round " << round << ": a number given twice, or one not given";
        numbers.clear();
        // Before the clients start the next round.
        moveTodayBack(10 + round);
    }
    for (auto &th : threads)
        th.join();
    EXPECT_TRUE(errors.isEmpty()) << errors.size() << " refused draws, first: " << errors.value(0).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Counters, DayCounterBurstTest,
    testing::Values(BurstCase{"SortTheory", Kind::Sort, {1, "", 0, 0}},
                    BurstCase{"SortCarType", Kind::Sort, {2, "C1", 0, 0}},
                    BurstCase{"SignIn", Kind::SignIn, {3, "C2", 1, 0}},
                    BurstCase{"Fee", Kind::Fee, {2, "", 0, 0}}),
    [](const testing::TestParamInfo<BurstCase> &i) { return std::string(i.param.label); });
