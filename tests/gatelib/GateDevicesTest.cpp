// The base form's gate devices: the relay frame over a serial port, and the
// controller port through the built libPTR516.so.
#include "GateDevices.h"

#include "PTR516.h"
#include "PtyPeer.h"

#include <QSerialPort>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using vmtest::PtyPeer;

// One relay setting: the address and check as hex text, the direction as text, and the frame
// expected in hex, or nullptr when fromSettings must throw.
struct RelayCase {
    const char *name;
    const char *address;
    const char *direction;
    const char *check;
    const char *frame;   // hex; nullptr: refused
};

class GateSerialFrameTest : public testing::TestWithParam<RelayCase> {};

TEST_P(GateSerialFrameTest, FromSettings)
{
    // GateRelaySettings is built from Latin-1 text, the same way the settings would supply it.
    const vm::GateRelaySettings relay{QString::fromLatin1(GetParam().address),
                                      QString::fromLatin1(GetParam().direction),
                                      QString::fromLatin1(GetParam().check)};
    if (!GetParam().frame) {
        EXPECT_THROW(vm::GateSerialFrame::fromSettings(relay), vm::GateDeviceError);
        return;
    }
    // The frame is five bytes: EB, the address, 40 or 41 for the direction, 00, and the check.
    EXPECT_EQ(vm::GateSerialFrame::fromSettings(relay).toByteArray().toHex(' ').toUpper(), GetParam().frame);
}

