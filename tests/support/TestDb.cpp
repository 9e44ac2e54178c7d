/*
 * Gives each test its own database on the test server. DbTest::SetUp creates a uniquely named
 * database, loads the schema and opens the main connection; TearDown closes it and drops the
 * database. The port comes from VMQ_TEST_DB_PORT, else from a port file; 0 means no server.
 */
#include "TestDb.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#include <unistd.h>

namespace vmtest {
namespace {
QAtomicInt g_seq;
}

int testDbPort()
{
    bool ok = false;
    int port = qEnvironmentVariable("VMQ_TEST_DB_PORT").toInt(&ok);
    if (ok)
        return port;
    QFile f(QStringLiteral(VMQ_TEST_DB_PORT_FILE));
    if (f.open(QIODevice::ReadOnly))
        port = QString::fromLatin1(f.readAll()).trimmed().toInt(&ok);
    // A missing file, or one that does not hold a number, gives 0.
    return ok ? port : 0;
}

vm::DbSettings testDbSettings()
{
    vm::DbSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = testDbPort();
    return s;
}

void loadSqlFile(vm::DbConnection &conn, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw vm::DbError(QStringLiteral("cannot read ") + path);
    QStringList kept;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Only whole comment lines are dropped; a -- after code on the same line stays.
        if (!line.trimmed().startsWith(QLatin1String("--")))
            kept << line;
    }
    conn.exec(kept.join(QLatin1Char('\n')));
}

void createSchemaDatabase(const QString &name)
{
    {
        vm::DbSettings admin = testDbSettings();
        // With no database named, the connection can drop and create one that does not exist yet.
        admin.database.clear();
        vm::DbConnection conn(QStringLiteral("vmqt_admin"), admin);
        conn.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1` DEFAULT CHARACTER SET gbk").arg(name));
    }
    qputenv("VMQ_DATABASE", name.toUtf8());
    vm::DbConnection conn(QStringLiteral("vmqt_schema"), testDbSettings());
    loadSqlFile(conn, QStringLiteral(VMQ_SCHEMA_FILE));
}

void dropDatabase(const QString &name)
{
    vm::DbSettings admin = testDbSettings();
    admin.database.clear();
    vm::DbConnection conn(QStringLiteral("vmqt_admin"), admin);
    conn.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
}

bool haveTestServer()
{
    if (testDbPort() != 0)
        return true;
    std::fprintf(stderr, "start the test database first (scripts/test.sh or scripts/db.sh)\n");
    return false;
}

void DbTest::SetUp()
{
    ASSERT_NE(testDbPort(), 0) << "no test database: run scripts/test.sh (or set VMQ_TEST_DB_PORT)";
    // The pid and a per-process counter keep names apart between parallel test programs and
    // between tests in one program: vmqt_4242_0, then vmqt_4242_1.
    m_name = QStringLiteral("vmqt_%1_%2").arg(getpid()).arg(g_seq.fetchAndAddRelaxed(1));
    createSchemaDatabase(m_name);
    m_db = std::make_unique<vm::DbConnection>(QStringLiteral("vmqt_main"), testDbSettings());
}

void DbTest::TearDown()
{
    m_db.reset();
    // Empty when SetUp stopped at its port assertion, so there is nothing to drop.
    if (m_name.isEmpty())
        return;
    // A DbError from the drop is swallowed, and the test's outcome stands.
    try {
        dropDatabase(m_name);
    } catch (const vm::DbError &) {
    }
}

std::unique_ptr<vm::DbConnection> DbTest::connect(const QString &name)
{
    static QAtomicInt n;
    // Each unnamed connection takes a new name from a process-wide counter: vmqt_c0, vmqt_c1, and
    // so on.
    const QString cn = name.isEmpty() ? QStringLiteral("vmqt_c%1").arg(n.fetchAndAddRelaxed(1)) : name;
    return std::make_unique<vm::DbConnection>(cn, testDbSettings());
}

} // namespace vmtest
