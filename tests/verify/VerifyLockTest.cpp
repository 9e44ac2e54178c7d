// The candidate's row is decided under its row lock: what another program
// commits while the gate waits for the lock is what the gate decides on.
#include "VerifyFlow.h"
#include "VerifyTestSupport.h"

#include "TestDb.h"

#include <QTemporaryDir>
#include <QThread>

#include <future>

#include <gtest/gtest.h>

namespace {
using namespace verifytest;

class VerifyLockTest : public vmtest::DbTest {
protected:
    // Connections of this database inside the gate's locked read: the desk's
    // own read has finished, so one there is waiting for the desk's lock.
    int lockWaits()
    {
        return db().scalar(QStringLiteral("select count(*) from information_schema.processlist where "
                                          "lower(db) = lower(:db) and info like 'select * from student_info where "
                                          "id=% For Update'"),
                           {{QStringLiteral("db"), databaseName()}})
            .toInt();
    }
};

struct GateRun {
    QString result;
    QStringList shown;
    int opened = 0;
};

TEST_F(VerifyLockTest, CallWithdrawnWhileTheGateWaitsIsRefused)
{
    const int id = addStudent(db(), StudentRow{});
    QTemporaryDir dir;
    auto desk = connect(QStringLiteral("desk"));
    vm::Transaction tx(*desk);
    desk->exec(QStringLiteral("select * from student_info where id=:id For Update"), {{QStringLiteral("id"), id}});
    desk->exec(QStringLiteral("update student_info set CanVerify=0 where id=:id"), {{QStringLiteral("id"), id}});

    auto gateRun = std::async(std::launch::async, [&] {
        auto station = connect(QStringLiteral("station"));
        verify::VerifyConfig cfg;
        verify::SiteSettings site;
        vm::ManualTickClock clock(100000);
        RecordingVoice voice;
        RecordingScreen screen;
        RecordingGate gate;
        verify::DayLog log(dir.filePath(QStringLiteral("VMVerify.txt")));
        StubWebChecks web(QStringLiteral("http://127.0.0.1:1"));
        verify::VerifyFlow flow(*station, cfg, site, {voice, screen, gate, log, web, clock});
        GateRun run;
        run.result = flow.TryVerify(kId, verify::VerifySource::Tcp);
        run.shown = screen.shown;
        run.opened = gate.opened;
        return run;
    });
    bool waiting = false;
    for (int i = 0; i < 400 && !waiting; ++i) {
        waiting = lockWaits() > 0;
        if (!waiting)
            QThread::msleep(25);
    }
    EXPECT_TRUE(waiting) << "the gate reads the row FOR UPDATE";
    tx.commit();

    const GateRun run = gateRun.get();
    EXPECT_EQ(run.result, QStringLiteral("0"));
    EXPECT_EQ(run.shown, QStringList{QStringLiteral("5号请等候！")});
    EXPECT_EQ(run.opened, 0);
    EXPECT_EQ(intOf(db(), QStringLiteral("select HasVerify from student_info where id=%1").arg(id)), 0);
}

// The gate's lock wait times out on a row another program holds. This gate
// does not admit the row's subject, and its checks never ran: refused with
// "验证失败！" and nothing opened, although the row was verified elsewhere.
TEST_F(VerifyLockTest, LockTimeOutNeverLetsARefusedCandidateThrough)
{
    StudentRow verifiedElsewhere;
    verifiedElsewhere.hasVerify = 1;
    const int id = addStudent(db(), verifiedElsewhere);
    QTemporaryDir dir;
    auto desk = connect(QStringLiteral("desk"));
    vm::Transaction tx(*desk);
    desk->exec(QStringLiteral("select * from student_info where id=:id For Update"), {{QStringLiteral("id"), id}});

    auto station = connect(QStringLiteral("station"));
    verify::VerifyConfig cfg;
    cfg.Sub2 = QStringLiteral("0");
    verify::SiteSettings site;
    vm::ManualTickClock clock(100000);
    RecordingVoice voice;
    RecordingScreen screen;
    RecordingGate gate;
    verify::DayLog log(dir.filePath(QStringLiteral("VMVerify.txt")));
    StubWebChecks web(QStringLiteral("http://127.0.0.1:1"));
    verify::VerifyFlow flow(*station, cfg, site, {voice, screen, gate, log, web, clock});
    // The station's session waits its full lock time-out for the desk's row.
    EXPECT_EQ(flow.TryVerify(kId, verify::VerifySource::Tcp), QStringLiteral("0"));
    tx.commit();

    EXPECT_EQ(screen.shown, QStringList{QStringLiteral("验证失败！")});
    EXPECT_EQ(voice.spoken, QStringList{QStringLiteral("验证失败！")});
    EXPECT_EQ(gate.opened, 0);
    const QStringList logged = logTexts(readGbkLines(log.fileName()));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("错误信息: ") + kId + QStringLiteral("：Lock wait timeout")))
        << logged[0].toStdString();
}

} // namespace
