// A program that freezes (or loses its network) between locking a counter row
// and committing holds the group from every other program only for the bound on
// an idle transaction: then the server rolls it back, the others draw on, and
// the frozen program, once it wakes, meets a lost connection and heals as after
// any other.
#include "DayCounter.h"
#include "TestDb.h"

#include <functional>
#include <ostream>

using namespace vm;

namespace {
// Short, so that the test stays quick; the other sessions keep the programs'
// own bound and lock wait (10 s), which the other draw must not need.
constexpr int kTestBoundSec = 1;

// What the frozen program sends first once it wakes.
struct WakeCase {
    const char *name;
    std::function<void(DbConnection &, Transaction &)> wake;
};

void PrintTo(const WakeCase &c, std::ostream *os) { *os << c.name; }

class IdleTransactionTest : public vmtest::DbTest, public testing::WithParamInterface<WakeCase> {};
class IdleTransactionBoundTest : public vmtest::DbTest {};

const CounterGroup kGroup{2, QStringLiteral("C1"), 0, 1};

int storedMaximum(DbConnection &c)
{
    return c.scalar(QStringLiteral("select MaxSequence from student_sort where TestDate=CURRENT_DATE and TestSub=2"))
        .toInt();
}
} // namespace

TEST_F(IdleTransactionBoundTest, EverySessionAndThePrivateServerCarryIt)
{
    QSqlQuery q = db().exec(QStringLiteral("select @@session.idle_transaction_timeout, @@global.idle_transaction_timeout"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), kIdleTransactionTimeoutSec);
    EXPECT_EQ(q.value(1).toInt(), kIdleTransactionTimeoutSec) << "the test server was started without the bound";
}

TEST_P(IdleTransactionTest, AFrozenDrawFreesItsGroupAndFailsAsALostConnection)
{
    DbSettings s = vmtest::testDbSettings();
    s.idleTransactionTimeoutSec = kTestBoundSec;
    DbConnection frozen(QStringLiteral("frozen"), s);
    auto other = connect();
    ensureSortRow(frozen, kGroup);
    {
        Transaction tx(frozen);
        ASSERT_EQ(nextSortNumberLocked(frozen, kGroup), 1);
        // Frozen here. The other draw waits on the row until the server ends
        // the idle transaction, and takes the number the frozen one never stored.
        EXPECT_EQ(drawSortNumber(*other, kGroup), 1);
        try {
            GetParam().wake(frozen, tx);
            ADD_FAILURE() << "the frozen transaction went on after the server had ended it";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.code() << " " << e.what();
        }
        EXPECT_FALSE(frozen.isOpen()) << "the dead handle was kept";
        EXPECT_THROW(tx.commit(), DbError) << "a commit of the ended transaction passed for done";
    }
    EXPECT_EQ(storedMaximum(db()), 1);
    EXPECT_EQ(drawSortNumber(frozen, kGroup), 2) << "the next draw after the failure";
    EXPECT_EQ(storedMaximum(db()), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Wakes, IdleTransactionTest,
    testing::Values(WakeCase{"Commits", [](DbConnection &, Transaction &tx) { tx.commit(); }},
                    WakeCase{"StoresItsNumber",
                             [](DbConnection &c, Transaction &) {
                                 c.exec(QStringLiteral("update student_sort set MaxSequence=:aMaxSequence "
                                                       "where TestDate=CURRENT_DATE and TestSub=2"),
                                        {{QStringLiteral("aMaxSequence"), 1}});
                             }}),
    [](const testing::TestParamInfo<WakeCase> &info) { return std::string(info.param.name); });
