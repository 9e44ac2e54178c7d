#pragma once
#include <cstdint>

namespace ptr516 {

inline constexpr int kDefaultTextBytes = 10;

// The controller's default display text for a voice code (10 GBK bytes,
// blank-padded, not terminated), or nullptr for a code without a text slot.
const char *defaultText(int voiceCode);
// Slot 0 to 16 of the default texts, or -1 for a code without one.
int DefaultTextIndex(int voiceCode);

// The first `count` characters read as value x 10 + (character AND 0x0F);
// a text that ends before `count` characters stops at its end.
std::uint32_t DecimalValue(const char *text, int count);

// count div 2 bytes from pairs of hexadecimal characters, first character the
// high half. Any other character (the terminating zero included) ends it with
// -1, the bytes before it already written; 0 otherwise.
int HexPairsToBytes(const char *text, std::uint8_t *out, int count);

// out[i] = in[n - 1 - i].
void ReverseCopy(std::uint8_t *out, const std::uint8_t *in, int n);

// The low three bytes of `value`, high byte first.
void putBigEndian24(std::uint8_t *out, std::uint32_t value);

} // namespace ptr516
