// Reading one reply: finding its start, its length, its check byte, and what
// arrives late or not at all.
#include "Ptr516Line.h"

namespace gatetest {
namespace {

// Joins the bursts in order into one run of bytes, for replies with stray bytes in front.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies bytes from index "from" up to, but not including, "to"; std::string::npos as "to" means
// up to the end.
Bytes slice(const Bytes &b, std::size_t from, std::size_t to = std::string::npos)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 to == std::string::npos ? b.end() : b.begin() + static_cast<std::ptrdiff_t>(to));
}

// kPlain's record ends in 0x16 = 0x55 ^ 0x42 ^ 0x01, so a check byte of 0x17 is wrong by one bit.
// kFour carries four data bytes, and k128 carries the most data a 132-byte area takes.
const Bytes kJunk9 = fromHex("01 02 03 04 05 06 07 08 09");
const Bytes kPlain = replyFrame(1, {}, 0x42);
const Bytes kFour = replyFrame(0, {0x0A, 0x0B, 0x0C, 0x0D}, 0x42);
const Bytes k128 = replyFrame(0, Bytes(128, 0x77), 0x42);

// One reply test: the bursts the line delivers, the size of the operation's record area,
// RecvFrame's expected result, and the hex of the record's leading bytes.
struct ReplyCase {
    const char *name;
    std::vector<Bytes> bursts;
    int area;
    int result;
    const char *record;   // hex of the record's first bytes; "" when refused
};

class Ptr516ReplyTest : public Ptr516Line, public testing::WithParamInterface<ReplyCase> {};

TEST_P(Ptr516ReplyTest, RecvFrame)
{
    line.arrive(GetParam().bursts);
    ptr516::ReplyRecord record;
    // RecvFrame returns the record size on success and a negative code that names the failure
    // otherwise.
    EXPECT_EQ(ptr516::RecvFrame(1, record, GetParam().area, 250), GetParam().result);
    // The timeout passed in becomes the read's total timeout, and the gap allowed between bytes
    // defaults to 30 ms.
    EXPECT_EQ(line.readTotalMs, 250);
    EXPECT_EQ(line.readInterByteMs, 30);
    if (GetParam().result > 0) {
        const std::string expected = GetParam().record;
        // A hex string of n bytes is 3n - 1 characters long, so (size + 1) / 3 gives the number of
        // record bytes to compare.
        EXPECT_EQ(toHex(Bytes(record.bytes, record.bytes + (expected.size() + 1) / 3)), expected);
        EXPECT_EQ(record.size, GetParam().result);
        // A successful reply records its responder byte, 0x42 in every frame here.
        EXPECT_EQ(ptr516::portState().lastResponder, 0x42);
    }
}

// The record is the reply less its leading part: four bytes without data, and four plus the data
// bytes otherwise. So 128 data bytes give 132, and 129 are refused with -5. Up to eight stray
// bytes before the start are skipped, and a ninth gives -9. Fewer than nine bytes give -1. A bad
// check byte is refused only when there is no data.
INSTANTIATE_TEST_SUITE_P(Table, Ptr516ReplyTest, testing::Values(
    ReplyCase{"Plain", {kPlain}, 132, 4, "00 01 00 16"},
    ReplyCase{"OneStrayByte", {concat({fromHex("AA"), kPlain})}, 132, 4, "00 01 00 16"},
    ReplyCase{"EightStrayBytes", {concat({slice(kJunk9, 0, 8), kPlain})}, 132, 4, "00 01 00 16"},
    ReplyCase{"StrayBytesThenData", {concat({slice(kJunk9, 0, 5), kFour})}, 132, 8, "00 00 04 0A 0B 0C 0D"},
    ReplyCase{"NineStrayBytes", {concat({kJunk9, kPlain})}, 132, -9, ""},
    ReplyCase{"RestAfterLateStartMissing", {concat({slice(kJunk9, 0, 3), slice(kPlain, 0, 6)})}, 132, -10, ""},
    ReplyCase{"FewerThanNine", {slice(kPlain, 0, 8)}, 132, -1, ""},
    ReplyCase{"Nothing", {}, 132, -1, ""},
    ReplyCase{"BadCheckWithoutData", {replyFrame(1, {}, 0x42, 0x17)}, 132, -2, ""},
    // 0x55 ^ 0x42 ^ 0x95 = 0x82: a check byte above 0x7F compares as unsigned.
    ReplyCase{"HighCheckByte", {replyFrame(0x95, {}, 0x42)}, 132, 4, "00 95 00 82"},
    ReplyCase{"BadCheckWithDataIsAccepted", {replyFrame(0, {0x0A, 0x0B, 0x0C, 0x0D}, 0x42, 0x00)}, 132, 8,
              "00 00 04 0A 0B 0C 0D 00"},
    ReplyCase{"Data128", {k128}, 132, 132, "00 00 80 77 77"},
    ReplyCase{"Data129", {replyFrame(0, Bytes(129, 0x77), 0x42)}, 132, -5, ""},
    // The data part in a second burst: read again after a short wait.
    ReplyCase{"DataSplitInTwo", {slice(kFour, 0, 10), slice(kFour, 10)}, 132, 8, "00 00 04 0A 0B 0C 0D"},
    ReplyCase{"DataSplitInThree", {slice(kFour, 0, 10), slice(kFour, 10, 11), slice(kFour, 11)}, 132, -3, ""},
    ReplyCase{"DataNeverComes", {slice(kFour, 0, 9)}, 132, -3, ""},
    // A reply longer than the operation's record area is refused.
    ReplyCase{"FitsTheSmallArea", {replyFrame(0, Bytes(16, 1), 0x42)}, 20, 20, "00 00 10 01"},
    ReplyCase{"TooLongForTheSmallArea", {replyFrame(0, Bytes(17, 1), 0x42)}, 20, -6, ""},
    ReplyCase{"TooLongForTheDoorArea", {replyFrame(0, Bytes(37, 1), 0x42)}, 40, -6, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// When the data arrives in a second burst, RecvFrame sleeps 5 ms once and then reads again.
TEST_F(Ptr516Line, SecondReadComesAfterFiveMilliseconds)
{
    line.arrive({slice(kFour, 0, 10), slice(kFour, 10)});
    ptr516::ReplyRecord record;
    EXPECT_EQ(ptr516::RecvFrame(1, record, 132, 100), 8);
    EXPECT_EQ(host.sleeps, std::vector<int>{5});
}

// If no start is found within nine bytes, the line is flushed, and the reply behind the junk is
// lost with it.
TEST_F(Ptr516Line, NoStartFlushesTheLine)
{
    line.arrive({concat({kJunk9, kPlain})});
    ptr516::ReplyRecord record;
    EXPECT_EQ(ptr516::RecvFrame(1, record, 132, 100), -9);
    // The reply behind the junk went with the flush.
    EXPECT_EQ(ptr516::RecvFrame(1, record, 132, 100), -1);
}

} // namespace
} // namespace gatetest
