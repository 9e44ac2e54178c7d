// The exact bytes each kind of operation puts on the line.
#include "Ptr516Line.h"

#include <functional>

namespace gatetest {
namespace {

// One operation, the call that sends its frame, and the whole frame it must put on the line in
// upper-case hex.
struct FrameCase {
    const char *name;
    std::function<int()> call;
    const char *frame;
};

// These are fixed inputs for the operations that send a record, key, list or buffer. Their bytes
// show up in order in the expected frames.
const unsigned char kRecord[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const unsigned char kKey[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
const unsigned char kSeven[7] = {1, 2, 3, 4, 5, 6, 7};
const unsigned char kList[4] = {0x10, 0x11, 0x20, 0x21};
const unsigned char kPass[3] = {1, 2, 3};
const unsigned char kAck[2] = {0xAA, 0xBB};
const unsigned char kTwo[2] = {0xA5, 0x5A};
// The output buffer shared by every row whose operation reads a reply into caller memory. It is
// 256 bytes, more than the 60 data bytes any reply here carries.
unsigned char g_out[256];

// Each frame is AA 00, then 00 for byte-address operations or the address's high byte for store
// operations, then the address's low byte, 02, the command, the data length, the data, and a check
// byte. The check byte is the XOR of everything before it. For OpenDoor, AA^01^02^6A^02^01^0A =
// CA. In the byte-address row, 0x1234, 0x101 and 0x20A go out as 34, 01 and 0A. In
// DownBlackListWithDate, 1234567 is sent as the three bytes 12 D6 87, which is 0x12D687.
const FrameCase kFrames[] = {
    {"OpenDoor", [] { return GX_MjOpenDoor(1, 1, 1, 10); }, "AA 00 00 00 01 02 6A 02 01 0A CA"},
    // Byte-address operations send only the low byte of the address.
    {"OpenDoorByteAddress", [] { return GX_MjOpenDoor(1, 0x1234, 0x101, 0x20A); }, "AA 00 00 00 34 02 6A 02 01 0A FF"},
    {"SearchAddr", [] { return GX_SearchAddr(1, g_out); }, "AA 00 00 00 FF 02 61 00 36"},
    {"ReadId", [] { g_out[0] = 0; return GX_IDRReadID(1, 5, g_out, 100); }, "AA 00 00 00 05 02 61 00 CC"},
    {"ReadIdHex", [] { g_out[0] = 0; return GX_IDRReadIDHex(1, 5, g_out, 100); }, "AA 00 00 00 05 02 61 00 CC"},
    {"SetAddr", [] { return GX_IDRSetAddr(1, 1, 0x107, 100); }, "AA 00 00 00 01 02 63 01 07 CC"},
    {"SetCardPara", [] { return GX_SetCardPara(1, 1, 1, 2, 3, 100); }, "AA 00 00 00 01 02 6E 04 01 02 03 01 C2"},
    {"LoadKey", [] { return GX_LoadKey(1, 1, kKey, 100); }, "AA 00 00 00 01 02 6F 06 A0 A1 A2 A3 A4 A5 C1"},
    {"SetBps", [] { return GX_IDRSetBps(1, 1, 4, 100); }, "AA 00 00 00 01 02 62 01 04 CE"},
    {"Beep", [] { return GX_IDRBeep(1, 1, 2); }, "AA 00 00 00 01 02 64 01 02 CE"},
    {"BeepLoop", [] { return GX_IDRBeepLoop(1, 1, 1, 2, 3); }, "AA 00 00 00 01 02 65 03 01 02 03 CF"},
    {"MjFunc", [] { return GX_MjFunc(1, 1, 1, 2, 3, 4, 5); }, "AA 00 00 00 01 02 69 05 01 02 03 04 05 C4"},
    {"MjBufFunc", [] { return GX_MjBufFunc(1, 1, 1, 2, 3, 4, 5); }, "AA 00 00 00 01 02 6D 05 01 02 03 04 05 C0"},
    {"MjFuncHz", [] { return GX_MjFuncHz(1, 1, 1, 2, 3, 0x51, 5, 4, 7, "ABCD"); },
     "AA 00 00 00 01 02 70 0B 01 02 03 51 05 04 07 41 42 43 44 81"},
    {"MjBufFuncHz", [] { return GX_MjBufFuncHz(1, 1, 1, 2, 3, 0x51, 5, 4, 7, "ABCD"); },
     "AA 00 00 00 01 02 71 0B 01 02 03 51 05 04 07 41 42 43 44 80"},
    {"MjWavHz", [] { return GX_MjWavHz(1, 1, 1, 2, 2, 4, "hi"); }, "AA 00 00 00 01 02 72 06 01 02 02 04 68 69 D9"},
    // The amount goes with its terminating zero.
    {"MjCashHz1", [] { return GX_MjCashHz1(1, 1, 9, 4, "12.5", 2, 5, "OK"); },
     "AA 00 00 00 01 02 73 0E 00 00 00 09 05 31 32 2E 35 00 02 05 4F 4B C3"},
    {"PalyMulWav", [] { return GX_PalyMulWav(1, 1, 1, 2, kList); }, "AA 00 00 00 01 02 74 06 01 02 10 11 20 21 D8"},
    {"DispHz", [] { return GX_DispHz(1, 1, 3, "abc"); }, "AA 00 00 00 01 02 6F 04 03 61 62 63 A1"},
    // Store operations send the whole 16-bit address, high byte first.
    {"DownBlackList", [] { return GX_DownBlackList(1, 0x1234, kRecord); },
     "AA 00 00 12 34 02 31 0F 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F B0"},
    {"DownBlackListWithDate", [] { return GX_DownBlackListWithDate(1, 1, "1234567", "20251231"); },
     "AA 00 00 00 01 02 31 0F 12 D6 87 25 12 31 00 00 00 00 00 00 00 00 00 D2"},
    {"DownMulBlackList", [] { return GX_DownMulBlackList(1, 1, kRecord, 1); },
     "AA 00 00 00 01 02 35 16 01 14 00 00 FF 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 00 60"},
    {"ClearBlackList", [] { return GX_ClearBlackList(1, 0x1234); }, "AA 00 00 12 34 02 32 00 BC"},
    {"DelBlackList", [] { return GX_DelBlackList(1, 1, 99, "1234567"); }, "AA 00 00 00 01 02 33 04 03 12 D6 87 DE"},
    {"ReadListRec", [] { return GX_ReadListRec(1, 1, 0x01020304, 0x10005, g_out); },
     "AA 00 00 00 01 02 38 06 01 02 03 04 00 05 96"},
    {"ClearListRec", [] { return GX_ClearListRec(1, 1); }, "AA 00 00 00 01 02 39 00 90"},
    {"GetSysSt", [] { return GX_GetSysSt(1, 1, g_out); }, "AA 00 00 00 01 02 36 00 9F"},
    {"SetClk", [] {
         // The seven clock bytes are copied into the frame unchanged and in the same order.
         unsigned char clock[7] = {0x24, 0x12, 0x31, 0x23, 0x59, 0x58, 0x02};
         return GX_SetClk(1, 1, clock);
     }, "AA 00 00 00 01 02 37 07 24 12 31 23 59 58 02 BE"},
    {"SysReSet", [] { return GX_SysReSet(1, 1, kSeven); }, "AA 00 00 00 01 02 2A 07 01 02 03 04 05 06 07 84"},
    {"GetDataIndex", [] { return GX_GetDataIndex(1, 1, 3, g_out); }, "AA 00 00 00 01 02 41 01 03 EA"},
    {"ClearAllData", [] { return GX_ClearAllData(1, 1, kTwo); }, "AA 00 00 00 01 02 42 02 A5 5A 16"},
    {"Direct2Seril", [] { return GX_Direct2Seril(1, 1, 3, kPass); }, "AA 00 00 00 01 02 75 04 03 01 02 03 DB"},
    {"Direct2SerilWithAck", [] { return GX_Direct2SerilWithAck(1, 1, 2, kAck, g_out, g_out + 1); },
     "AA 00 00 00 01 02 76 03 02 AA BB CF"},
};

class Ptr516FrameTest : public Ptr516Line, public testing::WithParamInterface<FrameCase> {};

TEST_P(Ptr516FrameTest, SendsExactlyTheseBytes)
{
    // The reply carries 60 zero data bytes, so operations that read data into g_out get a full
    // answer. Only the first frame written is compared.
    answer(replyFrame(1, Bytes(60, 0)));
    GetParam().call();
    ASSERT_FALSE(line.written.empty());
    EXPECT_EQ(toHex(line.written.front()), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, Ptr516FrameTest, testing::ValuesIn(kFrames),
                         [](const auto &info) { return std::string(info.param.name); });

// XorSum folds bytes with XOR, so a length of 0 yields the starting value 0.
TEST(Ptr516XorSumTest, NothingGivesZeroAndEveryByteCounts)
{
    // These are the SearchAddr frame's bytes without its check byte: AA^FF = 55, 55^02 = 57 and
    // 57^61 = 36, the 0x36 that closes that frame.
    const std::uint8_t bytes[] = {0xAA, 0x00, 0x00, 0x00, 0xFF, 0x02, 0x61, 0x00};
    EXPECT_EQ(ptr516::XorSum(bytes, 0), 0);
    EXPECT_EQ(ptr516::XorSum(bytes, 8), 0x36);
}

} // namespace
} // namespace gatetest
