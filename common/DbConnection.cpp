/*
 * Wraps one named Qt MySQL connection: it opens lazily, sets the session up on every open, and
 * runs texts that may hold several statements with ":name" placeholders. exec splits a text into
 * statements, turns each placeholder into "?" and caches this per text in m_parsed. execOne then
 * binds values by name and sends them through m_statements, or as plain text when there are no
 * placeholders. Errors pass through fail, which closes a dead handle. If a transaction was open,
 * fail records the error code so that every later statement throws until the transaction is ended.
 * Transaction pairs BeginTrans with a rollback at scope end.
 */
#include "DbConnection.h"
#include "UnitDebugLog.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace vm {

const char *const kDbPassword = "VmQueue#5104";

namespace {
// Split at ";" and sent as three statements on each open, before any caller statement.
const QString kSessionSetup = QStringLiteral(
    "SET SESSION sql_mode = \"STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION\";"
    "SET SESSION group_concat_max_len = 1048576;"
    "SET SESSION innodb_lock_wait_timeout = 10;");

// The server's answer to a variable it does not have (MySQL).
constexpr int kUnknownSystemVariable = 1193;

// The server's own message is preferred; Qt's text is the fallback.
QString errorText(const QSqlError &e)
{
    const QString db = e.databaseText();
    return db.isEmpty() ? e.text() : db;
}

// Placeholders named in a statement, outside quotes and back-quotes; `positional`
// receives the text with each of them turned into "?".
QStringList placeholders(const QString &sql, QString *positional = nullptr)
{
    QStringList names;
    QString out;
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Inside quotes each character is copied as it is, so ':a' stays text. A backslash escapes
        // the next character in ' and " quotes but not in back-quotes.
        if (!quote.isNull()) {
            out += c;
            if (c == QLatin1Char('\\') && quote != QLatin1Char('`') && i + 1 < sql.size())
                out += sql[++i];
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size()
                   && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))
                   && (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            // A placeholder is a colon followed by a letter or underscore and not preceded by
            // another colon, so "::" is skipped. For example, "id=:aID and x=1" gives names
            // ["aID"] and positional "id=? and x=1".
            int j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            names << sql.mid(i + 1, j - i - 1);
            out += QLatin1Char('?');
            // Set to the name's last character so that the loop's ++i resumes right after it.
            i = j - 1;
            continue;
        }
        out += c;
    }
    if (positional)
        *positional = out;
    return names;
}

// Lets callers give a parameter name as ":aID" or "aID".
QString bare(const QString &name)
{
    return name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
}
} // namespace

QString DbSettings::defaultDatabaseName()
{
    const QByteArray env = qgetenv("VMQ_DATABASE");
    return env.isEmpty() ? QStringLiteral("vmqueue_db") : QString::fromUtf8(env);
}

DbConnection::DbConnection(QString connectionName, DbSettings settings)
    : m_name(std::move(connectionName))
    , m_settings(std::move(settings))
{
    // The driver pointer is kept so isOpen and execOne need no lookup by name.
    m_driver = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name).driver();
}

