/*
 * Builds one VerifyFlow for a test on its own "station" connection to the test database, with
 * recording voice, screen and gate, a manual clock, a day log in a temporary directory, and web
 * checks aimed at a stub server thread. SetUp runs the base DbTest setup first, then the
 * connection, day log and flow, because the flow is handed the connection and log. Tests drive
 * TryVerify through verify() and read back the student row, the GBK day log, the debug log and the
 * stub.
 */
#pragma once
#include "VerifyFlow.h"
#include "VerifyTestSupport.h"

#include "DebugLogFolder.h"
#include "TestDb.h"
#include "WebStub.h"

#include <QTemporaryDir>

#include <memory>

namespace verifytest {

// One station's decision against the test database, with recording devices and
// the web clients pointed at a service stub.
class VerifyFixture : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_station = connect(QStringLiteral("station"));
        m_log = std::make_unique<verify::DayLog>(m_dir.filePath(QStringLiteral("VMVerify.txt")));
        m_flow = std::make_unique<verify::VerifyFlow>(*m_station, cfg, site,
                                                      verify::VerifyDevices{voice, screen, gate, *m_log, web, clock});
    }

    QString verify(const QString &key, verify::VerifySource source, const QString &name = kName)
    {
        return m_flow->TryVerify(key, source, name);
    }
    verify::VerifyFlow &flow() { return *m_flow; }
    verify::DayLog &dayLogFile() { return *m_log; }
    vm::DbConnection &station() { return *m_station; }

    int hasVerify(int id)
    {
        return intOf(db(), QStringLiteral("select HasVerify from student_info where id=%1").arg(id));
    }
    bool verifyTimeSet(int id)
    {
        return intOf(db(), QStringLiteral("select VerifyTime is not null from student_info where id=%1").arg(id)) == 1;
    }
    QStringList dayLog() const { return logTexts(readGbkLines(m_log->fileName())); }
    QString debugLog() const { return m_debugLog.text(); }
    vmtools::WebStub &stub() { return m_stub.stub(); }

    verify::VerifyConfig cfg;
    verify::SiteSettings site;
    vm::ManualTickClock clock{100000};
    RecordingVoice voice;
    RecordingScreen screen;
    RecordingGate gate;
    vmtools::WebStubThread m_stub;
    // Members are built in declaration order, so m_stub exists and has its base address when web
    // is constructed from it.
    StubWebChecks web{m_stub.base()};

private:
    vmtest::DebugLogFolder m_debugLog;
    QTemporaryDir m_dir;
    std::unique_ptr<vm::DbConnection> m_station;
    std::unique_ptr<verify::DayLog> m_log;
    // Declared last so it is destroyed first, before the log, the connection and the device
    // members it was given.
    std::unique_ptr<verify::VerifyFlow> m_flow;
};

} // namespace verifytest
