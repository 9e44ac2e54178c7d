/*
 * Holds the controller's default display texts and small helpers that turn decimal or hexadecimal
 * text into numbers or bytes and reverse byte order. Each text slot is keyed by the first voice
 * code it covers, and the slots rise by that code. A code is looked up as the last slot starting
 * at or below it, and a slot with no text ends the coded range.
 */
#include "Codec.h"

#include <cstddef>
#include <iterator>

namespace ptr516 {

namespace {

struct TextSlot {
    int firstCode;
    const char *text;   // nullptr: the codes from here on have no text
};

// GBK, ten bytes each.
constexpr TextSlot kSlots[] = {
    {0x10, "\xA1\xFC\xC7\xEB\xBD\xF8    "},                 // ↑请进
    {0x1C, "\xA1\xFC\xBB\xB6\xD3\xAD\xB9\xE2\xC1\xD9"},     // ↑欢迎光临
    {0x28, "\xA1\xFC\xD0\xBB\xD0\xBB    "},                 // ↑谢谢
    {0x34, "\xA1\xFC\xB0\xEB\xC6\xB1    "},                 // ↑半票
    {0x43, "\xA1\xFC\xB6\xF9\xCD\xAF\xC6\xB1  "},           // ↑儿童票
    {0x51, "\xA1\xFC\xD4\xB1\xB9\xA4\xBF\xA8  "},           // ↑员工卡
    {0x5F, "\xA1\xFC\xC3\xE2\xB7\xD1\xC6\xB1  "},           // ↑免费票
    {0x6D, "\xA1\xFC\xD2\xB9\xB3\xA1\xC6\xB1  "},           // ↑夜场票
    {0x7B, "\xA1\xC1\xA1\xC1\xCE\xDE\xD0\xA7\xC6\xB1"},     // ××无效票
    {0x8B, "\xA1\xFC\xCD\xC5\xCC\xE5\xC6\xB1  "},           // ↑团体票
    {0x99, "\xA1\xFC\xC4\xEA\xC6\xB1    "},                 // ↑年票
    {0xA7, "\xA1\xFC\xD4\xC2\xC6\xB1    "},                 // ↑月票
    {0xB6, "\xA1\xFC\xD3\xC5\xBB\xDD\xC6\xB1  "},           // ↑优惠票
    {0xC2, "\xA1\xFC\xC6\xD5\xCD\xA8\xC6\xB1  "},           // ↑普通票
    {0xD0, "\xA1\xFC\xC0\xCF\xC4\xEA\xC6\xB1  "},           // ↑老年票
    {0xE0, "\xA1\xFC\xB3\xC9\xC8\xCB\xC6\xB1  "},           // ↑成人票
    {0xEF, "          "},
    {0xF4, nullptr},
};

// Returns -1 for any other character, the terminating zero included.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

int DefaultTextIndex(int voiceCode)
{
    // The scan keeps the last slot whose first code is not above voiceCode and relies on the
    // slots' rising order. For example 0x20 gives slot 1 (0x1C), a code below 0x10 finds none,
    // 0xEF to 0xF3 give slot 16, and 0xF4 upwards reach the slot without text, so -1.
    int found = -1;
    for (std::size_t i = 0; i < std::size(kSlots); ++i)
        if (kSlots[i].firstCode <= voiceCode)
            found = static_cast<int>(i);
    return found >= 0 && kSlots[found].text ? found : -1;
}

const char *defaultText(int voiceCode)
{
    const int slot = DefaultTextIndex(voiceCode);
    return slot < 0 ? nullptr : kSlots[slot].text;
}

std::uint32_t DecimalValue(const char *text, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count && text[i] != '\0'; ++i)
        value = value * 10 + (static_cast<unsigned char>(text[i]) & 0x0F);
    return value;
}

int HexPairsToBytes(const char *text, std::uint8_t *out, int count)
{
    // An odd count drops its last character: count 5 writes two bytes, so out must hold count / 2
    // bytes.
    for (int i = 0; i < count / 2; ++i) {
        const int high = hexValue(text[2 * i]);
        if (high < 0)
            return -1;
        const int low = hexValue(text[2 * i + 1]);
        if (low < 0)
            return -1;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return 0;
}

void ReverseCopy(std::uint8_t *out, const std::uint8_t *in, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[n - 1 - i];
}

void putBigEndian24(std::uint8_t *out, std::uint32_t value)
{
    const std::uint8_t little[3] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value >> 16)};
    // For example 0x123456 is written 12 34 56, and the top byte of value is dropped.
    ReverseCopy(out, little, 3);
}

} // namespace ptr516
