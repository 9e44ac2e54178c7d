// Bad arguments and bad line bytes: a negative result, never a crash or an
// overrun of the caller's buffers.
#include "Ptr516Line.h"

#include <climits>
#include <cstring>
#include <functional>
#include <random>

namespace gatetest {
namespace {

// A static array, so it starts zeroed; every case shares it, and kText gives text parameters the
// same bytes.
unsigned char g_buf[512];
const char *const kText = reinterpret_cast<const char *>(g_buf);

struct BadCase {
    const char *name;
    std::function<int()> call;
};

// Ptr516Line supplies answer, count and the recorded line; each BadCase is one call.
class Ptr516BadArgumentTest : public Ptr516Line, public testing::WithParamInterface<BadCase> {};

TEST_P(Ptr516BadArgumentTest, RefusedWithoutTouchingTheLine)
{
    // A valid reply is queued, so a call that reached the line would get an answer; a -1 can then
    // only come from the argument check.
    answer(replyFrame(0, Bytes(60, 0)));
    EXPECT_EQ(GetParam().call(), -1);
    // No write attempt at all: the refusal comes before anything goes out.
    EXPECT_EQ(count("write"), 0);
}

// Each row breaks one argument, with a null pointer or a negative or too large count, and keeps
// the others usable.
INSTANTIATE_TEST_SUITE_P(Table, Ptr516BadArgumentTest, testing::Values(
    BadCase{"GetVerNull", [] { return GX_GetVer(1, nullptr); }},
    BadCase{"ReadIdNull", [] { return GX_IDRReadID(1, 1, nullptr, 100); }},
    BadCase{"ReadIdHexNull", [] { return GX_IDRReadIDHex(1, 1, nullptr, 100); }},
    BadCase{"LoadKeyNull", [] { return GX_LoadKey(1, 1, nullptr, 100); }},
    BadCase{"DownBlackListNull", [] { return GX_DownBlackList(1, 1, nullptr); }},
    BadCase{"WithDateNullCard", [] { return GX_DownBlackListWithDate(1, 1, nullptr, "20250101"); }},
    BadCase{"MulBlackListNull", [] { return GX_DownMulBlackList(1, 1, nullptr, 2); }},
    BadCase{"MulBlackListNegative", [] { return GX_DownMulBlackList(1, 1, g_buf, -1); }},
    BadCase{"DelBlackListNull", [] { return GX_DelBlackList(1, 1, 0, nullptr); }},
    BadCase{"ReadListRecNull", [] { return GX_ReadListRec(1, 1, 0, 1, nullptr); }},
    BadCase{"GetSysStNull", [] { return GX_GetSysSt(1, 1, nullptr); }},
    BadCase{"SetClkNull", [] { return GX_SetClk(1, 1, nullptr); }},
    BadCase{"SysReSetNull", [] { return GX_SysReSet(1, 1, nullptr); }},
    BadCase{"GetDataIndexNull", [] { return GX_GetDataIndex(1, 1, 0, nullptr); }},
    BadCase{"ClearAllDataNull", [] { return GX_ClearAllData(1, 1, nullptr); }},
    BadCase{"SearchAddrNull", [] { return GX_SearchAddr(1, nullptr); }},
    BadCase{"DispHzNullText", [] { return GX_DispHz(1, 1, 3, nullptr); }},
    BadCase{"DispHzNegative", [] { return GX_DispHz(1, 1, -1, kText); }},
    BadCase{"DispHzMin", [] { return GX_DispHz(1, 1, INT_MIN, kText); }},
    BadCase{"Direct2SerilNull", [] { return GX_Direct2Seril(1, 1, 3, nullptr); }},
    BadCase{"Direct2SerilNegative", [] { return GX_Direct2Seril(1, 1, -5, g_buf); }},
    BadCase{"WithAckNullOut", [] { return GX_Direct2SerilWithAck(1, 1, 1, g_buf, g_buf, nullptr); }},
    BadCase{"WithAckNullLength", [] { return GX_Direct2SerilWithAck(1, 1, 1, g_buf, nullptr, g_buf); }},
    BadCase{"MjFuncHzNegative", [] { return GX_MjFuncHz(1, 1, 0, 0, 0, 0x51, 0, -1, 0, kText); }},
    BadCase{"MjWavHzNegative", [] { return GX_MjWavHz(1, 1, 0, 0, -1, 0, kText); }},
    BadCase{"CashNullAmount", [] { return GX_MjCashHz1(1, 1, 0, 3, nullptr, 0, 0, nullptr); }},
    BadCase{"CashNegativeAmount", [] { return GX_MjCashHz1(1, 1, 0, -1, kText, 0, 0, nullptr); }},
    BadCase{"CashNegativeText", [] { return GX_MjCashHz1(1, 1, 0, 1, kText, -3, 0, kText); }},
    BadCase{"PalyMulWavNull", [] { return GX_PalyMulWav(1, 1, 0, 2, nullptr); }},
    BadCase{"PalyMulWavNegative", [] { return GX_PalyMulWav(1, 1, 0, -1, g_buf); }},
    // Frames longer than 247 data bytes are refused.
    BadCase{"PalyMulWav123", [] { return GX_PalyMulWav(1, 1, 0, 123, g_buf); }},
    BadCase{"PalyMulWavHuge", [] { return GX_PalyMulWav(1, 1, 0, INT_MAX, g_buf); }},
    BadCase{"Cash248", [] { return GX_MjCashHz1(1, 1, 0, 198, kText, 42, 0, kText); }},
    BadCase{"CashHuge", [] { return GX_MjCashHz1(1, 1, 0, INT_MAX, kText, 0, 0, nullptr); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Ptr516Line, FramesOfExactly247DataBytesGoOut)
{
    answer(replyFrame(1));
    // 197 amount bytes and 42 text bytes give the largest cash frame; with 198 the Cash248 row
    // above is refused.
    EXPECT_EQ(GX_MjCashHz1(1, 1, 0, 197, kText, 42, 0, kText), 0);
    EXPECT_EQ(GX_PalyMulWav(1, 1, 0, 122, g_buf), 0);
    ASSERT_EQ(line.written.size(), 2u);
    // 256 bytes: 8 before the data, 247 data bytes and the check byte at the end.
    EXPECT_EQ(line.written[0].size(), 256u);
    // frame[7] holds the data length; 122 sounds give 246, and the PalyMulWav123 row above goes
    // past 247.
    EXPECT_EQ(line.written[1][7], 246);
}

// Whatever bytes the line brings, an operation gives one of its results and
// writes nothing past the buffers it was given.
TEST_F(Ptr516Line, RandomLineBytesNeverOverrunTheCallersBuffers)
{
    // A fixed seed makes each round repeatable; the failure message gives the round.
    std::mt19937 random(516);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 160), bursts(0, 3);
    // 64 bytes of 0xCD on each side of the 132-byte output area show any write before or after it.
    constexpr int kGuard = 64;
    for (int round = 0; round < 3000; ++round) {
        std::vector<Bytes> incoming;
        // Zero to three bursts of up to 160 random bytes, queued as what the line brings.
        for (int b = bursts(random); b > 0; --b) {
            Bytes burst(static_cast<std::size_t>(length(random)));
            for (auto &v : burst)
                v = static_cast<std::uint8_t>(byte(random));
            // Now and then a well-formed start, so the longer paths run too.
            if (!burst.empty() && byte(random) < 128)
                burst[0] = 0x55;
            incoming.push_back(burst);
        }
        answer(incoming);

        unsigned char area[kGuard + 132 + kGuard];
        std::memset(area, 0xCD, sizeof area);
        unsigned char *out = area + kGuard;
        int result = 0;
        switch (round % 5) {
        case 0: result = GX_GetSysSt(1, 1, out); break;
        case 1: result = GX_ReadListRec(1, 1, 0, 1, out); break;
        case 2: out[0] = 9; result = GX_IDRReadID(1, 1, out, 100); break;
        // The length goes to out and the data to out+1, the order the WithAckNullOut and
        // WithAckNullLength rows use; the limit is 129, one plus 128.
        case 3: result = GX_Direct2SerilWithAck(1, 1, 1, g_buf, out, out + 1); break;
        case 4: result = GX_DownMulBlackList(1, 1, g_buf, 1); break;
        }
        // Bytes each operation may write from out: 30 for GetSysSt, 10 for IDRReadID, 129 for the
        // acknowledged direct write, 126 for the rest; every byte outside must still be 0xCD.
        const std::size_t limit = round % 5 == 0 ? 30 : round % 5 == 2 ? 10 : round % 5 == 3 ? 129 : 126;
        for (std::size_t i = 0; i < sizeof area; ++i)
            if (i < kGuard || i >= kGuard + limit)
                ASSERT_EQ(area[i], 0xCD) << "round " << round << " byte " << i;
        // -128 is the lowest result; BlacklistTest reads status 0x80 back as -128.
        ASSERT_GE(result, -128) << "round " << round;
        // Cleared each round so every round starts with empty records.
        line.written.clear();
        line.calls.clear();
    }
}

} // namespace
} // namespace gatetest
