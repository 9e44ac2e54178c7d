/*
 * Turns integers into decimal text without printf or QString. The digit count is found first, then
 * digits are written from the end backward, two at a time, from a table of pairs. Int64ToBuf
 * writes into a caller's buffer; the two QByteArray forms size their result to the exact length
 * first.
 */
#include "FastInt64.h"

namespace vm {
namespace {

// The two characters of number k sit at offsets 2k and 2k+1: 42 is found at offsets 84 and 85.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int digitCount32(std::uint32_t v)
{
    if (v < 10u) return 1;
    if (v < 100u) return 2;
    if (v < 1000u) return 3;
    if (v < 10000u) return 4;
    if (v < 100000u) return 5;
    if (v < 1000000u) return 6;
    if (v < 10000000u) return 7;
    if (v < 100000000u) return 8;
    if (v < 1000000000u) return 9;
    return 10;
}

int digitCount64(std::uint64_t v)
{
    // Split off the digits above 10^8 so the common small values stay 32-bit.
    constexpr std::uint64_t k1e8 = 100000000ull;
    if (v < k1e8)
        return digitCount32(std::uint32_t(v));
    // For 12345678901, high is 123, so the count is 8 + 3 = 11. From 10^16 up, high / 10^8 stays
    // below 184468, which the 32-bit count covers.
    const std::uint64_t high = v / k1e8;
    if (high < k1e8)
        return 8 + digitCount32(std::uint32_t(high));
    return 16 + digitCount32(std::uint32_t(high / k1e8));
}

// Writes `count` digits of v ending just before `end`.
void writeDigits(std::uint64_t v, int count, char *end)
{
    while (count >= 2) {
        // For 1234 with count 4, this writes 34 and then 12. An odd count leaves one last digit
        // for the step below.
        const auto pair = std::size_t(v % 100u) * 2;
        v /= 100u;
        *--end = kDigitPairs[pair + 1];
        *--end = kDigitPairs[pair];
        count -= 2;
    }
    if (count == 1)
        *--end = char('0' + v);
}

} // namespace

int Int64ToBuf(std::int64_t value, char *out)
{
    // The magnitude in unsigned arithmetic also covers the most negative value.
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? 0u - std::uint64_t(value) : std::uint64_t(value);
    const int digits = digitCount64(magnitude);
    const int length = digits + (negative ? 1 : 0);
    if (negative)
        out[0] = '-';
    writeDigits(magnitude, digits, out + length);
    return length;
}

QByteArray Int64ToStrFast(std::int64_t value)
{
    // 20 bytes fit the longest text: a sign and 19 digits.
    char buf[20];
    return QByteArray(buf, Int64ToBuf(value, buf));
}

QByteArray IntToStrFast(std::int32_t value)
{
    const bool negative = value < 0;
    const std::uint32_t magnitude = negative ? 0u - std::uint32_t(value) : std::uint32_t(value);
    const int digits = digitCount32(magnitude);
    QByteArray text(digits + (negative ? 1 : 0), Qt::Uninitialized);
    if (negative)
        text[0] = '-';
    writeDigits(magnitude, digits, text.data() + text.size());
    return text;
}

} // namespace vm
