// Card reader, door, relay, display and pass-through operations (byte addresses).
#include "Codec.h"
#include "Exchange.h"
#include "Guard.h"
#include "PTR516.h"

#include <algorithm>
#include <cstring>

using namespace ptr516;

namespace {

// Display texts are cut to this many bytes.
constexpr int kMaxShownText = 42;
// Bytes passed through, or shown by GX_DispHz, are cut to this many, behind a length byte.
constexpr int kMaxPassedText = 240;

int readId(int port, int address, unsigned char *out, int timeoutMs)
{
    if (!out)
        return -1;
    // The caller's first byte is the count wanted. It is read before the memset below overwrites
    // it.
    const int wanted = out[0];
    // Whenever the reply is missing or refused, the caller sees the first ten bytes set to the
    // character '0', its count byte included, which is why out must hold at least ten bytes.
    std::memset(out, '0', 10);
    const Exchange x = exchange(port, byteAddress(address), 0x61, FrameData{}, kAreaFull, timeoutMs);
    if (const auto early = sharedRules(x))
        return *early;
    // A reply with fewer data bytes than the caller asked for is refused
    // rather than copied from beyond its data.
    if (x.record.dataLength() < wanted)
        return -1;
    std::memcpy(out + 1, x.record.data(), static_cast<std::size_t>(wanted));
    // On success out[0] becomes the reply's full data length, which can exceed the count copied.
    // Status 1 returns 0, and any other status returns 1.
    out[0] = static_cast<unsigned char>(x.record.dataLength());
    return x.record.status() == 1 ? 0 : 1;
}

// Reader settings answered with the status value; 254 when no reply came.
int readerSetting(int port, int address, int command, const FrameData &data, int timeoutMs, bool readAfterEmptySend)
{
    const Exchange x = exchange(port, byteAddress(address), command, data, kAreaReader, timeoutMs, readAfterEmptySend);
    // Gives -1 when sending failed, or when nothing was sent and no read was asked for; a read
    // after an empty send goes on to wait for the reply.
    if (x.sent < 0 || (x.sent == 0 && !readAfterEmptySend))
        return -1;
    if (!x.replied())
        return 254;
    return x.record.statusValue();
}

// Reader commands whose every failure reads as 0.
int readerCommand(int port, int address, int command, const FrameData &data, int timeoutMs)
{
    const Exchange x = exchange(port, byteAddress(address), command, data, kAreaReader, timeoutMs);
    // A missing reply reads as 0, the same value passed to guarded by these commands, so callers
    // cannot tell it from a status of 0.
    return x.replied() ? x.record.statusValue() : 0;
}

int fiveParameters(int port, int address, int command, int p1, int p2, int p3, int p4, int p5)
{
    FrameData d;
    for (const int p : {p1, p2, p3, p4, p5})
        d.put(p);
    return doorExchange(port, address, command, d, kAreaDoor);
}

int displayText(int port, int address, int command, int p1, int p2, int p3, int voiceCode, int p5,
                int textLength, int p7, const char *text)
{
    const char *shown = text;
    int length = 0;
    // A null or zero-length text falls back to the default text of voiceCode's low byte: 0x11C
    // looks up 0x1C and sends ten bytes. A code without a text sends none, while the frame still
    // carries voiceCode as given.
    if (!text || textLength == 0) {
        shown = defaultText(voiceCode & 0xFF);
        length = shown ? kDefaultTextBytes : 0;
    } else if (textLength < 0) {
        return -1;
    } else {
        // A longer text is cut to 42 bytes and the length field says 42, so a 50-byte text shows
        // its first 42.
        length = std::min(textLength, kMaxShownText);
    }
    FrameData d;
    for (const int p : {p1, p2, p3, voiceCode, p5, length, p7})
        d.put(p);
    d.put(shown, length);
    return doorExchange(port, address, command, d, kAreaFull);
}

// The length of an optional text cut to `limit`; -1 for a negative length.
int optionalTextLength(const char *text, int textLength, int limit)
{
    if (!text || textLength == 0)
        return 0;
    // For example a length of 60 with limit 42 gives 42, and a null text gives 0 whatever length
    // is passed.
    return textLength < 0 ? -1 : std::min(textLength, limit);
}

// A length byte and that many bytes, cut to 240.
bool putPassedText(FrameData &d, int length, const void *bytes)
{
    // A null pointer is allowed only with length 0; a length of 300 sends the byte 240 and 240
    // bytes.
    if (length < 0 || (length > 0 && !bytes))
        return false;
    const int n = std::min(length, kMaxPassedText);
    d.put(n);
    d.put(bytes, n);
    return true;
}

} // namespace

