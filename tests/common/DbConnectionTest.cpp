#include "DbConnection.h"
#include "TestDb.h"
#include "UnitDM.h"
#include "TestSite.h"

#include <QSqlRecord>

#include <chrono>
#include <thread>

using namespace vm;

namespace {
class DbConnectionTest : public vmtest::DbTest {
protected:
    int countRows(DbConnection &c) { return c.scalar(QStringLiteral("select count(*) from ground_info")).toInt(); }
    int autocommit(DbConnection &c) { return c.scalar(QStringLiteral("select @@autocommit")).toInt(); }
    void insertRow(DbConnection &c) { c.exec(QStringLiteral("insert into ground_info set GroundName=:aName"), {{"aName", QStringLiteral("考场")}}); }
};
} // namespace

TEST_F(DbConnectionTest, CommittedRowBecomesVisibleToOtherConnections)
{
    auto a = connect();
    auto b = connect();
    const int before = countRows(*b);
    a->BeginTrans();
    insertRow(*a);
    EXPECT_EQ(autocommit(*a), 0);
    EXPECT_EQ(countRows(*b), before) << "uncommitted row leaked";
    a->CommitTrans();
    EXPECT_EQ(autocommit(*a), 1);
    EXPECT_EQ(countRows(*b), before + 1);
}

TEST_F(DbConnectionTest, RolledBackRowIsGone)
{
    auto a = connect();
    const int before = countRows(db());
    a->BeginTrans();
    insertRow(*a);
    a->RollbackTrans();
    EXPECT_EQ(autocommit(*a), 1);
    EXPECT_EQ(countRows(db()), before);
    insertRow(*a);   // autocommit again: visible at once
    EXPECT_EQ(countRows(db()), before + 1);
}

TEST_F(DbConnectionTest, TransactionScopeRollsBackUnlessCommitted)
{
    auto a = connect();
    const int before = countRows(db());
    {
        Transaction tx(*a);
        insertRow(*a);
    }
    EXPECT_EQ(countRows(db()), before);
    {
        Transaction tx(*a);
        insertRow(*a);
        tx.commit();
    }
    EXPECT_EQ(countRows(db()), before + 1);
}

TEST_F(DbConnectionTest, EndingATransactionOnAClosedConnectionDoesNothing)
{
    auto a = connect();
    EXPECT_FALSE(a->isOpen());
    EXPECT_NO_THROW(a->CommitTrans());
    EXPECT_NO_THROW(a->RollbackTrans());
    EXPECT_FALSE(a->isOpen());
}

TEST_F(DbConnectionTest, BeginOpensAClosedConnectionSoNoTransactionIsSkipped)
{
    auto a = connect();
    a->BeginTrans();
    EXPECT_TRUE(a->isOpen());
    EXPECT_EQ(autocommit(*a), 0);
    a->RollbackTrans();
}

TEST_F(DbConnectionTest, SessionIsStrictAndBindsRealTypes)
{
    auto a = connect();
    a->open();
    EXPECT_EQ(a->scalar(QStringLiteral("select @@group_concat_max_len")).toInt(), 1048576);
    EXPECT_EQ(a->scalar(QStringLiteral("select @@innodb_lock_wait_timeout")).toInt(), 10);
    // An empty text is not a number: strict mode refuses it instead of storing 0.
    EXPECT_THROW(a->exec(QStringLiteral("insert into fee_sort set FeeDate=CURRENT_DATE, Subject=:s, MaxSequence=1"),
                         {{"s", QString()}}),
                 DbError);
    // A null text is an empty text, not NULL.
    a->exec(QStringLiteral("insert into ground_info set GroundName=:n"), {{"n", QString()}});
    EXPECT_EQ(a->scalar(QStringLiteral("select count(*) from ground_info where GroundName=''")).toInt(), 1);
    // Double-quoted literals stay strings.
    EXPECT_EQ(a->scalar(QStringLiteral("select \"a:b\"")).toString(), QStringLiteral("a:b"));
}

TEST_F(DbConnectionTest, TextsAreBoundNeverPasted)
{
    const QString nasty = QStringLiteral("O'Brien \\\" ; drop table user; -- 张三");
    db().exec(QStringLiteral("insert into ground_info set GroundName=:aName"), {{":aName", nasty}});
    EXPECT_EQ(db().scalar(QStringLiteral("select GroundName from ground_info where GroundName=:n"), {{"n", nasty}}).toString(),
              nasty);
    EXPECT_TRUE(db().exec(QStringLiteral("select 1 from user")).next());
}