DbConnection::~DbConnection()
{
    m_statements.clear();
    {
        // Scoped so this handle copy is gone before removeDatabase, which Qt warns about while
        // copies still exist.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DbConnection::database() const { return QSqlDatabase::database(m_name, false); }

// Through the driver itself: looking the connection up by name takes a
// process-wide lock that every thread's statements would meet.
bool DbConnection::isOpen() const { return m_driver && m_driver->isOpen(); }

void DbConnection::applySettings(QSqlDatabase &db) const
{
    db.setHostName(m_settings.server);
    db.setPort(m_settings.port);
    db.setUserName(m_settings.user);
    db.setPassword(m_settings.password);
    db.setDatabaseName(m_settings.database);
    // Never MYSQL_OPT_RECONNECT: a silent reconnect would end a transaction half way.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60")
                             .arg(m_settings.connectTimeoutSec));
}

void DbConnection::open()
{
    // Closing first resets transaction state and prepared statements, so each open starts clean.
    close();
    QSqlDatabase db = database();
    applySettings(db);
    if (!db.open())
        throw DbError(errorText(db.lastError()), db.lastError().nativeErrorCode().toInt());
    // A failed setup closes the connection, so it is never left open without its session settings;
    // the next statement opens it again.
    try {
        const QList<Parsed> setup = parsed(kSessionSetup);
        for (const Parsed &stmt : setup)
            execOne(stmt, {});
        boundIdleTransactions();
    } catch (...) {
        close();
        throw;
    }
}

// MySQL has no such bound: a program still works there, only a frozen one
// holds its rows until the server notices the session is gone.
void DbConnection::boundIdleTransactions()
{
    try {
        execOne(parsed(QStringLiteral("SET SESSION idle_transaction_timeout = %1")
                           .arg(m_settings.idleTransactionTimeoutSec))
                    .constFirst(),
                {});
    } catch (const DbError &e) {
        // Only the unknown-variable answer is tolerated; any other failure of this setting fails
        // the open.
        if (e.code() != kUnknownSystemVariable)
            throw;
        // Static and atomic: the warning is logged once per process, whichever connection or
        // thread meets it first.
        static std::atomic_bool logged{false};
        if (!logged.exchange(true))
            WriteDebugLog(nullptr, QCoreApplication::applicationName(), QStringLiteral("UnitDM"),
                          QStringLiteral("数据库服务器没有 idle_transaction_timeout，停在事务中的会话不受时限：")
                              + e.message());
    }
}

void DbConnection::close()
{
    m_inTransaction = false;
    m_lostTransactionCode = 0;
    m_statements.clear();   // before the handle they belong to goes
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
}

// Uses the same quote rules as placeholders, so a ";" inside quotes does not split, and empty or
// blank pieces are dropped. For example, "COMMIT;\nSET AUTOCOMMIT = 1;" gives "COMMIT" and "SET
// AUTOCOMMIT = 1".
QStringList DbConnection::splitStatements(const QString &sql)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            cur += c;
            if (c == QLatin1Char('\\') && quote != QLatin1Char('`') && i + 1 < sql.size())
                cur += sql[++i];
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
            quote = c;
        if (c == QLatin1Char(';')) {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

const QList<DbConnection::Parsed> &DbConnection::parsed(const QString &sql)
{
    auto it = m_parsed.constFind(sql);
    if (it != m_parsed.constEnd())
        return *it;
    // Texts with pasted numbers vary without end: start over rather than grow.
    if (m_parsed.size() >= 512)
        m_parsed.clear();
    QList<Parsed> stmts;
    for (const QString &text : splitStatements(sql)) {
        Parsed p;
        p.text = text;
        p.names = placeholders(text, &p.positional);
        stmts << p;
    }
    // Returns a reference to the list stored in the cache.
    return *m_parsed.insert(sql, stmts);
}

QSqlQuery DbConnection::execOne(const Parsed &stmt, const SqlParams &params)
{
    const QString &sql = stmt.text;
    const QString &positional = stmt.positional;
    const QStringList &names = stmt.names;
    // With no placeholders the text is sent as it is, on a fresh forward-only result, outside the
    // prepared statements.
    if (names.isEmpty()) {
        QSqlQuery q(m_driver->createResult());
        q.setForwardOnly(true);
        if (!q.exec(sql))
            fail(q.lastError());
        return q;
    }
    QList<QVariant> values;
    values.reserve(names.size());
    // Values follow the placeholders in order, so a name used twice is bound twice. Names match
    // without regard to case, and the first matching parameter wins.
    for (const QString &name : names) {
        bool found = false;
        for (const auto &p : params) {
            if (bare(p.first).compare(name, Qt::CaseInsensitive) == 0) {
                // A null QString would go as SQL NULL; a text value is never NULL
                // here (pass an invalid QVariant to mean NULL).
                const bool nullText = p.second.typeId() == QMetaType::QString && p.second.toString().isNull();
                values << (nullText ? QVariant(QStringLiteral("")) : p.second);
                found = true;
                break;
            }
        }
        // A missing value throws before anything is sent.
        if (!found)
            throw DbError(QStringLiteral("no value for parameter :%1").arg(name));
    }
    QSqlQuery q;
    int code = 0;
    QString message;
    if (!m_statements.exec(m_driver, positional, values, q, code, message))
        fail(code, message);
    return q;
}

void DbConnection::fail(const QSqlError &e)
{
    fail(e.nativeErrorCode().toInt(), errorText(e));
}

void DbConnection::fail(int code, const QString &message)
{
    if (DbError::isConnectionLostCode(code)) {
        // The handle is dead: close it so that the next statement opens a fresh
        // one. A transaction it carried is gone with it (the server rolled it
        // back), and its remaining statements must not run on a new connection
        // with autocommit on, one by one.
        const bool inTransaction = m_inTransaction;
        close();
        // Set after close(), which zeroes the lost code; the transaction flag was captured before
        // close cleared it.
        m_lostTransactionCode = inTransaction ? code : 0;
    }
    throw DbError(message, code);
}

void DbConnection::refuseLostTransaction() const
{
    if (m_lostTransactionCode != 0)
        throw DbError(QStringLiteral("the connection was lost inside a transaction; the server rolled it back"),
                      m_lostTransactionCode);
}

QSqlQuery DbConnection::exec(const QString &sql, const SqlParams &params)
{
    // A transaction lost with its connection fails here, before any reconnect could run its
    // remaining statements with autocommit on.
    refuseLostTransaction();
    if (!isOpen())
        open();
    const QList<Parsed> stmts = parsed(sql);   // shared, not copied
    if (stmts.isEmpty())
        throw DbError(QStringLiteral("empty SQL text"));
    QSqlQuery last;
    for (const Parsed &stmt : stmts)
        last = execOne(stmt, params);
    return last;
}

void DbConnection::command(const QString &sql)
{
    refuseLostTransaction();
    if (!isOpen())
        open();
    const QList<Parsed> stmts = parsed(sql);
    for (const Parsed &stmt : stmts) {
        int code = 0;
        QString message;
        if (!m_statements.command(m_driver, stmt.text, code, message))
            fail(code, message);
    }
}

QVariant DbConnection::scalar(const QString &sql, const SqlParams &params)
{
    QSqlQuery q = exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

void DbConnection::BeginTrans()
{
    // A stale lost-transaction code is cleared. The flag is set only after the statement succeeds,
    // so a failed begin leaves it false.
    m_lostTransactionCode = 0;
    command(QStringLiteral("SET AUTOCOMMIT = 0;"));
    m_inTransaction = true;
}

void DbConnection::CommitTrans()
{
    // A commit whose connection died never happened: say so rather than let the
    // caller report a stored result.
    if (m_lostTransactionCode != 0) {
        const int code = m_lostTransactionCode;
        m_lostTransactionCode = 0;
        throw DbError(QStringLiteral("the connection was lost inside a transaction; nothing was committed"), code);
    }
    if (!isOpen())
        return;
    // The flag is cleared only once both statements have succeeded.
    command(QStringLiteral("COMMIT;\nSET AUTOCOMMIT = 1;"));
    m_inTransaction = false;
}

void DbConnection::RollbackTrans()
{
    // Rolling back ends a lost transaction too: clearing the code lets the next statement
    // reconnect.
    m_lostTransactionCode = 0;
    if (!isOpen())
        return;
    command(QStringLiteral("ROLLBACK;\nSET AUTOCOMMIT = 1;"));
    m_inTransaction = false;
}

Transaction::Transaction(DbConnection &conn)
    : m_conn(conn)
{
    m_conn.BeginTrans();
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        m_conn.RollbackTrans();
    } catch (const DbError &) {
        // A rollback that fails means the handle is unusable; closing it drops the session, and
        // the server rolls back.
        m_conn.close();
    }
}

void Transaction::commit()
{
    m_conn.CommitTrans();
    // Set only after the commit returns, so a commit that throws still gets the rollback at scope
    // end.
    m_done = true;
}

void pauseBeforeRetry(int attempt)
{
    // The ceiling grows 5 ms per attempt up to 40 ms: attempt 1 waits 1 to 5 ms, attempt 3 waits 1
    // to 15 ms, and attempt 8 or later waits 1 to 40 ms.
    const int ceilingMs = 5 * std::min(attempt, 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(1, ceilingMs + 1)));
}

} // namespace vm
