/*
 * Tests DbConnection against a live test database: transactions and autocommit, the session
 * settings it makes, bound values versus pasted text, server error codes, and recovery when the
 * server drops a connection. Many tests run a statement both as plain text and with a bound value,
 * the latter forced by a dummy ":one = 1" condition. The two ways are sent differently, yet must
 * give the same QVariant types and values. Connections from connect() start closed and open when
 * first used. Threads and promises fix the order of sessions in the lock, deadlock and kill tests.
 */
#include "DbConnection.h"
#include "TestDb.h"
#include "UnitDM.h"
#include "TestSite.h"

#include <QSqlField>
#include <QSqlRecord>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace vm;

namespace {
class DbConnectionTest : public vmtest::DbTest {
protected:
    int countRows(DbConnection &c) { return c.scalar(QStringLiteral("select count(*) from ground_info")).toInt(); }
    int autocommit(DbConnection &c) { return c.scalar(QStringLiteral("select @@autocommit")).toInt(); }
    // The bound name is given without a colon here and with one elsewhere; both forms are used.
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
    // Inside the transaction the session runs with autocommit off.
    EXPECT_EQ(autocommit(*a), 0);
    // The other connection must not see the row before the commit.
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
    // After the rollback, autocommit is back on, so a plain insert is visible at once.
    insertRow(*a);   // autocommit again: visible at once
    EXPECT_EQ(countRows(db()), before + 1);
}

TEST_F(DbConnectionTest, TransactionScopeRollsBackUnlessCommitted)
{
    auto a = connect();
    const int before = countRows(db());
    {
        // Transaction rolls back on destruction unless commit() ran.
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
    // Neither call throws or opens the connection when no transaction is open.
    EXPECT_NO_THROW(a->CommitTrans());
    EXPECT_NO_THROW(a->RollbackTrans());
    EXPECT_FALSE(a->isOpen());
}

TEST_F(DbConnectionTest, BeginOpensAClosedConnectionSoNoTransactionIsSkipped)
{
    auto a = connect();
    // BeginTrans opens a closed connection first, so the transaction really starts.
    a->BeginTrans();
    EXPECT_TRUE(a->isOpen());
    EXPECT_EQ(autocommit(*a), 0);
    a->RollbackTrans();
}

TEST_F(DbConnectionTest, SessionIsStrictAndBindsRealTypes)
{
    auto a = connect();
    a->open();
    // Session values set on open: 1048576 for group_concat_max_len and 10 s for the lock wait.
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
    // Mixes a quote, a backslash, a semicolon and a comment marker, which would break SQL if
    // pasted.
    const QString nasty = QStringLiteral("O'Brien \\\" ; drop table user; -- 张三");
    db().exec(QStringLiteral("insert into ground_info set GroundName=:aName"), {{":aName", nasty}});
    EXPECT_EQ(db().scalar(QStringLiteral("select GroundName from ground_info where GroundName=:n"), {{"n", nasty}}).toString(),
              nasty);
    // The user table still exists, so the text was never run as SQL.
    EXPECT_TRUE(db().exec(QStringLiteral("select 1 from user")).next());
}

TEST_F(DbConnectionTest, SeveralStatementsRunInOrderOnOneConnection)
{
    // The text is split at semicolons outside quotes only: 'a;b' and ";c" stay whole, and the last
    // select's result is returned.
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
        // The server's own message names the missing column.
        EXPECT_TRUE(e.message().contains(QStringLiteral("nocolumn"))) << e.what();
    }
}

TEST_F(DbConnectionTest, MissingParameterIsAnError)
{
    // An unbound placeholder throws rather than running with some value.
    EXPECT_THROW(db().exec(QStringLiteral("select * from user where id=:aID")), DbError);
}

TEST(DbConnectionDown, UnreachableServerFailsWithinTheTimeOut)
{
    DbSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = 1;   // nothing listens there
    DbConnection c(QStringLiteral("down"), s);
    // Nothing listens on port 1, so open throws.
    EXPECT_THROW(c.open(), DbError);
    // exec tries to open and throws too, leaving the connection closed.
    EXPECT_THROW(c.exec(QStringLiteral("select 1")), DbError);
    EXPECT_FALSE(c.isOpen());
}

TEST_F(DbConnectionTest, DataModuleConnectsWithTheSharedFile)
{
    vmtest::TestSite site;
    // TestSite provides a Bin folder whose shared file points at the test server.
    TDM dm(site.binDir());
    EXPECT_EQ(dm.settings().server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dm.settings().port, vmtest::testDbPort());
    EXPECT_FALSE(dm.isOpen()) << "creating the data module must not connect";
    // scalar opens the connection when first used and reaches databaseName().
    EXPECT_EQ(dm.scalar(QStringLiteral("select database()")).toString(), databaseName());
}

namespace {
// How the server drops a connection: killed from another session, or left idle
// past its time-out (wait_timeout; inside a transaction idle_transaction_timeout,
// which takes its place there).
enum class Drop { Killed, IdleTimeout };

struct DropCase {
    const char *name;
    Drop drop;
    bool withParameters;   // prepared on the server, or sent as plain text
};

class DroppedConnectionTest : public DbConnectionTest, public testing::WithParamInterface<DropCase> {
protected:
    // The server's id for the session, used to show that a reconnect gave a new one.
    static qint64 sessionId(DbConnection &c) { return c.scalar(QStringLiteral("select connection_id()")).toLongLong(); }

