// What each operation makes of a reply, of silence and of a send of nothing.
#include "Ptr516Line.h"

#include <functional>

namespace gatetest {
namespace {

// Shared output buffer for calls whose written bytes these rows do not check; withAck passes its
// first byte as the length.
unsigned char g_out[256];
// Zero-filled inputs of the lengths the calls take; the rows compare only return values.
const unsigned char kKey[6] = {};
const unsigned char kTwo[2] = {};
const unsigned char kSeven[7] = {};

// One table row: the replies the line gives, the call, and the value it must return; name also
// becomes the test's name.
struct ResultCase {
    const char *name;
    std::function<int()> call;
    std::vector<Bytes> reply;   // empty: the controller stays silent
    int result;
};

class Ptr516ResultTest : public Ptr516Line, public testing::WithParamInterface<ResultCase> {};

// The replies are handed to the fixture's line before the call reads; a row with no replies leaves
// the line silent.
TEST_P(Ptr516ResultTest, Result)
{
    answer(GetParam().reply);
    EXPECT_EQ(GetParam().call(), GetParam().result);
}

// Door opening: status 1 and 0 give 0, 2 passes through, and 3 and 0xFF give -2; silence and the
// frame from replyFrame(1, {}, 1, 0) give -1.
auto door = [] { return GX_MjOpenDoor(1, 1, 1, 10); };
// Returns the status read as a signed byte, so 0x85 (133) becomes 133 - 256 = -123; silence and a
// reply with 17 data bytes give 254.
auto setAddr = [] { return GX_IDRSetAddr(1, 1, 2, 100); };
auto loadKey = [] { return GX_LoadKey(1, 1, kKey, 100); };
// Passes the status through (7) but gives 0, not an error, when the controller is silent.
auto setBps = [] { return GX_IDRSetBps(1, 1, 2, 100); };
// Needs 30 data bytes: with 30 the status 4 comes back, with 29 the call gives -1.
auto sysSt = [] { return GX_GetSysSt(1, 1, g_out); };
// Maps the status like the door call: 1 gives 0, 2 gives 2 and 9 gives -2.
auto withAck = [] { return GX_Direct2SerilWithAck(1, 1, 1, kKey, g_out, g_out + 1); };
// The count is two data bytes, high byte first, so 01 02 gives 258. With one data byte, the check
// byte 0x55 fills the low half (0x0155). With none, the check byte is the high half over a zero
// (0x5500).
auto mulBlackList = [] { return GX_DownMulBlackList(1, 1, g_out, 2); };
// n data bytes of 0x11; only the reply length matters to the rows using it.
Bytes data(int n) { return Bytes(static_cast<std::size_t>(n), 0x11); }

// Row traces: ClearBlackList reads its data byte as signed, so 0xFE gives -2, while status 1 with
// no data leaves the check byte 0x55 positive. ClearListRec returns its data byte, 5. SysReSet
// turns 0xF0 into 240 - 256 = -16. SetClk takes 7 data bytes but gives -1 with 6.
INSTANTIATE_TEST_SUITE_P(Table, Ptr516ResultTest, testing::Values(
    ResultCase{"DoorStatus1", door, {replyFrame(1)}, 0},
    ResultCase{"DoorStatus0", door, {replyFrame(0)}, 0},
    ResultCase{"DoorStatus2", door, {replyFrame(2)}, 2},
    ResultCase{"DoorStatus3", door, {replyFrame(3)}, -2},
    ResultCase{"DoorStatusFF", door, {replyFrame(0xFF)}, -2},
    ResultCase{"DoorSilence", door, {}, -1},
    ResultCase{"DoorBadCheck", door, {replyFrame(1, {}, 1, 0)}, -1},
    ResultCase{"DispHzStatus2", [] { return GX_DispHz(1, 1, 1, "x"); }, {replyFrame(2)}, 2},
    ResultCase{"SetAddrStatusValue", setAddr, {replyFrame(0x85)}, -123},
    ResultCase{"SetAddrSilence", setAddr, {}, 254},
    ResultCase{"SetCardParaSilence", [] { return GX_SetCardPara(1, 1, 1, 2, 3, 100); }, {}, 254},
    ResultCase{"LoadKeyStatus", loadKey, {replyFrame(3)}, 3},
    ResultCase{"LoadKeySilence", loadKey, {}, 254},
    ResultCase{"SetBpsStatus", setBps, {replyFrame(7)}, 7},
    ResultCase{"SetBpsSilence", setBps, {}, 0},
    ResultCase{"BeepSilence", [] { return GX_IDRBeep(1, 1, 1); }, {}, 0},
    ResultCase{"BeepLoopStatus", [] { return GX_IDRBeepLoop(1, 1, 1, 2, 3); }, {replyFrame(2)}, 2},
    // The reader's setting replies must fit its 20-byte record area.
    ResultCase{"SetAddrReplyTooLong", setAddr, {replyFrame(1, data(17))}, 254},
    ResultCase{"DoorReplyTooLong", door, {replyFrame(1, data(37))}, -1},
    ResultCase{"ClearBlackListSigned", [] { return GX_ClearBlackList(1, 1); }, {replyFrame(1, {0xFE})}, -2},
    // Without data the check byte stands where the data byte would be (55 01 AA: 0xFE).
    ResultCase{"ClearBlackListNoData", [] { return GX_ClearBlackList(1, 1); }, {replyFrame(0xAA)}, -2},
    ResultCase{"ClearBlackListNoDataPositive", [] { return GX_ClearBlackList(1, 1); }, {replyFrame(1)}, 0x55},
    ResultCase{"ClearBlackListSilence", [] { return GX_ClearBlackList(1, 1); }, {}, -1},
    ResultCase{"ClearListRec", [] { return GX_ClearListRec(1, 1); }, {replyFrame(1, {0x05})}, 5},
    ResultCase{"ClearListRecNoData", [] { return GX_ClearListRec(1, 1); }, {replyFrame(0xAA)}, -2},
    ResultCase{"DelBlackListNoData", [] { return GX_DelBlackList(1, 1, 0, "1"); }, {replyFrame(1)}, 0x55},
    ResultCase{"DelBlackListSilence", [] { return GX_DelBlackList(1, 1, 0, "1"); }, {}, -1},
    ResultCase{"ClearAllData", [] { return GX_ClearAllData(1, 1, kTwo); }, {replyFrame(1, {0x01, 0x02})}, 258},
    // The two-byte counts follow the blacklist download: a short reply is the
    // answer, its check byte (55 .. 01 01 01: 0x55) or a zero filling in.
    ResultCase{"ClearAllDataShort", [] { return GX_ClearAllData(1, 1, kTwo); }, {replyFrame(1, {0x01})}, 0x0155},
    ResultCase{"ClearAllDataNoData", [] { return GX_ClearAllData(1, 1, kTwo); }, {replyFrame(1)}, 0x5500},
    ResultCase{"ClearAllDataSilence", [] { return GX_ClearAllData(1, 1, kTwo); }, {}, -1},
    ResultCase{"MulBlackList", mulBlackList, {replyFrame(1, {0x01, 0x02})}, 258},
    ResultCase{"MulBlackListShort", mulBlackList, {replyFrame(1, {0x01})}, 0x0155},
    ResultCase{"MulBlackListNoData", mulBlackList, {replyFrame(1)}, 0x5500},
    ResultCase{"MulBlackListBadCheck", mulBlackList, {replyFrame(1, {}, 1, 0)}, -1},
    ResultCase{"MulBlackListSilence", mulBlackList, {}, -1},
    ResultCase{"SysReSet", [] { return GX_SysReSet(1, 1, kSeven); }, {replyFrame(0xF0)}, -16},
    ResultCase{"GetSysSt", sysSt, {replyFrame(4, data(30))}, 4},
    ResultCase{"GetSysStShort", sysSt, {replyFrame(0, data(29))}, -1},
    ResultCase{"GetSysStSilence", sysSt, {}, -1},
    ResultCase{"GetDataIndexShort", [] { return GX_GetDataIndex(1, 1, 0, g_out); }, {replyFrame(0, data(51))}, -1},
    ResultCase{"SetClkShort", [] { return GX_SetClk(1, 1, g_out); }, {replyFrame(0, data(6))}, -1},
    ResultCase{"WithAckStatus1", withAck, {replyFrame(1)}, 0},
    ResultCase{"WithAckStatus2", withAck, {replyFrame(2)}, 2},
    ResultCase{"WithAckStatus9", withAck, {replyFrame(9)}, -2},
    ResultCase{"WithAckSilence", withAck, {}, -1},
    ResultCase{"SearchAddr", [] { return GX_SearchAddr(1, g_out); }, {replyFrame(1, {}, 0x3C)}, 1},
    ResultCase{"SearchAddrSilence", [] { return GX_SearchAddr(1, g_out); }, {}, -1}),
    [](const auto &info) { return std::string(info.param.name); });

struct EmptySendCase {
    const char *name;
    std::function<int()> call;
    int result;
    bool reads;
};

class Ptr516EmptySendTest : public Ptr516Line, public testing::WithParamInterface<EmptySendCase> {};

// A write that takes no bytes: most operations give 0 and read nothing; the
// reader's address and parameter settings give -1; the key load goes on to
// read (and, the controller having got nothing, hears nothing).
TEST_P(Ptr516EmptySendTest, Result)
{
    line.writeResults = {0};
    EXPECT_EQ(GetParam().call(), GetParam().result);
    // Comparing count("read") with reads tells a call that returns after the write from one that
    // goes on to read.
    EXPECT_EQ(count("read") > 0, GetParam().reads);
}

// The ReadId row clears g_out[0], the count the call takes from its buffer, so it asks for no
// bytes.
INSTANTIATE_TEST_SUITE_P(Table, Ptr516EmptySendTest, testing::Values(
    EmptySendCase{"Door", door, 0, false},
    EmptySendCase{"SetAddr", setAddr, -1, false},
    EmptySendCase{"LoadKey", loadKey, 254, true},
    EmptySendCase{"SetBps", setBps, 0, false},
    EmptySendCase{"GetSysSt", sysSt, 0, false},
    EmptySendCase{"ReadId", [] { g_out[0] = 0; return GX_IDRReadID(1, 1, g_out, 100); }, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Ptr516Line, CopiedRepliesLandInTheCallersBuffer)
{
    unsigned char state[30] = {};
    // Bytes A0 to BD are all distinct, so a shifted or partial copy would show.
    Bytes block(30);
    for (int i = 0; i < 30; ++i)
        block[std::size_t(i)] = std::uint8_t(0xA0 + i);
    answer(replyFrame(0, block));
    EXPECT_EQ(GX_GetSysSt(1, 1, state), 0);
    EXPECT_EQ(Bytes(state, state + 30), block);

    // SetClk uses the buffer both ways: the time it sends is replaced by the seven reply bytes.
    unsigned char clock[7] = {0x24, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    answer(replyFrame(0, {0x25, 0x12, 0x31, 0x23, 0x59, 0x58, 0x07}));
    EXPECT_EQ(GX_SetClk(1, 1, clock), 0);
    EXPECT_EQ(toHex(Bytes(clock, clock + 7)), "25 12 31 23 59 58 07");

    // out starts zeroed, so out[3] still being 0 shows that the call did not write it; length gets
    // the count of received bytes.
    unsigned char length = 0, out[128] = {};
    answer(replyFrame(0, {0x01, 0x02, 0x03}));
    EXPECT_EQ(GX_Direct2SerilWithAck(1, 1, 1, kKey, &length, out), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(toHex(Bytes(out, out + 4)), "01 02 03 00");

    unsigned char address = 0;
    // The third replyFrame argument comes back in address, with the result 1.
    answer(replyFrame(1, {}, 0x3C));
    EXPECT_EQ(GX_SearchAddr(1, &address), 1);
    EXPECT_EQ(address, 0x3C);
}

// wanted goes into out[0] before the call; out is the hex text of all ten bytes after it.
struct ReadIdCase {
    const char *name;
    int wanted;
    std::vector<Bytes> reply;
    int result;
    const char *out;   // the ten bytes afterwards
};

class Ptr516ReadIdTest : public Ptr516Line, public testing::WithParamInterface<ReadIdCase> {};

TEST_P(Ptr516ReadIdTest, FillsTheCallersTenBytes)
{
    answer(GetParam().reply);
    // The nine bytes after the count start as 9, so any byte the call leaves alone would show.
    unsigned char out[10] = {static_cast<unsigned char>(GetParam().wanted), 9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(GX_IDRReadID(1, 1, out, 100), GetParam().result);
    EXPECT_EQ(toHex(Bytes(out, out + 10)), GetParam().out);
}

// With 4 wanted and 5 sent, out[0] becomes 5, bytes 1 to 4 take the first data bytes and the rest
// become 0x30. Status 2 still copies but returns 1. A refused or silent read leaves all ten bytes
// at 0x30, the count included.
INSTANTIATE_TEST_SUITE_P(Table, Ptr516ReadIdTest, testing::Values(
    ReadIdCase{"FourOfFive", 4, {replyFrame(1, {1, 2, 3, 4, 5})}, 0, "05 01 02 03 04 30 30 30 30 30"},
    ReadIdCase{"StatusNotOne", 2, {replyFrame(2, {1, 2})}, 1, "02 01 02 30 30 30 30 30 30 30"},
    ReadIdCase{"NoneWanted", 0, {replyFrame(1)}, 0, "00 30 30 30 30 30 30 30 30 30"},
    // More wanted than came: refused, never copied from past the data.
    ReadIdCase{"MoreWantedThanSent", 6, {replyFrame(1, {1, 2, 3, 4, 5})}, -1, "30 30 30 30 30 30 30 30 30 30"},
    ReadIdCase{"Silence", 4, {}, -1, "30 30 30 30 30 30 30 30 30 30"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace gatetest
