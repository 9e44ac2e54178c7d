#include "SessionLock.h"
#include "TestDb.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

class SessionLockTest : public vmtest::DbTest {
protected:
    // The lock on `key` at `conn`, without waiting: its error code, 0 when taken.
    static int tryLock(vm::DbConnection &conn, const QString &key)
    {
        try {
            vm::SessionLock lock(conn, key, 0);
        } catch (const vm::DbError &e) {
            return e.code();
        }
        return 0;
    }
};

// Another session gets the lock of a key only once the holder lets it go, by
// its release, its scope or the end of its session; other keys stay free.
TEST_F(SessionLockTest, HeldUntilReleasedOrTheSessionEnds)
{
    auto first = connect(QStringLiteral("first"));
    auto second = connect(QStringLiteral("second"));
    const QString key = QStringLiteral("张三\n2026-03-02");
    std::optional<vm::SessionLock> held(std::in_place, *first, key, 0);
    EXPECT_EQ(tryLock(*second, key), 1205) << "the wait runs out";
    EXPECT_EQ(tryLock(*second, QStringLiteral("李四\n2026-03-02")), 0);

    held->release();
    EXPECT_EQ(tryLock(*second, key), 0);
    EXPECT_EQ(tryLock(*first, key), 0) << "the scope released it";

    held.emplace(*first, key, 0);
    first->close();
    // The server ends the session a moment after the client quits.
    EXPECT_NO_THROW(vm::SessionLock(*second, key, 10));
    held.reset();
}

// A holder that falls silent (frozen, or cut from the network) keeps the lock
// only for the bound on an idle session, as a transaction would: then the
// server ends its session, another session takes the lock, and the silent one
// meets a lost connection and opens a fresh one. A lock let go leaves the
// session's own idle time as it was, so an idle desk is never cut.
TEST_F(SessionLockTest, ASilentHolderLosesItAfterTheIdleBound)
{
    vm::DbSettings s = vmtest::testDbSettings();
    s.idleTransactionTimeoutSec = 1;   // short, so that the test stays quick
    vm::DbConnection silent(QStringLiteral("silent"), s);
    auto other = connect(QStringLiteral("other"));
    const QString key = QStringLiteral("张三\n2026-03-02");
    const QVariant ownIdle = silent.scalar(QStringLiteral("select @@session.wait_timeout"));
    {
        vm::SessionLock held(silent, key, 0);
        EXPECT_NO_THROW(vm::SessionLock(*other, key, 10)) << "the silent session kept the lock past the bound";
        try {
            silent.exec(QStringLiteral("select 1"));
            ADD_FAILURE() << "the silent session went on after the server had ended it";
        } catch (const vm::DbError &e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.code() << " " << e.what();
        }
    }
    EXPECT_EQ(silent.scalar(QStringLiteral("select 1")).toInt(), 1) << "the next statement opens afresh";
    {
        vm::SessionLock again(silent, key, 0);
    }
    EXPECT_EQ(silent.scalar(QStringLiteral("select @@session.wait_timeout")), ownIdle);
}

} // namespace