TEST_F(DbConnectionTest, SeveralStatementsRunInOrderOnOneConnection)
{
    QSqlQuery q = db().exec(QStringLiteral("SET @x = 'a;b';\nSET @y = concat(@x, \";c\"); select @y"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("a;b;c"));
}

TEST_F(DbConnectionTest, ErrorCarriesTheServersMessage)
{
    try {
        db().exec(QStringLiteral("select nocolumn from user"));
        FAIL() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nocolumn"))) << e.what();
    }
}

TEST_F(DbConnectionTest, MissingParameterIsAnError)
{
    EXPECT_THROW(db().exec(QStringLiteral("select * from user where id=:aID")), DbError);
}

TEST(DbConnectionDown, UnreachableServerFailsWithinTheTimeOut)
{
    DbSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = 1;   // nothing listens there
    DbConnection c(QStringLiteral("down"), s);
    EXPECT_THROW(c.open(), DbError);
    EXPECT_THROW(c.exec(QStringLiteral("select 1")), DbError);
    EXPECT_FALSE(c.isOpen());
}

TEST_F(DbConnectionTest, DataModuleConnectsWithTheSharedFile)
{
    vmtest::TestSite site;
    TDM dm(site.binDir());
    EXPECT_EQ(dm.settings().server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dm.settings().port, vmtest::testDbPort());
    EXPECT_FALSE(dm.isOpen()) << "creating the data module must not connect";
    EXPECT_EQ(dm.scalar(QStringLiteral("select database()")).toString(), databaseName());
}

namespace {
// How the server drops a connection: killed from another session, or left idle
// past its wait_timeout.
enum class Drop { Killed, IdleTimeout };

struct DropCase {
    const char *name;
    Drop drop;
    bool withParameters;   // prepared on the server, or sent as plain text
};

class DroppedConnectionTest : public DbConnectionTest, public testing::WithParamInterface<DropCase> {
protected:
    static qint64 sessionId(DbConnection &c) { return c.scalar(QStringLiteral("select connection_id()")).toLongLong(); }

    void dropServerSide(DbConnection &victim)
    {
        if (GetParam().drop == Drop::Killed) {
            db().exec(QStringLiteral("KILL %1").arg(sessionId(victim)));
        } else {
            victim.exec(QStringLiteral("SET SESSION wait_timeout = 1"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        }
    }

    int rowsNamed(DbConnection &c, const QString &name)
    {
        if (GetParam().withParameters)
            return c.scalar(QStringLiteral("select count(*) from ground_info where GroundName=:aName"), {{"aName", name}})
                .toInt();
        return c.scalar(QStringLiteral("select count(*) from ground_info where GroundName='%1'").arg(name)).toInt();
    }
};
} // namespace

TEST_P(DroppedConnectionTest, FailsOnceWithTheServersCodeThenTheNextStatementReconnects)
{
    auto a = connect();
    const qint64 before = sessionId(*a);
    dropServerSide(*a);
    try {
        rowsNamed(*a, QStringLiteral("考场"));
        FAIL() << "a statement on a dropped connection succeeded";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.code() << " " << e.what();
    }
    EXPECT_FALSE(a->isOpen()) << "the dead handle was kept";
    insertRow(db());
    EXPECT_EQ(rowsNamed(*a, QStringLiteral("考场")), 1);
    EXPECT_NE(sessionId(*a), before);
}

TEST_P(DroppedConnectionTest, ATransactionCutShortFailsWholeAndTheNextOneWorks)
{
    auto a = connect();
    const int before = countRows(db());
    try {
        Transaction tx(*a);
        insertRow(*a);
        dropServerSide(*a);
        EXPECT_THROW(rowsNamed(*a, QStringLiteral("考场")), DbError);
        // The rest of the transaction must not run on a new connection with
        // autocommit on, nor may its commit pass for done.
        EXPECT_THROW(insertRow(*a), DbError);
        tx.commit();
        FAIL() << "a transaction whose connection died was committed";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.code() << " " << e.what();
    }
    EXPECT_EQ(countRows(db()), before) << "part of the dead transaction was stored";
    {
        Transaction tx(*a);
        EXPECT_EQ(autocommit(*a), 0);
        insertRow(*a);
        tx.commit();
    }
    EXPECT_EQ(autocommit(*a), 1);
    EXPECT_EQ(countRows(db()), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Drops, DroppedConnectionTest,
                         testing::Values(DropCase{"KilledPrepared", Drop::Killed, true},
                                         DropCase{"KilledPlain", Drop::Killed, false},
                                         DropCase{"IdlePrepared", Drop::IdleTimeout, true},
                                         DropCase{"IdlePlain", Drop::IdleTimeout, false}),
                         [](const testing::TestParamInfo<DropCase> &info) { return std::string(info.param.name); });
