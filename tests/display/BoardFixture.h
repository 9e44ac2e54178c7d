/*
 * Base fixture for board tests. It points a DisplayConfig at the test database with an 800 by 600
 * board and gives each test its own log folder. Its helpers write candidate rows, call rows and
 * call settings straight into the tables, the way the desk would leave them. Tests seed rows with
 * these helpers, run board code over cfg and read what it logged through logText.
 */
#pragma once
#include "DisplayConfig.h"
#include "UnitCallFunction.h"

#include "DebugLogFolder.h"
#include "StudentRows.h"
#include "TestDb.h"

namespace displaytest {

// A board configured against the test database, logging into a folder of its own.
class BoardTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        cfg.Server = QStringLiteral("127.0.0.1");
        cfg.Port = vmtest::testDbPort();
        cfg.TestB = QStringLiteral("1");
        cfg.TestB1 = QStringLiteral("1");
        cfg.W = 800;
        cfg.H = 600;
        cfg.L = 10;
    }

    // A null QString binds as NULL; the columns want the empty text.
    static QString notNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

    // One candidate of today (or `dayOffset` days away); `carModel` 1 is the new model.
    void addCandidate(int testSub, const QString &carType, int carModel, int sortSeq, int kscc = 0,
                      const QString &name = QStringLiteral("张三"),
                      const QString &idCard = QStringLiteral("110101199001011234"), int signIn = 1, int hasVerify = 0,
                      int dayOffset = 0)
    {
        // Columns are passed by name. With the defaults a candidate is signed in with
        // SignInSequence 1, has HasVerify 0 and is dated today unless dayOffset moves it.
        vmtest::insertStudent(db(),
                              {{QStringLiteral("TestSub"), testSub},
                               {QStringLiteral("CarType"), carType},
                               {QStringLiteral("CarModel"), carModel},
                               {QStringLiteral("SortSequence"), sortSeq},
                               {QStringLiteral("SignInSequence"), signIn},
                               {QStringLiteral("KSCC"), kscc},
                               {QStringLiteral("Name"), name},
                               {QStringLiteral("IDCardNum"), idCard},
                               {QStringLiteral("HasVerify"), hasVerify}},
                              dayOffset);
    }

    // A call row as the desk's dispatch leaves it.
    int addCall(int testSub, const QString &carType, int carModel, int maxSeq, int kscc = 0)
    {
        // carType goes through notNull, so addCall(1, QString(), ...) stores empty text rather
        // than NULL. HasCall=0 leaves the row unclaimed, ready for a board's poll.
        db().exec(QStringLiteral("insert into call_param set TestDate=CURRENT_DATE, TestSub=:s, CarType=:c, CarModel=:m,"
                                 " KSCC=:k, CallNo=1, CallTimes=1, CallNoTotal=1, MaxSequence=:q, HasCall=0"),
                  {{"s", testSub}, {"c", notNull(carType)}, {"m", carModel}, {"k", kscc}, {"q", maxSeq}});
        // LAST_INSERT_ID is kept per connection, so this returns the id of the insert just made on
        // db().
        return db().scalar(QStringLiteral("select LAST_INSERT_ID()")).toInt();
    }

    void setCallSettings(int callTimes, int callTimeSpace, const QString &content)
    {
        // The update has no where clause, so it rewrites every settings row.
        db().exec(QStringLiteral("update baseinfo_set set CallTimes=:t, CallTimeSpace=:p, CallContent=:c"),
                  {{"t", callTimes}, {"p", callTimeSpace}, {"c", content}});
    }

    QString logText() const { return m_log.text(); }

    display::DisplayConfig cfg;
    vmtest::DebugLogFolder m_log;
};

} // namespace displaytest
