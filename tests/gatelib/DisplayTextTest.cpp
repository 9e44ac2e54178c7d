// Display and voice texts: default texts by voice code and the length limits.
#include "Ptr516Line.h"

#include "Gbk.h"

#include <functional>

namespace gatetest {
namespace {

// One row of the default-text table: the voice code passed to both display operations, and the
// text the frame must carry for it, or nullptr when that code has no default and the frame's text
// part must be empty.
struct DefaultTextCase {
    int voiceCode;
    const char *text;   // nullptr: no default text
};

class Ptr516DefaultTextTest : public Ptr516Line, public testing::WithParamInterface<DefaultTextCase> {};

// Frame offsets of the display-text layout: 8 + 5 the length, 8 + 7 the text.
TEST_P(Ptr516DefaultTextTest, NullTextOrLengthZeroSendsTheVoiceCodesText)
{
    // Every frame gets a one-byte success reply, so neither call waits out a timeout.
    answer(replyFrame(1));
    // The frame carries text in GBK, so the table's text is encoded the same way. The assert makes
    // every non-null table text exactly ten bytes long, which keeps the length checks below the
    // same for every row.
    const QByteArray expected = GetParam().text ? vm::toGbk(QString::fromUtf8(GetParam().text)) : QByteArray();
    ASSERT_TRUE(!GetParam().text || expected.size() == 10);

    // Both calls ask for the default text in different ways: MjFuncHz passes a text but length 0,
    // and MjBufFuncHz passes length 33 but a null text.
    GX_MjFuncHz(1, 1, 0, 0, 0, GetParam().voiceCode, 0, 0, 0, "ignored");
    GX_MjBufFuncHz(1, 1, 0, 0, 0, GetParam().voiceCode, 0, 33, 0, nullptr);
    ASSERT_EQ(line.written.size(), 2u);
    for (const Bytes &frame : line.written) {
        // Only the low byte of the voice code goes out, so the 0x151 row expects 0x51 here and the
        // same text as 0x51.
        EXPECT_EQ(frame[8 + 3], GetParam().voiceCode & 0xFF);
        EXPECT_EQ(frame[8 + 5], int(expected.size()));
        // The data length is seven fixed bytes plus the text, for example 7 + 10 = 17 for a
        // default text and 7 for a code without one.
        EXPECT_EQ(frame[7], int(expected.size()) + 7);
        // The text runs from offset 15 to just before the frame's last byte, which is the check
        // byte; hence size minus 16.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(frame.data()) + 15, int(frame.size()) - 16), expected);
    }
}

// Case names are decimal: 0x51 becomes Code81 and 0x151 becomes Code337, so two codes with the
// same low byte still get distinct names.
INSTANTIATE_TEST_SUITE_P(VoiceCodes, Ptr516DefaultTextTest, testing::Values(
    DefaultTextCase{0x0F, nullptr},
    DefaultTextCase{0x10, "↑请进    "},
    DefaultTextCase{0x1B, "↑请进    "},
    DefaultTextCase{0x1C, "↑欢迎光临"},
    DefaultTextCase{0x28, "↑谢谢    "},
    DefaultTextCase{0x42, "↑半票    "},
    DefaultTextCase{0x43, "↑儿童票  "},
    DefaultTextCase{0x51, "↑员工卡  "},
    DefaultTextCase{0x151, "↑员工卡  "},   // only the low byte counts
    DefaultTextCase{0x5F, "↑免费票  "},
    DefaultTextCase{0x6D, "↑夜场票  "},
    DefaultTextCase{0x7B, "××无效票"},
    DefaultTextCase{0x8A, "××无效票"},
    DefaultTextCase{0x8B, "↑团体票  "},
    DefaultTextCase{0x99, "↑年票    "},
    DefaultTextCase{0xA7, "↑月票    "},
    DefaultTextCase{0xB6, "↑优惠票  "},
    DefaultTextCase{0xC2, "↑普通票  "},
    DefaultTextCase{0xD0, "↑老年票  "},
    DefaultTextCase{0xE0, "↑成人票  "},
    DefaultTextCase{0xEE, "↑成人票  "},
    DefaultTextCase{0xEF, "          "},
    DefaultTextCase{0xF3, "          "},
    DefaultTextCase{0xF4, nullptr},
    DefaultTextCase{0xFF, nullptr}),
    [](const auto &info) { return "Code" + std::to_string(info.param.voiceCode); });

// One text operation with the frame offset of its length byte, the length that must go out, and
// the frame's data length after the cut.
struct CutCase {
    const char *name;
    std::function<int(const char *text)> call;
    int lengthOffset;   // frame offset of the sent length byte
    int sent;           // the length that goes out
    int dataLength;     // the frame's data length
};

class Ptr516TextCutTest : public Ptr516Line, public testing::WithParamInterface<CutCase> {};

TEST_P(Ptr516TextCutTest, LongTextsAreCut)
{
    answer(replyFrame(1));
    // At 300 bytes, the text is longer than any operation's limit, so each row shows where its cut
    // lands.
    const std::string text(300, 'x');
    EXPECT_EQ(GetParam().call(text.c_str()), 0);
    ASSERT_EQ(line.written.size(), 1u);
    const Bytes &frame = line.written[0];
    EXPECT_EQ(frame[GetParam().lengthOffset], GetParam().sent);
    EXPECT_EQ(frame[7], GetParam().dataLength);
    // A frame is eight header bytes, the data and one check byte, so its size is the data length
    // plus 9.
    EXPECT_EQ(frame.size(), std::size_t(GetParam().dataLength) + 9);
}

// The Hz voice operations cut at 42 bytes whatever length is asked above that, so MjFuncHz ends at
// 7 + 42 = 49 data bytes. MjCashHz1 adds four amount bytes, a length byte, the "9" with its zero
// and two more bytes: 4 + 1 + 2 + 2 + 42 = 51. With length 0 it sends no text even when one is
// given. DispHz and Direct2Seril cut at 240, plus their length byte.
INSTANTIATE_TEST_SUITE_P(Limits, Ptr516TextCutTest, testing::Values(
    CutCase{"MjFuncHz60", [](const char *t) { return GX_MjFuncHz(1, 1, 0, 0, 0, 0x51, 0, 60, 0, t); }, 13, 42, 49},
    CutCase{"MjBufFuncHz43", [](const char *t) { return GX_MjBufFuncHz(1, 1, 0, 0, 0, 0x51, 0, 43, 0, t); }, 13, 42, 49},
    CutCase{"MjFuncHz42", [](const char *t) { return GX_MjFuncHz(1, 1, 0, 0, 0, 0x51, 0, 42, 0, t); }, 13, 42, 49},
    CutCase{"MjWavHz60", [](const char *t) { return GX_MjWavHz(1, 1, 0, 0, 60, 0, t); }, 10, 42, 46},
    CutCase{"MjWavHzNull", [](const char *) { return GX_MjWavHz(1, 1, 0, 0, 60, 0, nullptr); }, 10, 0, 4},
    CutCase{"MjCashHz1Text60", [](const char *t) { return GX_MjCashHz1(1, 1, 0, 1, "9", 60, 0, t); }, 15, 42, 51},
    CutCase{"MjCashHz1NoText", [](const char *) { return GX_MjCashHz1(1, 1, 0, 1, "9", 0, 0, "x"); }, 15, 0, 9},
    CutCase{"DispHz250", [](const char *t) { return GX_DispHz(1, 1, 250, t); }, 8, 240, 241},
    CutCase{"Direct2Seril250", [](const char *t) {
        return GX_Direct2Seril(1, 1, 250, reinterpret_cast<const unsigned char *>(t));
    }, 8, 240, 241}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace gatetest