PTR516_API int GX_IDRReadID(int port, int address, unsigned char *out, int timeoutMs)
{
    return guarded(-1, [&] { return readId(port, address, out, timeoutMs); });
}

PTR516_API int GX_IDRReadIDHex(int port, int address, unsigned char *out, int timeoutMs)
{
    return guarded(-1, [&] { return readId(port, address, out, timeoutMs); });
}

PTR516_API int GX_IDRSetAddr(int port, int address, int newAddress, int timeoutMs)
{
    return guarded(-1, [&] {
        FrameData d;
        d.put(newAddress);
        return readerSetting(port, address, 0x63, d, timeoutMs, false);
    });
}

PTR516_API int GX_SetCardPara(int port, int address, int a, int b, int c, int timeoutMs)
{
    return guarded(-1, [&] {
        FrameData d;
        // The first parameter goes in twice, first and last, making four values.
        for (const int p : {a, b, c, a})
            d.put(p);
        return readerSetting(port, address, 0x6E, d, timeoutMs, false);
    });
}

PTR516_API int GX_LoadKey(int port, int address, const unsigned char *key6, int timeoutMs)
{
    return guarded(-1, [&] {
        if (!key6)
            return -1;
        FrameData d;
        d.put(key6, 6);
        // Unlike the other settings, a read follows even when the send carried nothing; key6 must
        // hold six bytes.
        return readerSetting(port, address, 0x6F, d, timeoutMs, true);
    });
}

PTR516_API int GX_IDRSetBps(int port, int address, int rateCode, int timeoutMs)
{
    return guarded(0, [&] {
        FrameData d;
        d.put(rateCode);
        return readerCommand(port, address, 0x62, d, timeoutMs);
    });
}

PTR516_API int GX_IDRBeep(int port, int address, int b)
{
    return guarded(0, [&] {
        FrameData d;
        d.put(b);
        // Beeps use a fixed 30 ms timeout rather than one from the caller.
        return readerCommand(port, address, 0x64, d, 30);
    });
}

PTR516_API int GX_IDRBeepLoop(int port, int address, int a, int b, int c)
{
    return guarded(0, [&] {
        FrameData d;
        for (const int p : {a, b, c})
            d.put(p);
        return readerCommand(port, address, 0x65, d, 30);
    });
}

PTR516_API int GX_MjOpenDoor(int port, int address, int relay, int delay)
{
    return guarded(-1, [&] {
        FrameData d;
        d.put(relay);
        d.put(delay);
        return doorExchange(port, address, 0x6A, d, kAreaDoor);
    });
}

PTR516_API int GX_MjFunc(int port, int address, int p1, int p2, int p3, int p4, int p5)
{
    return guarded(-1, [&] { return fiveParameters(port, address, 0x69, p1, p2, p3, p4, p5); });
}

PTR516_API int GX_MjBufFunc(int port, int address, int p1, int p2, int p3, int p4, int p5)
{
    return guarded(-1, [&] { return fiveParameters(port, address, 0x6D, p1, p2, p3, p4, p5); });
}

PTR516_API int GX_MjFuncHz(int port, int address, int p1, int p2, int p3, int voiceCode, int p5,
                           int textLength, int p7, const char *text)
{
    return guarded(-1, [&] {
        return displayText(port, address, 0x70, p1, p2, p3, voiceCode, p5, textLength, p7, text);
    });
}

PTR516_API int GX_MjBufFuncHz(int port, int address, int p1, int p2, int p3, int voiceCode, int p5,
                              int textLength, int p7, const char *text)
{
    return guarded(-1, [&] {
        return displayText(port, address, 0x71, p1, p2, p3, voiceCode, p5, textLength, p7, text);
    });
}