    void dropServerSide(DbConnection &victim)
    {
        // Killed: KILL from db()'s session. Idle: both timeouts are set to 1 s and the test sleeps
        // 2.5 s, past both.
        if (GetParam().drop == Drop::Killed) {
            db().exec(QStringLiteral("KILL %1").arg(sessionId(victim)));
        } else {
            victim.exec(QStringLiteral("SET SESSION wait_timeout = 1, idle_transaction_timeout = 1"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        }
    }

    int rowsNamed(DbConnection &c, const QString &name)
    {
        if (GetParam().withParameters)
            return c.scalar(QStringLiteral("select count(*) from ground_info where GroundName=:aName"), {{"aName", name}})
                .toInt();
        // Pasted text path; only ever called with a fixed name.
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
        // The first statement after the drop must fail, with the server's lost-connection code.
        rowsNamed(*a, QStringLiteral("考场"));
        FAIL() << "a statement on a dropped connection succeeded";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.code() << " " << e.what();
    }
    // The failed statement leaves the connection closed.
    EXPECT_FALSE(a->isOpen()) << "the dead handle was kept";
    insertRow(db());
    // The next statement reconnects and sees the row that db() inserted meanwhile.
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
        // Inside a transaction, no silent reconnect takes place.
        EXPECT_THROW(rowsNamed(*a, QStringLiteral("考场")), DbError);
        // The rest of the transaction must not run on a new connection with
        // autocommit on, nor may its commit pass for done.
        EXPECT_THROW(insertRow(*a), DbError);
        tx.commit();
        FAIL() << "a transaction whose connection died was committed";
    } catch (const DbError &e) {
        // The DbError reaching here is the one from commit; Transaction's destructor runs during
        // unwinding.
        EXPECT_TRUE(e.isConnectionLost()) << e.code() << " " << e.what();
    }
    // No part of the dead transaction was stored.
    EXPECT_EQ(countRows(db()), before) << "part of the dead transaction was stored";
    {
        Transaction tx(*a);
        EXPECT_EQ(autocommit(*a), 0);
        insertRow(*a);
        tx.commit();
    }
    // After the commit, autocommit is back on.
    EXPECT_EQ(autocommit(*a), 1);
    EXPECT_EQ(countRows(db()), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Drops, DroppedConnectionTest,
                         testing::Values(DropCase{"KilledPrepared", Drop::Killed, true},
                                         DropCase{"KilledPlain", Drop::Killed, false},
                                         DropCase{"IdlePrepared", Drop::IdleTimeout, true},
                                         DropCase{"IdlePlain", Drop::IdleTimeout, false}),
                         [](const testing::TestParamInfo<DropCase> &info) { return std::string(info.param.name); });

namespace {
// One column type and a value stored in it, read back both ways a statement is
// sent: as plain text through Qt's own driver, and prepared with a bound value.
struct ColumnCase {
    const char *name;
    const char *column;
    const char *value;   // SQL literal
};

class ColumnReadTest : public DbConnectionTest, public testing::WithParamInterface<ColumnCase> {};
} // namespace

TEST_P(ColumnReadTest, PreparedReadsAsQtsOwnDriverDoes)
{
    // A fresh one-column table in GBK holds the row's type and value.
    db().exec(QStringLiteral("create table col_case (c %1) default charset=gbk").arg(QLatin1String(GetParam().column)));
    db().exec(QStringLiteral("insert into col_case values (%1)").arg(QString::fromUtf8(GetParam().value)));
    QSqlQuery plain = db().exec(QStringLiteral("select c from col_case"));
    // The dummy ":one = 1" condition forces the bound path for the same select.
    QSqlQuery bound = db().exec(QStringLiteral("select c from col_case where :one = 1"), {{"one", 1}});
    ASSERT_TRUE(plain.next());
    ASSERT_TRUE(bound.next());
    const QVariant want = plain.value(0);
    const QVariant got = bound.value(0);
    EXPECT_EQ(got.typeId(), want.typeId()) << got.typeName() << " instead of " << want.typeName();
    EXPECT_EQ(got.isNull(), want.isNull());
    EXPECT_EQ(got, want) << got.toString().left(80).toStdString() << " instead of " << want.toString().left(80).toStdString();
    // The field metadata of the two results must agree as well as the values.
    EXPECT_EQ(bound.record().field(0).metaType().id(), plain.record().field(0).metaType().id());
}

// Edge values: unsigned maxima, the bigint minimum, zero dates, a time beyond 24 hours, bit
// fields, 40000-character text and blobs with zero bytes.
INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnReadTest,
    testing::Values(ColumnCase{"Int", "int(11)", "-5"}, ColumnCase{"IntNull", "int(11)", "NULL"},
                    ColumnCase{"UnsignedInt", "int unsigned", "4294967295"},
                    ColumnCase{"Tiny", "tinyint(3)", "-7"}, ColumnCase{"TinyNull", "tinyint(3)", "NULL"},
                    ColumnCase{"TinyUnsigned", "tinyint unsigned", "200"},
                    ColumnCase{"Small", "smallint", "-300"}, ColumnCase{"SmallNull", "smallint", "NULL"},
                    ColumnCase{"BigUnsigned", "bigint unsigned", "18446744073709551615"},
                    ColumnCase{"BigMin", "bigint", "-9223372036854775808"},
                    ColumnCase{"Decimal", "decimal(19,4)", "12.5"}, ColumnCase{"DecimalNull", "decimal(19,4)", "NULL"},
                    ColumnCase{"Double", "double", "0.1"}, ColumnCase{"DoublePi", "double", "pi()"},
                    ColumnCase{"DoubleHuge", "double", "-1.5e300"}, ColumnCase{"Float", "float", "1.1"},
                    ColumnCase{"Time", "time", "'12:34:56'"}, ColumnCase{"NegativeTime", "time", "'-101:02:03'"},
                    ColumnCase{"TimeNull", "time", "NULL"},
                    ColumnCase{"Date", "date", "'2024-02-29'"}, ColumnCase{"ZeroDate", "date", "'0000-00-00'"},
                    ColumnCase{"DateNull", "date", "NULL"},
                    ColumnCase{"DateTime", "datetime", "'2024-02-29 13:14:15'"},
                    ColumnCase{"ZeroDateTime", "datetime", "'0000-00-00 00:00:00'"},
                    ColumnCase{"DateTimeMs", "datetime(3)", "'2024-02-29 13:14:15.123'"},
                    ColumnCase{"DateTimeNull", "datetime", "NULL"},
                    ColumnCase{"Timestamp", "timestamp null", "'2024-02-29 13:14:15'"},
                    ColumnCase{"Year", "year", "2024"},
                    ColumnCase{"Bit", "bit(8)", "b'10100101'"}, ColumnCase{"Bit1", "bit(1)", "b'1'"},
                    ColumnCase{"BitNull", "bit(8)", "NULL"},
                    ColumnCase{"Chinese", "varchar(20)", "'张三丰'"}, ColumnCase{"Char", "char(5)", "'ab'"},
                    ColumnCase{"TextNull", "varchar(20)", "NULL"}, ColumnCase{"Empty", "varchar(20)", "''"},
                    ColumnCase{"Set", "set('a','b')", "'a,b'"}, ColumnCase{"Enum", "enum('x','y')", "'y'"},
                    ColumnCase{"LongText", "mediumtext", "repeat('考', 40000)"},
                    ColumnCase{"Blob", "mediumblob", "concat(0x00ff10, repeat(0x8081fe, 30000))"},
                    ColumnCase{"BlobNull", "blob", "NULL"},
                    ColumnCase{"Binary", "binary(4)", "0x00010203"}, ColumnCase{"VarBinary", "varbinary(8)", "0xff00"}),
    [](const testing::TestParamInfo<ColumnCase> &info) { return std::string(info.param.name); });

TEST_F(DbConnectionTest, BoundValuesRoundTripWithTheirTypes)
{
    db().exec(QStringLiteral("create table bind_case (i bigint, u bigint unsigned, b tinyint, d date, dt datetime(3), "
                             "t time, bl mediumblob, tx mediumtext, r double) default charset=gbk"));
    QByteArray photo;
    // 70000 bytes of i*7 % 256, which runs through all 256 byte values.
    for (int i = 0; i < 70000; ++i)
        photo += char(i * 7 % 256);
    // 70001 characters, longer than a 65535-byte length.
    const QString longText = QString(70000, QChar(0x8003)) + QStringLiteral("末");
    const QDate day(2024, 2, 29);
    const QDateTime moment(day, QTime(13, 14, 15, 123));
    db().exec(QStringLiteral("insert into bind_case values (:i, :u, :b, :d, :dt, :t, :bl, :tx, :r)"),
              {{"i", qint64(-9223372036854775807LL - 1)}, {"u", quint64(18446744073709551615ULL)}, {"b", true},
               {"d", day}, {"dt", moment}, {"t", QTime(23, 59, 58)}, {"bl", photo}, {"tx", longText}, {"r", 0.1}});
    // All nulls except b = false, so "order by b desc" reads the full row first.
    db().exec(QStringLiteral("insert into bind_case values (:i, :u, :b, :d, :dt, :t, :bl, :tx, :r)"),
              {{"i", QVariant()}, {"u", QVariant()}, {"b", false}, {"d", QVariant()}, {"dt", QVariant()},
               {"t", QVariant()}, {"bl", QVariant()}, {"tx", QVariant()}, {"r", QVariant()}});
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "plain");
        QSqlQuery q = prepared ? db().exec(QStringLiteral("select * from bind_case where :one = 1 order by b desc"), {{"one", 1}})
                               : db().exec(QStringLiteral("select * from bind_case order by b desc"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toLongLong(), -9223372036854775807LL - 1);
        EXPECT_EQ(q.value(1).toULongLong(), 18446744073709551615ULL);
        EXPECT_EQ(q.value(2).toInt(), 1);
        EXPECT_EQ(q.value(3).toDate(), day);
        EXPECT_EQ(q.value(4).toDateTime(), moment);
        // Time is compared as text.
        EXPECT_EQ(q.value(5).toString(), QStringLiteral("23:59:58"));
        EXPECT_EQ(q.value(6).toByteArray(), photo);
        EXPECT_EQ(q.value(7).toString(), longText);
        EXPECT_DOUBLE_EQ(q.value(8).toDouble(), 0.1);
        ASSERT_TRUE(q.next());
        for (int i : {0, 1, 3, 4, 5, 6, 7, 8})
            EXPECT_TRUE(q.value(i).isNull()) << i;
        EXPECT_EQ(q.value(2).toInt(), 0);
    }
}

TEST_F(DbConnectionTest, TextOutsideGbkIsRefusedNotStoredAsQuestionMarks)
{
    // An emoji, a CJK Extension B character and a Hangul syllable, none of which GBK can encode.
    for (const QString &text : {QStringLiteral("\U0001F600"), QStringLiteral("\U00020000"), QStringLiteral("한")}) {
        EXPECT_THROW(db().exec(QStringLiteral("insert into ground_info set GroundName=:n"), {{"n", text}}), DbError)
            << text.toStdString();
    }
    // No insert left a '?' in place of the characters it could not encode.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from ground_info where GroundName like '%?%'")).toInt(), 0);
}

TEST_F(DbConnectionTest, UnreadResultsDoNotBlockTheNextStatement)
{
    // Both result sets are left unread while other statements run on the same connection.
    QSqlQuery plain = db().exec(QStringLiteral("select seq from seq_1_to_1000"));
    QSqlQuery bound = db().exec(QStringLiteral("select seq from seq_1_to_1000 where seq > :n"), {{"n", 10}});
    EXPECT_EQ(db().scalar(QStringLiteral("select :y + 1"), {{"y", 1}}).toInt(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select 3")).toInt(), 3);
    ASSERT_TRUE(plain.next());
    EXPECT_EQ(plain.value(0).toInt(), 1);
    ASSERT_TRUE(bound.next());
    // Each unread result still gives its own first row afterwards.
    EXPECT_EQ(bound.value(0).toInt(), 11);
}

TEST_F(DbConnectionTest, ManyTextsAndTheSameTextAgainKeepTheirOwnRows)
{
    // The first result is held open while 139 other statement texts run.
    QSqlQuery first = db().exec(QStringLiteral("select :v, 0"), {{"v", QStringLiteral("first")}});
    for (int i = 1; i < 140; ++i)
        EXPECT_EQ(db().scalar(QStringLiteral("select :v + %1").arg(i), {{"v", 1}}).toInt(), i + 1);
    // The same text as the first, run while the first result is still unread; neither may take the
    // other's row.
    QSqlQuery again = db().exec(QStringLiteral("select :v, 0"), {{"v", QStringLiteral("again")}});
    ASSERT_TRUE(first.next());
    ASSERT_TRUE(again.next());
    EXPECT_EQ(first.value(0).toString(), QStringLiteral("first"));
    EXPECT_EQ(again.value(0).toString(), QStringLiteral("again"));
}

TEST_F(DbConnectionTest, ErrorsCarryTheServersCode)
{
    for (bool prepared : {false, true}) {
        try {
            if (prepared)
                db().exec(QStringLiteral("selec :x"), {{"x", 1}});
            else
                db().exec(QStringLiteral("selec 1"));
            FAIL() << "no error";
        } catch (const DbError &e) {
            // 1064 is the server's syntax error code, the same whether sent plain or prepared.
            EXPECT_EQ(e.code(), 1064) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("selec"))) << e.what();
        }
    }
    auto a = connect();
    auto b = connect();
    // b waits one second for a lock before failing.
    b->exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    insertRow(db());
    a->BeginTrans();
    // a holds the row locks in an open transaction until its rollback.
    a->exec(QStringLiteral("update ground_info set GroundName='x'"));
    for (bool prepared : {false, true}) {
        try {
            if (prepared)
                b->exec(QStringLiteral("update ground_info set GroundName=:n"), {{"n", QStringLiteral("y")}});
            else
                b->exec(QStringLiteral("update ground_info set GroundName='y'"));
            FAIL() << "no lock wait";
        } catch (const DbError &e) {
            // 1205 is the lock wait time-out code, the same either way.
            EXPECT_EQ(e.code(), 1205) << e.what();
        }
    }
    a->RollbackTrans();
}

TEST_F(DbConnectionTest, DeadlockCarriesItsCodeForTheRetry)
{
    db().exec(QStringLiteral("create table locked_rows (id int primary key, v int) engine=InnoDB"));
    db().exec(QStringLiteral("insert into locked_rows values (1, 0), (2, 0)"));
    const QString update = QStringLiteral("update locked_rows set v = v + :s where id = :n");
    // holdsR2 tells a that the other session has locked row 2, and goOn lets the other session try
    // row 1, which a holds.
    std::promise<void> holdsR2, goOn;
    std::atomic<int> otherCode{0};
    std::thread other([&] {
        DbConnection c(QStringLiteral("deadlock_other"), vmtest::testDbSettings());
        c.BeginTrans();
        c.exec(update, {{"s", 1}, {"n", 2}});
        holdsR2.set_value();
        goOn.get_future().wait();
        try {
            c.exec(update, {{"s", 1}, {"n", 1}});
        } catch (const DbError &e) {
            // Stays 0 unless this session is the one the server picks.
            otherCode = e.code();
        }
        c.RollbackTrans();
    });
    auto a = connect();
    a->BeginTrans();
    a->exec(update, {{"s", 1}, {"n", 1}});
    holdsR2.get_future().wait();
    goOn.set_value();
    // Gives the other session time to start waiting for row 1 before a asks for row 2, which
    // closes the cycle.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int code = 0;
    try {
        a->exec(update, {{"s", 1}, {"n", 2}});
    } catch (const DbError &e) {
        code = e.code();
        EXPECT_TRUE(e.isRetryable());
    }
    a->RollbackTrans();
    other.join();
    // Either session may be picked, so the larger code must be 1213, the deadlock code.
    EXPECT_EQ(std::max(code, int(otherCode)), 1213);
}

TEST_F(DbConnectionTest, SeveralLongValuesInOneRowAllReadWhole)
{
    db().exec(QStringLiteral("create table long_cols (a text, b mediumblob, c varchar(10)) default charset=gbk"));
    // The first row has two long values (300 characters and 80000 bytes) beside a short one; the
    // second row has only short ones.
    db().exec(QStringLiteral("insert into long_cols values (repeat('考', 300), repeat(0x01fe, 40000), 'short'), "
                             "(repeat('a', 20), repeat(0x02, 3), 'next')"));
    QSqlQuery q = db().exec(QStringLiteral("select a, b, c from long_cols where :one = 1 order by c desc"), {{"one", 1}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QString(300, QChar(0x8003)));
    EXPECT_EQ(q.value(1).toByteArray(), QByteArray("\x01\xfe", 2).repeated(40000));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("short"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QString(20, QLatin1Char('a')));
    EXPECT_EQ(q.value(1).toByteArray(), QByteArray(3, '\x02'));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("next"));
}

TEST_F(DbConnectionTest, AChangedTableIsReadWithItsNewColumnTypes)
{
    db().exec(QStringLiteral("create table changing (c int) default charset=gbk"));
    db().exec(QStringLiteral("insert into changing values (5)"));
    const QString select = QStringLiteral("select * from changing where :one = 1");
    // The same statement text is reused across each table change below.
    EXPECT_EQ(db().scalar(select, {{"one", 1}}), QVariant(5));
    db().exec(QStringLiteral("alter table changing modify c varchar(20)"));
    db().exec(QStringLiteral("update changing set c = '考场'"));
    // After the column type changes, the same text reads the value as text.
    EXPECT_EQ(db().scalar(select, {{"one", 1}}), QVariant(QStringLiteral("考场")));
    db().exec(QStringLiteral("alter table changing add d date"));
    QSqlQuery q = db().exec(select, {{"one", 1}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0), QVariant(QStringLiteral("考场")));
    // A column added later appears in the record.
    EXPECT_EQ(q.record().count(), 2);
}

TEST_F(DbConnectionTest, AConnectionKilledWhileItsStatementRunsIsClosedWithTheServersCode)
{
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "plain");
        auto a = connect();
        const qint64 id = a->scalar(QStringLiteral("select connection_id()")).toLongLong();
        std::thread killer([id] {
            DbConnection k(QStringLiteral("killer"), vmtest::testDbSettings());
            // Waits so that sleep(5) is running when KILL arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            k.exec(QStringLiteral("KILL %1").arg(id));
        });
        try {
            if (prepared)
                a->exec(QStringLiteral("select sleep(:s)"), {{"s", 5}});
            else
                a->exec(QStringLiteral("select sleep(5)"));
            // ADD_FAILURE, not FAIL: FAIL would return with killer still joinable, and its
            // destructor would end the program.
            ADD_FAILURE() << "the killed statement succeeded";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.code() << " " << e.what();
        }
        killer.join();
        EXPECT_FALSE(a->isOpen());
        // The next statement reconnects and runs.
        EXPECT_EQ(a->scalar(QStringLiteral("select :x"), {{"x", 4}}).toInt(), 4);
    }
}
