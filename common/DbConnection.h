#pragma once
#include "DbError.h"
#include "DbStatements.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class QSqlDriver;

namespace vm {

// The fixed account every program logs in with.
inline constexpr const char *kDbUser = "root";
extern const char *const kDbPassword;
inline constexpr int kDefaultDbPort = 5104;
// Seconds a session may sit idle inside a transaction before the server rolls
// it back and closes it (MariaDB's idle_transaction_timeout). Between the
// statements of a transaction the programs wait on nothing but the server (no
// dialog, no device, no web call), so a session idle this long belongs to a
// program that froze, died or lost its network, and it would otherwise hold its
// locked rows (a whole counter group) from every other program for hours. The
// longest pause inside one is a few milliseconds of a program's own work: the
// bound leaves a loaded PC ample room. The private servers and the recipe for a
// site's own server set the same.
inline constexpr int kIdleTransactionTimeoutSec = 30;

// Named values for ":name" placeholders (name given with or without the colon).
// Bind each with its real type: an int for a number, a QString for a text (a null
// QString is sent as ""; an invalid QVariant is SQL NULL).
using SqlParams = QList<QPair<QString, QVariant>>;

struct DbSettings {
    QString server;
    int port = kDefaultDbPort;
    int connectTimeoutSec = 6;
    int idleTransactionTimeoutSec = kIdleTransactionTimeoutSec;
    QString user = QString::fromLatin1(kDbUser);
    QString password = QString::fromLatin1(kDbPassword);
    QString database = defaultDatabaseName();

    // "vmqueue_db"; the test harness points a process at a database of its own
    // through VMQ_DATABASE.
    static QString defaultDatabaseName();
};

// One named MySQL connection. It is created, used and removed on one thread.
// Statements sent on a closed connection open it first; every open sets the
// session up the same way (strict mode, long GROUP_CONCAT, bounded lock waits,
// bounded idle time inside a transaction).
class DbConnection {
public:
    explicit DbConnection(QString connectionName, DbSettings settings = {});
    virtual ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    DbSettings &settings() { return m_settings; }
    const DbSettings &settings() const { return m_settings; }
    const QString &connectionName() const { return m_name; }

    bool isOpen() const;
    // Between BeginTrans and its commit or rollback.
    bool inTransaction() const { return m_inTransaction; }
    void open();    // throws DbError with the server's message
    // Also forgets an open transaction: the server rolls it back.
    void close();
    QSqlDatabase database() const;

    // Runs `sql`; a text of several statements (";"-separated outside quotes) is
    // sent statement by statement in order, each bound with the values it names.
    // Returns the last statement's query, positioned before its first row.
    // A statement that finds the connection dropped closes it and throws a DbError
    // with the server's code (isConnectionLost()); the next statement reconnects,
    // except inside a transaction, which fails whole until it is ended.
    QSqlQuery exec(const QString &sql, const SqlParams &params = {});
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const SqlParams &params = {});

    // "SET AUTOCOMMIT = 0;" (opens a closed connection first, so a transaction is
    // never silently skipped).
    void BeginTrans();
    // "COMMIT;" then "SET AUTOCOMMIT = 1;"; nothing while the connection is closed.
    void CommitTrans();
    // "ROLLBACK;" then "SET AUTOCOMMIT = 1;"; nothing while the connection is closed.
    void RollbackTrans();

    static QStringList splitStatements(const QString &sql);

private:
    void applySettings(QSqlDatabase &db) const;
    void boundIdleTransactions();
    // One statement of a text, as sent: its placeholders in order and the text
    // with each of them turned into "?".
    struct Parsed {
        QString text;
        QStringList names;
        QString positional;
    };
    const QList<Parsed> &parsed(const QString &sql);
    QSqlQuery execOne(const Parsed &stmt, const SqlParams &params);
    // Statements without values or wanted rows (the transaction's own), sent
    // straight on the handle.
    void command(const QString &sql);
    [[noreturn]] void fail(const QSqlError &e);
    [[noreturn]] void fail(int code, const QString &message);
    void refuseLostTransaction() const;

    QString m_name;
    DbSettings m_settings;
    QSqlDriver *m_driver = nullptr;   // owned by the named connection, which lives as long as this
    QHash<QString, QList<Parsed>> m_parsed;
    DbStatements m_statements;   // prepared once per connection, dropped with it
    bool m_inTransaction = false;
    // Set when the connection died between BeginTrans and its end: the error
    // code every statement of that transaction then gets until it is ended.
    int m_lostTransactionCode = 0;
};

// Scope of one transaction: BeginTrans now, RollbackTrans at scope end unless
// commit() ran. A rollback failure at scope end is swallowed (the connection is
// then gone and the server has rolled back).
class Transaction {
public:
    explicit Transaction(DbConnection &conn);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    DbConnection &m_conn;
    bool m_done = false;
};

// Waits a short, random and growing time before a lost race is run again, so
// that programs which deadlocked together do not meet again at once.
void pauseBeforeRetry(int attempt);

// Runs `body` (one whole transaction) again when it lost a race: a deadlock, or
// another program created the same first-of-day row. The server rolled the loser
// back whole, so running it again cannot store anything twice. Any other error,
// or a race still lost after the last attempt, reaches the caller.
template <typename F>
auto retryLostRace(F &&body) -> decltype(body())
{
    constexpr int kAttempts = 10;
    for (int attempt = 1;; ++attempt) {
        try {
            return body();
        } catch (const DbError &e) {
            if (!e.isRetryable() || attempt == kAttempts)
                throw;
        }
        pauseBeforeRetry(attempt);
    }
}

} // namespace vm
