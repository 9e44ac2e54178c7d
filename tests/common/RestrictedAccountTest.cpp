// The programs' work through an account with only the rights the README grants
// the site's PCs: a number drawn, a desk call, a verification at the gate.
#include "DayCounter.h"
#include "DeskTestSupport.h"
#include "DispatchFlow.h"
#include "VerifyFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
using namespace verifytest;

// The only rights given to the per-test account, on the test database alone; the first test shows
// they are enough for the desk and gate work.
const QString kSiteRights = QStringLiteral("SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX");

// Statements as the local administrator, over the test server's socket.
void asAdministrator(const QStringList &statements)
{
    const QString name = QStringLiteral("vmqt_socket_admin");
    {
        // The QSqlDatabase handle lives in its own block so that it is gone before removeDatabase,
        // which Qt requires for a connection still in use.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        admin.setHostName(QStringLiteral("localhost"));
        admin.setUserName(QStringLiteral("root"));
        admin.setPassword(QString::fromLatin1(vm::kDbPassword));
        // The socket sits in the same folder as the test server's port file, so root logs in
        // locally without a network account.
        admin.setConnectOptions(QStringLiteral("UNIX_SOCKET=")
                                + QFileInfo(QStringLiteral(VMQ_TEST_DB_PORT_FILE)).dir().filePath(QStringLiteral("mysqld.sock")));
        ASSERT_TRUE(admin.open()) << admin.lastError().text().toStdString();
        for (const QString &sql : statements) {
            QSqlQuery q(admin);
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

class RestrictedAccountTest : public VerifyFixture {
protected:
    void SetUp() override
    {
        VerifyFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_account = QStringLiteral("'vmqsite%1'@'127.0.0.1'").arg(getpid());
        // The account is dropped first, so one left behind by an aborted run with the same id does
        // not make CREATE USER fail.
        asAdministrator({QStringLiteral("DROP USER IF EXISTS %1").arg(m_account),
                         QStringLiteral("CREATE USER %1 IDENTIFIED BY '%2'").arg(m_account, QString::fromLatin1(vm::kDbPassword)),
                         QStringLiteral("GRANT %1 ON `%2`.* TO %3").arg(kSiteRights, databaseName(), m_account)});
        vm::DbSettings s = vmtest::testDbSettings();
        s.user = QStringLiteral("vmqsite%1").arg(getpid());
        // This connection uses the restricted account and the usual test password; everything the
        // test checks through limited() runs with kSiteRights only.
        m_site = std::make_unique<vm::DbConnection>(QStringLiteral("restricted"), s);
        m_log = std::make_unique<verify::DayLog>(m_dir.filePath(QStringLiteral("VMVerify.txt")));
    }
    void TearDown() override
    {
        // The restricted session is closed before its account is dropped.
        m_site.reset();
        asAdministrator({QStringLiteral("DROP USER IF EXISTS %1").arg(m_account)});
        VerifyFixture::TearDown();
    }

    vm::DbConnection &limited() { return *m_site; }
    verify::VerifyDevices devices() { return {voice, screen, gate, *m_log, web, clock}; }

private:
    QString m_account;
    QTemporaryDir m_dir;
    std::unique_ptr<vm::DbConnection> m_site;
    std::unique_ptr<verify::DayLog> m_log;
};
} // namespace

TEST_F(RestrictedAccountTest, NumberingCallAndVerificationNeedNoMoreRights)
{
    // A number from the shared day counter.
    const vm::CounterGroup group{2, QStringLiteral("C1"), 0, 0};
    // A fresh day counter for the group hands out 1, then 2.
    EXPECT_EQ(vm::drawSortNumber(limited(), group), 1);
    EXPECT_EQ(vm::drawSortNumber(limited(), group), 2);

    // The desk's call of the next signed-in candidates.
    desktest::addSignedIn(db(), 2, 2, QStringLiteral("C1"));
    desk::DispatchFlow desk(limited(), desk::Operator{QStringLiteral("7"), QStringLiteral("op1"), QStringLiteral("王五")});
    desk.readSettings();
    desk.createCallRec();
    desk::DispatchGroup g;
    g.testSub = 2;
    g.carTypeChosen = true;
    g.carType = QStringLiteral("C1");
    const desk::CallOutcome called = desk.ButtonCall(g, 5, 1);
    EXPECT_TRUE(called.success) << called.message.toStdString();
    EXPECT_EQ(called.called, 2);

    // The gate's verification of a called candidate.
    db().exec(QStringLiteral("delete from student_info"));
    StudentRow row;
    row.sub = 2;
    row.carModel = 0;
    row.sort = 5;
    row.signIn = 3;
    row.canVerify = 1;
    const int id = addStudent(db(), row);
    cfg.CarModelEX = 2;
    verify::VerifyFlow gateFlow(limited(), cfg, site, devices());
    // The verification counts only if it returns "1", marks the row as verified and opens the gate
    // exactly once.
    EXPECT_EQ(gateFlow.TryVerify(kId, verify::VerifySource::Card, kName), QStringLiteral("1"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select HasVerify from student_info where id=%1").arg(id)), 1);
    EXPECT_EQ(gate.opened, 1);
}

TEST_F(RestrictedAccountTest, TheAccountReachesNothingElse)
{
    // Each of these needs a right outside kSiteRights or outside its database: creating a
    // database, reading the server's user table, dropping a table, or writing a server-side file.
    EXPECT_THROW(limited().exec(QStringLiteral("create database vmqueue_other")), vm::DbError);
    EXPECT_THROW(limited().exec(QStringLiteral("select user from mysql.user")), vm::DbError);
    EXPECT_THROW(limited().exec(QStringLiteral("drop table ground_info")), vm::DbError);
    EXPECT_THROW(limited().exec(QStringLiteral("select 1 into outfile '/tmp/vmq_outfile_probe'")), vm::DbError);
}
