/*
 * Gives each desk screen test a live test database, a site folder whose VMQueue.conf points at the
 * test server as user Admin, a desk data module opened from that folder, and a context joining the
 * module, the recording prompter and a signed-in Admin operator. SetUp builds these in that order,
 * and TearDown drops the context before the module, both ahead of the database base class.
 */
#pragma once
#include "DeskContext.h"
#include "Prompter.h"
#include "RecordingPrompter.h"
#include "TDMDesk.h"
#include "TestDb.h"
#include "TestSite.h"

#include <gtest/gtest.h>

#include <memory>

namespace desktest {

// The desk's questions are answered Yes unless a test says otherwise.
class RecordingPrompter : public vmtest::RecordingPrompter {
public:
    // Yes by default lets every confirmation question in a flow go ahead; a test sets answer to
    // false to take the refusing branch.
    RecordingPrompter() { answer = true; }
};

class DeskFormTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        m_site.writeConf(QStringLiteral("VMQueue.conf"),
                         QStringLiteral("[default]\r\nServer=127.0.0.1\r\nPort=%1\r\nUser=Admin\r\n").arg(vmtest::testDbPort()));
        m_dm = std::make_unique<desk::TDMDesk>(m_site.binDir());
        m_ctx = std::make_unique<desk::DeskContext>(
            desk::DeskContext{*m_dm, m_prompter, m_site.binDir(), {QStringLiteral("1"), QStringLiteral("Admin"),
                                                                    QStringLiteral("系统管理员")}});
    }
    void TearDown() override
    {
        m_ctx.reset();
        m_dm.reset();
        vmtest::DbTest::TearDown();
    }

    vmtest::TestSite m_site;
    RecordingPrompter m_prompter;
    std::unique_ptr<desk::TDMDesk> m_dm;
    std::unique_ptr<desk::DeskContext> m_ctx;
};

} // namespace desktest
