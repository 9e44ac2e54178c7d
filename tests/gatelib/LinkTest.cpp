// Opening and closing the port, the write retries, and the library's own exports.
#include "Ptr516Line.h"

#include <cstring>

namespace gatetest {
namespace {

using Calls = std::vector<std::string>;

// Fresh library state without an open port.
class Ptr516ClosedLine : public Ptr516Line {
protected:
    // Starts from the base fixture, which opened port 1, then wipes the library's port state and
    // the recorded calls, so each test begins with no port open and an empty call log.
    void SetUp() override
    {
        Ptr516Line::SetUp();
        ptr516::resetPortState();
        line.calls.clear();
    }
};

TEST_F(Ptr516ClosedLine, InitComSetsTheLineUpInOrder)
{
    // InitCom returns the port number. 0x70D reaches setLine as 13, its low byte, and the line is
    // set up as open, setLine, flow off, DTR and RTS raised, rate query, then write timeout.
    EXPECT_EQ(GX_InitCom(3, 0x70D), 3);
    EXPECT_EQ(line.calls, (Calls{"open 3", "setLine 3 13 0x3B", "flow 3 0", "dtr 3 1", "rts 3 1", "rate 3",
                                 "writeTimeout 3 100"}));
    EXPECT_EQ(ptr516::portState().open, 1);
}

// A line rate the memory line reports, and the write timeout in milliseconds that InitCom must
// derive from it.
struct RateCase {
    int rate;
    int writeTimeout;
};

class Ptr516WriteTimeoutTest : public Ptr516ClosedLine, public testing::WithParamInterface<RateCase> {};

TEST_P(Ptr516WriteTimeoutTest, FollowsTheLineRate)
{
    // The rate must be set before InitCom, because InitCom reads it while setting up the port.
    line.rate = GetParam().rate;
    ASSERT_EQ(GX_InitCom(1, 13), 1);
    EXPECT_EQ(line.calls.back(), "writeTimeout 1 " + std::to_string(GetParam().writeTimeout));
}

// Rates of 30 and above all get the 100 ms floor, and zero or negative rates get 3000 ms, the same
// as rate 1.
INSTANTIATE_TEST_SUITE_P(Table, Ptr516WriteTimeoutTest, testing::Values(
    RateCase{1, 3000}, RateCase{7, 426}, RateCase{10, 300}, RateCase{29, 102}, RateCase{30, 100},
    RateCase{960, 100}, RateCase{0, 3000}, RateCase{-5, 3000}),
    [](const auto &info) {
        const int rate = info.param.rate;
        // Test names cannot contain a minus sign, so -5 is named RateMinus5.
        return (rate < 0 ? "RateMinus" : "Rate") + std::to_string(rate < 0 ? -rate : rate);
    });

// The base fixture left port 1 open, so reopening it closes it first.
TEST_F(Ptr516Line, InitComOnTheOpenPortClosesItFirst)
{
    EXPECT_EQ(GX_InitCom(1, 13), 1);
    ASSERT_GE(line.calls.size(), 2u);
    EXPECT_EQ(line.calls[0], "close 1");
    EXPECT_EQ(line.calls[1], "open 1");
}

TEST_F(Ptr516Line, InitComOnAnotherPortClosesTheCurrentOne)
{
    EXPECT_EQ(GX_InitCom(4, 13), 4);
    EXPECT_EQ(line.calls[0], "close 1");
    EXPECT_EQ(line.calls[1], "open 4");
}

// A failed open returns -1 and leaves the port closed. Later operations then show the not-open
// notice and never touch the line.
TEST_F(Ptr516ClosedLine, FailedOpenLeavesThePortClosed)
{
    line.openResults = {-5};
    EXPECT_EQ(GX_InitCom(2, 13), -1);
    EXPECT_EQ(line.calls, Calls{"open 2"});
    line.calls.clear();
    EXPECT_EQ(GX_MjOpenDoor(2, 1, 1, 10), -1);
    EXPECT_EQ(host.notices, Calls{"提示: 串口没有打开"});
    EXPECT_TRUE(line.calls.empty());
}

// If the line settings are refused after a good open, the port is closed again and the library
// counts it as closed.
TEST_F(Ptr516ClosedLine, RefusedSettingsCloseThePortAgain)
{
    line.setLineResults = {-1};
    EXPECT_EQ(GX_InitCom(2, 13), -1);
    EXPECT_EQ(line.calls, (Calls{"open 2", "setLine 2 13 0x3B", "close 2"}));
    EXPECT_EQ(ptr516::portState().open, 0);
}

// Each operation on a closed port shows its own notice, three calls giving three notices, and none
// of them writes.
TEST_F(Ptr516Line, AfterCloseComEveryOperationShowsTheNoticeOnce)
{
    EXPECT_EQ(GX_CloseCom(1), 0);
    EXPECT_EQ(GX_MjOpenDoor(1, 1, 1, 10), -1);
    EXPECT_EQ(GX_IDRBeep(1, 1, 1), 0);
    EXPECT_EQ(GX_IDRSetAddr(1, 1, 1, 100), -1);
    EXPECT_EQ(host.notices.size(), 3u);
    EXPECT_EQ(count("write"), 0);
}

// A program without windows (this one exports no way to show a box): the
// library's own host writes the notice to standard error.
TEST_F(Ptr516ClosedLine, WithoutWindowsTheNoticeGoesToStandardError)
{
    // With no host set, the library falls back to its own host, which writes the caption, the text
    // and a newline to standard error.
    ptr516::setHost(nullptr);
    testing::internal::CaptureStderr();
    const int result = GX_MjOpenDoor(1, 1, 1, 10);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(written, "提示: 串口没有打开\n");
    EXPECT_TRUE(line.calls.empty());
}

// A write that keeps failing gets seven attempts, 11 bytes each for the door frame. Each attempt
// sets the line, flushes it, writes, closes and reopens, with a 100 ms sleep per attempt.
TEST_F(Ptr516Line, SendTriesSevenWritesReopeningAfterEach)
{
    line.writeResults.assign(7, -1);
    EXPECT_EQ(GX_MjOpenDoor(1, 1, 1, 10), -1);
    Calls attempt = {"setLine 1 13 0x1B", "flush 1 0", "write 1 11", "close 1", "open 1"};
    Calls expected;
    for (int i = 0; i < 7; ++i)
        expected.insert(expected.end(), attempt.begin(), attempt.end());
    EXPECT_EQ(line.calls, expected);
    EXPECT_EQ(host.sleeps, std::vector<int>(7, 100));
}

TEST_F(Ptr516Line, AWriteThatWorksOnTheThirdAttemptGoesOnToTheReply)
{
    // Two failed writes and then a working third, after which the reply is read and its result
    // returned.
    line.writeResults = {-1, -1};
    answer(replyFrame(2));
    EXPECT_EQ(GX_MjOpenDoor(1, 1, 1, 10), 2);
    EXPECT_EQ(count("write"), 3);
}

TEST_F(Ptr516Line, ReopenIsTriedTwice)
{
    // One failed write leads to a reopen. Its first try fails and the second works, which gives
    // two 100 ms sleeps.
    line.writeResults = {-1};
    line.openResults = {-1};   // the first re-open fails, the second works
    answer(replyFrame(1));
    EXPECT_EQ(GX_MjOpenDoor(1, 1, 1, 10), 0);
    EXPECT_EQ(host.sleeps, (std::vector<int>{100, 100}));
}

// A re-open that fails twice ends the send with -1 whatever the open said, so
// that no failure reads as a count of bytes written.
TEST_F(Ptr516Line, ReopenFailingTwiceGivesMinusOne)
{
    line.writeResults = {-1};
    line.openResults = {5, 7};
    // The single write fails and both reopens fail, so no read is attempted.
    EXPECT_EQ(GX_IDRSetAddr(1, 1, 2, 100), -1);
    EXPECT_EQ(count("write"), 1);
    EXPECT_EQ(count("read"), 0);
    // The library still counts the port as open and tries the line again.
    line.calls.clear();
    answer(replyFrame(1));
    EXPECT_EQ(GX_MjOpenDoor(1, 1, 1, 10), 0);
    EXPECT_TRUE(host.notices.empty());
}

// A byte timeout set before InitCom still applies after it, replacing the 30 ms used otherwise,
// while the door operation's read keeps its 100 ms total.
TEST_F(Ptr516Line, ByteTimeOutHoldsForLaterReadsAcrossInitCom)
{
    EXPECT_EQ(GX_SetByteTimeOut(50), 0);
    ASSERT_EQ(GX_InitCom(1, 13), 1);
    GX_MjOpenDoor(1, 1, 1, 10);
    EXPECT_EQ(line.readTotalMs, 100);
    EXPECT_EQ(line.readInterByteMs, 50);
}

TEST(Ptr516LibraryExportsTest, GetVerWritesSevenBytes)
{
    char version[9];
    std::memset(version, '#', sizeof version);
    EXPECT_EQ(GX_GetVer(0, version), 1);
    // Exactly seven bytes are written, the six characters and their terminating zero; the eighth
    // byte keeps its '#'.
    EXPECT_EQ(std::string(version, 7), std::string("Ver252", 7));
    EXPECT_EQ(version[7], '#');
    // A null buffer gives -1, and SetSleeD accepts any value and returns 0.
    EXPECT_EQ(GX_GetVer(0, nullptr), -1);
    EXPECT_EQ(SetSleeD(12345), 0);
}

} // namespace
} // namespace gatetest