PTR516_API int GX_MjWavHz(int port, int address, int p1, int p2, int textLength, int p4, const char *text)
{
    return guarded(-1, [&] {
        const int length = optionalTextLength(text, textLength, kMaxShownText);
        if (length < 0)
            return -1;
        FrameData d;
        for (const int p : {p1, p2, length, p4})
            d.put(p);
        d.put(text, length);
        return doorExchange(port, address, 0x72, d, kAreaFull);
    });
}

PTR516_API int GX_MjCashHz1(int port, int address, int p1, int amountLength, const char *amount,
                            int textLength, int p5, const char *text)
{
    return guarded(-1, [&] {
        const int length = optionalTextLength(text, textLength, kMaxShownText);
        if (amountLength < 0 || !amount || length < 0)
            return -1;
        // The amount is sent with one byte past amountLength, so amount must hold amountLength + 1
        // bytes. Its length field keeps only the low byte: for example amountLength 5 sends the
        // length 6 and six bytes.
        const std::ptrdiff_t amountBytes = std::ptrdiff_t{amountLength} + 1;
        FrameData d;
        // Three zero values come before p1.
        for (const int p : {0, 0, 0, p1})
            d.put(p);
        d.put(static_cast<int>(amountBytes & 0xFF));
        d.put(amount, amountBytes);
        d.put(length);
        d.put(p5);
        d.put(text, length);
        return doorExchange(port, address, 0x73, d, kAreaFull);
    });
}

PTR516_API int GX_PalyMulWav(int port, int address, int p1, int count, const unsigned char *list)
{
    return guarded(-1, [&] {
        if (count < 0 || (count > 0 && !list))
            return -1;
        FrameData d;
        d.put(p1);
        d.put(count);
        // Each list entry is two bytes: count 3 sends six bytes of list.
        d.put(list, 2 * std::ptrdiff_t{count});
        return doorExchange(port, address, 0x74, d, kAreaFull);
    });
}

PTR516_API int GX_DispHz(int port, int address, int textLength, const char *text)
{
    return guarded(-1, [&] {
        FrameData d;
        if (!putPassedText(d, textLength, text))
            return -1;
        // Uses the same command number as GX_LoadKey, but sent through doorExchange on the full
        // area.
        return doorExchange(port, address, 0x6F, d, kAreaFull);
    });
}

PTR516_API int GX_Direct2Seril(int port, int address, int length, const unsigned char *data)
{
    return guarded(-1, [&] {
        FrameData d;
        if (!putPassedText(d, length, data))
            return -1;
        return doorExchange(port, address, 0x75, d, kAreaFull);
    });
}

PTR516_API int GX_Direct2SerilWithAck(int port, int address, int length, const unsigned char *data,
                                      unsigned char *outLength, unsigned char *out)
{
    return guarded(-1, [&] {
        FrameData d;
        if (!outLength || !out || !putPassedText(d, length, data))
            return -1;
        // This exchange waits a fixed 500 ms.
        const Exchange x = exchange(port, byteAddress(address), 0x76, d, kAreaFull, 500);
        if (const auto early = sharedRules(x))
            return *early;
        // Only status 0 fills out and *outLength. Status 1 returns 0 with both untouched, status 2
        // returns 2, and any other status returns -2.
        switch (x.record.status()) {
        case 1: return 0;
        case 2: return 2;
        case 0:
            *outLength = static_cast<unsigned char>(x.record.dataLength());
            std::memcpy(out, x.record.data(), static_cast<std::size_t>(x.record.dataLength()));
            return 0;
        default: return -2;
        }
    });
}

PTR516_API int GX_SearchAddr(int port, unsigned char *out)
{
    return guarded(-1, [&] {
        if (!out)
            return -1;
        // Asked at address 0x00FF with command 0x61 and a 100 ms timeout. The answering address is
        // taken from the port state, not from the reply's data.
        const Exchange x = exchange(port, 0x00FF, 0x61, FrameData{}, kAreaFull, 100);
        if (const auto early = sharedRules(x))
            return *early;
        *out = portState().lastResponder;
        // Success returns 1, where readId returns 0.
        return 1;
    });
}
