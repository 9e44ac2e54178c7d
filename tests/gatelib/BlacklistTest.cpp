// Blacklist downloads: the built record, the multi-record layout, and the
// exchange counts when the controller or the port fails.
#include "Ptr516Line.h"

#include <functional>

namespace gatetest {
namespace {

// The record's first three bytes hold the card as a number (123 gives 00 00 7B), the next three
// the date's last six hexadecimal digits (20251231 gives 25 12 31), then nine zeros.
struct RecordCase {
    const char *name;
    const char *card;
    const char *date;
    const char *record;   // the 15 bytes sent
};

class Ptr516BlacklistRecordTest : public Ptr516Line, public testing::WithParamInterface<RecordCase> {};

TEST_P(Ptr516BlacklistRecordTest, CardAndDateAreBuiltIntoTheRecord)
{
    // The reply's two data bytes, 00 07, are the count the call returns.
    answer(replyFrame(1, {0x00, 0x07}));
    EXPECT_EQ(GX_DownBlackListWithDate(1, 1, GetParam().card, GetParam().date), 7);
    ASSERT_EQ(line.written.size(), 1u);
    const Bytes &frame = line.written[0];
    // The data runs from frame[8] to the byte before the last, which is the check byte.
    EXPECT_EQ(toHex(Bytes(frame.begin() + 8, frame.end() - 1)), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(Table, Ptr516BlacklistRecordTest, testing::Values(
    RecordCase{"Plain", "1234567", "20251231", "12 D6 87 25 12 31 00 00 00 00 00 00 00 00 00"},
    RecordCase{"LeadingZeros", "0000001", "19990101", "00 00 01 99 01 01 00 00 00 00 00 00 00 00 00"},
    RecordCase{"LowerCaseHexDate", "1234567", "abcdefAB", "12 D6 87 CD EF AB 00 00 00 00 00 00 00 00 00"},
    // Only the first seven characters of the card count.
    RecordCase{"EighthCardCharacterIgnored", "12345678", "20251231", "12 D6 87 25 12 31 00 00 00 00 00 00 00 00 00"},
    // A shorter card text stops at its end.
    RecordCase{"ShortCard", "123", "20250101", "00 00 7B 25 01 01 00 00 00 00 00 00 00 00 00"},
    RecordCase{"EmptyCard", "", "20250101", "00 00 00 25 01 01 00 00 00 00 00 00 00 00 00"},
    // Other characters add their low four bits.
    RecordCase{"LetterInCard", "A", "20250101", "00 00 01 25 01 01 00 00 00 00 00 00 00 00 00"},
    // A date that is not eight hexadecimal characters falls back to 20991231.
    RecordCase{"DateWithDashes", "1234567", "2025-12-31", "12 D6 87 99 12 31 00 00 00 00 00 00 00 00 00"},
    RecordCase{"DateWithG", "1234567", "2025123G", "12 D6 87 99 12 31 00 00 00 00 00 00 00 00 00"},
    RecordCase{"ShortDate", "1234567", "2025", "12 D6 87 99 12 31 00 00 00 00 00 00 00 00 00"},
    RecordCase{"NullDate", "1234567", nullptr, "12 D6 87 99 12 31 00 00 00 00 00 00 00 00 00"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Ptr516Line, DownBlackListGivesTheControllersCountWhateverTheStatus)
{
    const unsigned char record[15] = {};
    // The status 0x33 is not zero, yet the two data bytes still come back, as 0x0102.
    answer(replyFrame(0x33, {0x01, 0x02}));
    EXPECT_EQ(GX_DownBlackList(1, 1, record), 0x0102);
}

// frames counts frames the line took, writes every write attempt including refused ones, and
// notices the entries in host.notices.
struct RetryCase {
    const char *name;
    std::function<void(Ptr516Line &, ptr516::MemoryLine &)> setUp;
    int result;
    int frames;        // frames the line took
    int writes;        // write attempts
    int notices;
};

class Ptr516BlacklistRetryTest : public Ptr516Line, public testing::WithParamInterface<RetryCase> {};

TEST_P(Ptr516BlacklistRetryTest, ExchangesAreRepeatedAsOftenAsAllowed)
{
    const unsigned char record[15] = {};
    GetParam().setUp(*this, line);
    EXPECT_EQ(GX_DownBlackList(1, 1, record), GetParam().result);
    EXPECT_EQ(int(line.written.size()), GetParam().frames);
    EXPECT_EQ(count("write"), GetParam().writes);
    EXPECT_EQ(int(host.notices.size()), GetParam().notices);
}

INSTANTIATE_TEST_SUITE_P(Table, Ptr516BlacklistRetryTest, testing::Values(
    RetryCase{"SilentController", [](Ptr516Line &, ptr516::MemoryLine &) {}, -1, 12, 12, 0},
    // A reply short of the two count bytes is still the answer: its check byte
    // (55 01 01 01 05: 0x51), or a zero after a reply without data, fills in.
    RetryCase{"OneDataByte", [](Ptr516Line &, ptr516::MemoryLine &l) {
        l.responder = [](const Bytes &) { return std::vector<Bytes>{replyFrame(1, {0x05})}; };
    }, 0x0551, 1, 1, 0},
    RetryCase{"NoData", [](Ptr516Line &, ptr516::MemoryLine &l) {
        l.responder = [](const Bytes &) { return std::vector<Bytes>{replyFrame(1)}; };
    }, 0x5500, 1, 1, 0},
    RetryCase{"BadCheckIsNoReply", [](Ptr516Line &, ptr516::MemoryLine &l) {
        // Built with a wrong check byte, the reply counts as silence: 12 frames, as for the silent
        // controller.
        l.responder = [](const Bytes &) { return std::vector<Bytes>{replyFrame(1, {}, 1, 0x00)}; };
    }, -1, 12, 12, 0},
    RetryCase{"AnswersTheThirdFrame", [](Ptr516Line &, ptr516::MemoryLine &l) {
        // n lives in the lambda: the first two frames get nothing, the third a count of 9, so
        // three frames go out.
        l.responder = [n = 0](const Bytes &) mutable {
            return ++n < 3 ? std::vector<Bytes>{} : std::vector<Bytes>{replyFrame(1, {0x00, 0x09})};
        };
    }, 9, 3, 3, 0},
    RetryCase{"EveryWriteRefused", [](Ptr516Line &, ptr516::MemoryLine &l) {
        // After 49 refused writes the call gives -2, with no frame taken by the line.
        l.writeResults.assign(49, -1);
    }, -2, 0, 49, 0},
    RetryCase{"NothingWritten", [](Ptr516Line &, ptr516::MemoryLine &l) {
        // Seven writes that each return 0, and the call gives 0.
        l.writeResults.assign(7, 0);
    }, 0, 0, 7, 0},
    RetryCase{"PortClosed", [](Ptr516Line &, ptr516::MemoryLine &) { GX_CloseCom(1); }, -2, 0, 0, 7}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Ptr516Line, DownMulBlackListSendsAtMostElevenEntries)
{
    unsigned char records[20 * 15];
    for (int i = 0; i < 20 * 15; ++i)
        records[i] = static_cast<unsigned char>(i);
    // The reply counts 11, the number of entries the frame carries.
    answer(replyFrame(1, {0x00, 0x0B}));
    EXPECT_EQ(GX_DownMulBlackList(1, 1, records, 20), 11);
    ASSERT_EQ(line.written.size(), 1u);
    const Bytes &frame = line.written[0];
    // 222 data bytes: a count byte, an entry size byte (0x14, 20) and 11 entries of 20 bytes.
    ASSERT_EQ(frame[7], 222);
    EXPECT_EQ(frame[8], 11);
    EXPECT_EQ(frame[9], 0x14);
    for (int e = 0; e < 11; ++e) {
        // Each 20-byte entry is four fixed bytes, the caller's 15-byte record and a zero.
        const Bytes entry(frame.begin() + 10 + 20 * e, frame.begin() + 30 + 20 * e);
        EXPECT_EQ(toHex(Bytes(entry.begin(), entry.begin() + 4)), "00 00 FF 00");
        // The entries are the first eleven records in order; the other nine are not sent.
        EXPECT_EQ(Bytes(entry.begin() + 4, entry.begin() + 19), Bytes(records + 15 * e, records + 15 * e + 15));
        EXPECT_EQ(entry[19], 0);
    }
}

TEST_F(Ptr516Line, DownMulBlackListCountsOnlyTheLowByte)
{
    const unsigned char records[3 * 15] = {};
    answer(replyFrame(1, {0x00, 0x03}));
    // 0x103 is sent as 3, its low byte, and only three records go out: 2 + 3 × 20 = 62 data bytes.
    EXPECT_EQ(GX_DownMulBlackList(1, 1, records, 0x103), 3);
    ASSERT_EQ(line.written.size(), 1u);
    EXPECT_EQ(line.written[0][8], 3);
    EXPECT_EQ(line.written[0][7], 62);
}

TEST_F(Ptr516Line, DelBlackListIgnoresItsThirdArgument)
{
    answer(replyFrame(1, {0xFF}));
    EXPECT_EQ(GX_DelBlackList(1, 1, 0, "7654321"), -1);
    EXPECT_EQ(GX_DelBlackList(1, 1, 12345, "7654321"), -1);
    ASSERT_EQ(line.written.size(), 2u);
    // The two frames are the same, so 0 and 12345 change nothing.
    EXPECT_EQ(line.written[0], line.written[1]);
    // 03, then 74 CB B1, the card 7654321 as a three-byte number, as in the record test.
    EXPECT_EQ(toHex(Bytes(line.written[0].begin() + 8, line.written[0].begin() + 12)), "03 74 CB B1");
}

TEST_F(Ptr516Line, ReadListRecCopiesTheNamedBytesOnStatusZero)
{
    unsigned char out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    answer(replyFrame(0, {0x00, 0x03, 0x0A, 0x0B, 0x0C, 0x0D}));
    // Status 0 with count 00 03 copies three bytes, 0A 0B 0C; the rest of out keeps its 0xEE.
    EXPECT_EQ(GX_ReadListRec(1, 1, 0, 1, out), 0);
    EXPECT_EQ(toHex(Bytes(out, out + 8)), "0A 0B 0C EE EE EE EE EE");

    // A byte count beyond the reply's data is refused and nothing is copied.
    answer(replyFrame(0, {0x00, 0x05, 0x01, 0x02}));
    EXPECT_EQ(GX_ReadListRec(1, 1, 0, 1, out), -1);
    // out[0] still holds 0x0A from the first call.
    EXPECT_EQ(out[0], 0x0A);

    // Any other status comes back as a signed value and copies nothing.
    answer(replyFrame(0x80, {0x00, 0x01, 0x01}));
    // 0x80 comes back as -128, the status read as a signed byte.
    EXPECT_EQ(GX_ReadListRec(1, 1, 0, 1, out), -128);
    // A reply with status 3 and no data gives 3.
    answer(replyFrame(3));
    EXPECT_EQ(GX_ReadListRec(1, 1, 0, 1, out), 3);
    EXPECT_EQ(out[0], 0x0A);
}

} // namespace
} // namespace gatetest
