/*
 * Tests vm::connectServer and vm::startFromConfig against the test database. connectServer reopens
 * a data module on a named server with the port and timeout held in its settings. startFromConfig
 * decides, from how the config file was read, whether to start, to run the settings dialog (a
 * callback counted here), or to end, and whether the file's server is copied into the data module.
 */
#include "ProgramSettings.h"

#include "TestDb.h"

#include <gtest/gtest.h>

#include <ostream>

using vm::ConfigRead;

namespace {

class ConnectServerTest : public vmtest::DbTest {};

TEST_F(ConnectServerTest, ReconnectsToTheGivenServer)
{
    auto dm = connect(QStringLiteral("dm"));
    // With a 2 s timeout and port 1, the first attempt fails without a long wait.
    dm->settings().connectTimeoutSec = 2;
    dm->settings().port = 1;
    EXPECT_FALSE(vm::connectServer(*dm, QStringLiteral("127.0.0.1")));
    // A failed attempt leaves the connection closed.
    EXPECT_FALSE(dm->isOpen());
    dm->settings().port = vmtest::testDbPort();
    EXPECT_TRUE(vm::connectServer(*dm, QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(dm->isOpen()) << "the connection stays open";
    // After success, the named server is kept in the settings.
    EXPECT_EQ(dm->settings().server, QStringLiteral("127.0.0.1"));
}

struct StartCase {
    const char *label;
    ConfigRead read;
    bool noServerEnds;
    bool asks;           // the settings dialog runs
    bool stillOpen;      // the connection open before is left alone
    bool takesServer;    // the file's server goes to the data module
};

std::ostream &operator<<(std::ostream &os, const StartCase &c) { return os << c.label; }

class StartFromConfigTest : public vmtest::DbTest, public testing::WithParamInterface<StartCase> {};

TEST_P(StartFromConfigTest, DecidesBetweenStartAndDialog)
{
    const StartCase &c = GetParam();
    auto dm = connect(QStringLiteral("dm"));
    dm->open();
    const QString before = dm->settings().server;
    for (const bool dialogSaysOk : {false, true}) {
        // Reopened on each pass, because some cases close the connection.
        dm->open();
        int asked = 0;
        const bool started = vm::startFromConfig(c.read, QStringLiteral("fileserver"), *dm,
                                                 [&] {
                                                     ++asked;
                                                     return dialogSaysOk;
                                                 },
                                                 c.noServerEnds);
        EXPECT_EQ(asked, c.asks ? 1 : 0);
        // Starts when the file was read Ready, or when the dialog ran and answered OK.
        EXPECT_EQ(started, c.read == ConfigRead::Ready || (c.asks && dialogSaysOk));
        EXPECT_EQ(dm->isOpen(), c.stillOpen);
        EXPECT_EQ(dm->settings().server, c.takesServer ? QStringLiteral("fileserver") : before);
        // The server is restored so the second pass compares against the same value.
        dm->settings().server = before;
    }
}

// Missing and Unreadable close the connection and always ask. NoServer asks over the open
// connection unless noServerEnds, in which case it neither asks nor starts. Ready starts without
// asking either way and takes the file's server.
INSTANTIATE_TEST_SUITE_P(
    Table, StartFromConfigTest,
    testing::Values(StartCase{"ready", ConfigRead::Ready, false, false, true, true},
                    StartCase{"readyEvenWhereNoServerEnds", ConfigRead::Ready, true, false, true, true},
                    StartCase{"missing", ConfigRead::Missing, false, true, false, false},
                    StartCase{"unreadable", ConfigRead::Unreadable, false, true, false, false},
                    StartCase{"unreadableWhereNoServerEnds", ConfigRead::Unreadable, true, true, false, false},
                    StartCase{"noServerAsksOverTheOpenConnection", ConfigRead::NoServer, false, true, true, false},
                    StartCase{"noServerEnds", ConfigRead::NoServer, true, false, true, false}),
    [](const testing::TestParamInfo<StartCase> &info) { return std::string(info.param.label); });

} // namespace