// Direction "0" gives 40, and any other text gives 41, including "", "00" and "x". Address and
// check take one to any number of hex digits in either case and with leading zeros, as long as the
// value is at most FF. A 0x prefix, a sign, a blank on either side, an empty text or a value above
// FF is refused.
INSTANTIATE_TEST_SUITE_P(Table, GateSerialFrameTest, testing::Values(
    RelayCase{"Forward", "0A", "0", "1F", "EB 0A 40 00 1F"},
    RelayCase{"Back", "0A", "1", "1F", "EB 0A 41 00 1F"},
    RelayCase{"LowerCase", "0a", "x", "1f", "EB 0A 41 00 1F"},
    RelayCase{"EmptyDirection", "0A", "", "1F", "EB 0A 41 00 1F"},
    RelayCase{"DirectionZeroZero", "0A", "00", "1F", "EB 0A 41 00 1F"},
    RelayCase{"Extremes", "FF", "0", "0", "EB FF 40 00 00"},
    RelayCase{"LeadingZeros", "0000A", "0", "1F", "EB 0A 40 00 1F"},
    RelayCase{"EmptyAddress", "", "0", "1F", nullptr},
    RelayCase{"NotHex", "G1", "0", "1F", nullptr},
    RelayCase{"TooBig", "100", "0", "1F", nullptr},
    RelayCase{"Prefixed", "0x0A", "0", "1F", nullptr},
    RelayCase{"Negative", "-1", "0", "1F", nullptr},
    RelayCase{"LeadingBlank", " 0A", "0", "1F", nullptr},
    RelayCase{"EmptyCheck", "0A", "0", "", nullptr},
    RelayCase{"CheckTooBig", "0A", "0", "1FF", nullptr},
    RelayCase{"TrailingBlank", "0A", "0", "1F ", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// The peer holds the other end of port 9, so the test sees exactly what the relay would receive.
TEST(GateRelayTest, SendsTheFrameAndDiscardsTheRelaysAnswer)
{
    PtyPeer peer(9);
    ASSERT_TRUE(peer.ok());
    QSerialPort comm;
    // SetupMSComm opens the port at 9600 baud.
    vm::SetupMSComm(9, comm);
    ASSERT_TRUE(comm.isOpen());
    EXPECT_EQ(comm.baudRate(), 9600);

    // Bytes already waiting from the relay must not survive the send.
    peer.send("stale");
    vm::SendMSCommFrame(comm, {QStringLiteral("0A"), QStringLiteral("0"), QStringLiteral("1F")});
    EXPECT_EQ(peer.receive(5).toHex(' ').toUpper(), "EB 0A 40 00 1F");
    // Nothing is left to read after the send, and nothing more arrives within 50 ms, so the
    // "stale" bytes were discarded rather than left for the next reader.
    EXPECT_EQ(comm.bytesAvailable(), 0);
    EXPECT_FALSE(comm.waitForReadyRead(50));

    // A relay that never answers changes nothing.
    vm::SendMSCommFrame(comm, {QStringLiteral("0A"), QStringLiteral("7"), QStringLiteral("1F")});
    // Direction "7" is neither "0" nor empty, and it sends 41.
    EXPECT_EQ(peer.receive(5).toHex(' ').toUpper(), "EB 0A 41 00 1F");
}

// An unopened port and an unparsable address each raise GateDeviceError, and the bad address
// writes nothing at all.
TEST(GateRelayTest, BadSettingsAndPortsRaise)
{
    PtyPeer peer(9);
    ASSERT_TRUE(peer.ok());
    QSerialPort comm;
    // The port has not been set up yet, so sending raises.
    EXPECT_THROW(vm::SendMSCommFrame(comm, {QStringLiteral("0A"), QStringLiteral("0"), QStringLiteral("1F")}),
                 vm::GateDeviceError);
    vm::SetupMSComm(9, comm);
    EXPECT_THROW(vm::SendMSCommFrame(comm, {QStringLiteral("ZZ"), QStringLiteral("0"), QStringLiteral("1F")}),
                 vm::GateDeviceError);
    // The refused frame never reaches the peer, even after waiting 150 ms.
    EXPECT_TRUE(peer.receive(1, 150).isEmpty());

    // When VMQ_COM10 points to a device path that does not exist, SetupMSComm for port 10 raises
    // instead of leaving the port half set up.
    qputenv("VMQ_COM10", "/nonexistent/tty");
    QSerialPort missing;
    EXPECT_THROW(vm::SetupMSComm(10, missing), vm::GateDeviceError);
    qunsetenv("VMQ_COM10");
}

// The test loads libPTR516.so itself and calls GX_MjOpenDoor directly. Opening through
// OpenControllerCom only makes that raw call write to port 8 if both share the library's one port
// state.
TEST(GateControllerTest, OpenAndCloseGoThroughTheLibrarysPortState)
{
    PtyPeer peer(8);
    ASSERT_TRUE(peer.ok());
    void *library = dlopen("libPTR516.so", RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto openDoor = reinterpret_cast<decltype(&GX_MjOpenDoor)>(dlsym(library, "GX_MjOpenDoor"));
    ASSERT_NE(openDoor, nullptr);

    // A port text with a trailing character is refused before any port is opened.
    EXPECT_FALSE(vm::OpenControllerCom(QStringLiteral("8x")));
    EXPECT_TRUE(vm::OpenControllerCom(QStringLiteral("8")));
    // A text that is no port the settings take reaches no library call: port 8 stays open.
    for (const char *unusable : {"abc", "0", "-8", "100"})
        EXPECT_FALSE(vm::OpenControllerCom(QString::fromLatin1(unusable))) << unusable;
    // The frame goes out, but the peer never answers, so the call returns -1.
    EXPECT_EQ(openDoor(8, 1, 1, 10), -1);   // nobody answers
    EXPECT_EQ(peer.receive(11).toHex(' ').toUpper(), "AA 00 00 00 01 02 6A 02 01 0A CA");

    // An unusable text closes nothing, and the next line closes port 8.
    vm::CloseControllerCom(QStringLiteral("abc"));
    vm::CloseControllerCom(QStringLiteral("8"));
    // Once port 8 is closed, the same call fails without writing, so the peer sees nothing for 150
    // ms.
    EXPECT_EQ(openDoor(8, 1, 1, 10), -1);
    EXPECT_TRUE(peer.receive(1, 150).isEmpty());

    // Port 8 mapped to a path that does not exist makes OpenControllerCom report failure instead
    // of raising.
    qputenv("VMQ_COM8", "/nonexistent/tty");
    EXPECT_FALSE(vm::OpenControllerCom(QStringLiteral("8")));
}

// Every operation resolves by its name in the built library, the decorated
// one included; nothing else of the library's insides is visible.
TEST(GateControllerTest, LibraryExportsEveryOperationByName)
{
    // The names below must resolve one by one; a missing one is reported by name.
    void *library = dlopen("libPTR516.so", RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : {"GX_InitCom", "GX_CloseCom", "GX_IDRReadID", "GX_GetVer", "GX_IDRBeep", "GX_IDRSetBps",
                             "GX_IDRSetAddr", "GX_IDRBeepLoop", "GX_IDRReadIDHex", "GX_SetByteTimeOut", "GX_MjFunc",
                             "GX_MjBufFunc", "GX_LoadKey", "GX_SetCardPara", "GX_DispHz", "GX_MjWavHz",
                             "GX_MjBufFuncHz", "GX_MjFuncHz", "GX_MjOpenDoor", "GX_MjCashHz1", "GX_DownBlackList",
                             "GX_DownMulBlackList", "GX_ClearBlackList", "GX_DelBlackList", "GX_ReadListRec",
                             "GX_ClearListRec", "GX_GetSysSt", "GX_SetClk", "GX_SysReSet", "GX_GetDataIndex",
                             "GX_ClearAllData", "GX_PalyMulWav", "GX_SearchAddr", "GX_DownBlackListWithDate",
                             "GX_Direct2Seril", "GX_Direct2SerilWithAck", "_SetSleeD@4"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // The decorated export is called through a plain int(int) pointer and returns 0.
    const auto sleeD = reinterpret_cast<int (*)(int)>(dlsym(library, "_SetSleeD@4"));
    ASSERT_NE(sleeD, nullptr);
    EXPECT_EQ(sleeD(100), 0);
    // A C++-mangled internal function of the library does not resolve; only the GX_ names and the
    // decorated one are exported.
    EXPECT_EQ(dlsym(library, "_ZN6ptr5169SendFrameEiiiRKNS_9FrameDataE"), nullptr);
}

} // namespace
