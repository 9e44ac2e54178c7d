// Blacklist, pass-record, clock and state operations (16-bit addresses).
#include "Codec.h"
#include "Exchange.h"
#include "Guard.h"
#include "PTR516.h"

#include <algorithm>
#include <cstring>

using namespace ptr516;

namespace {

constexpr int kBlacklistRecord = 15;
constexpr int kMulEntry = 20;
constexpr int kMulMaxEntries = 11;
constexpr char kFallbackDate[] = "20991231";

int word(const ReplyRecord &r) { return r.at(3) * 256 + r.at(4); }

// Sends one 15-byte record until a reply comes: up to 7 exchanges whose send
// fails, 12 whose reply fails. Any reply ends it, also one with fewer than two
// data bytes: its check byte (and a zero past a reply without data, the record
// area being cleared for every exchange) stands in for the missing count bytes,
// as controllers that answer short expect.
int blacklistExchanges(int port, int address, const std::uint8_t *record)
{
    FrameData d;
    d.put(record, kBlacklistRecord);
    for (int failed = 0;; ++failed) {
        const Exchange x = exchange(port, wordAddress(address), 0x31, d, kAreaFull, 600);
        if (x.sent <= 0) {
            if (failed > 5)
                return x.sent == 0 ? 0 : -2;
            continue;
        }
        if (x.replied())
            return word(x.record);
        if (failed > 10)
            return -1;
    }
}

// Send rule, receive rule, and a reply with at least `need` data bytes.
std::optional<int> storeRules(const Exchange &x, int need)
{
    if (const auto early = sharedRules(x))
        return early;
    if (!x.hasData(need))
        return -1;
    return std::nullopt;
}

// Commands answered with one signed data byte. A reply without data has its
// check byte in that place, and that is the result.
int signedByteReply(int port, int address, int command, const FrameData &data, int timeoutMs)
{
    const Exchange x = exchange(port, wordAddress(address), command, data, kAreaFull, timeoutMs);
    if (const auto early = sharedRules(x))
        return *early;
    return static_cast<std::int8_t>(x.record.at(3));
}

// Commands answered with a two-byte count. As with the blacklist download,
// a reply short of the two bytes is still the answer: its check byte (and a
// zero past a reply without data) fills in.
int wordReply(int port, int address, int command, const FrameData &data, int timeoutMs)
{
    const Exchange x = exchange(port, wordAddress(address), command, data, kAreaFull, timeoutMs);
    if (const auto early = sharedRules(x))
        return *early;
    return word(x.record);
}

// Commands whose reply data (at least `need` bytes) is copied to `out`.
int copyingReply(int port, int address, int command, const FrameData &data, unsigned char *out, int need)
{
    const Exchange x = exchange(port, wordAddress(address), command, data, kAreaFull, 100);
    if (const auto early = storeRules(x, need))
        return *early;
    std::memcpy(out, x.record.data(), static_cast<std::size_t>(need));
    return x.record.statusValue();
}

} // namespace

PTR516_API int GX_DownBlackList(int port, int address, const unsigned char *record15)
{
    return guarded(-1, [&] { return record15 ? blacklistExchanges(port, address, record15) : -1; });
}

PTR516_API int GX_DownBlackListWithDate(int port, int address, const char *cardNumber, const char *date)
{
    return guarded(-1, [&] {
        if (!cardNumber)
            return -1;
        std::uint8_t record[kBlacklistRecord] = {};
        // The date's century pair lands on byte 2, which the card number then
        // overwrites: bytes 3 to 5 keep year, month and day.
        if (!date || HexPairsToBytes(date, record + 2, 8) != 0)
            HexPairsToBytes(kFallbackDate, record + 2, 8);
        putBigEndian24(record, DecimalValue(cardNumber, 7));
        return blacklistExchanges(port, address, record);
    });
}

PTR516_API int GX_DownMulBlackList(int port, int address, const unsigned char *records, int count)
{
    return guarded(-1, [&] {
        if (count < 0)
            return -1;
        const int n = std::min(count & 0xFF, kMulMaxEntries);
        if (n > 0 && !records)
            return -1;
        FrameData d;
        d.put(n);
        d.put(kMulEntry);
        for (int i = 0; i < n; ++i) {
            d.putZeros(2);
            d.put(0xFF);
            d.putZeros(1);
            d.put(records + i * kBlacklistRecord, kBlacklistRecord);
            d.putZeros(1);
        }
        return wordReply(port, address, 0x35, d, 1000);
    });
}

PTR516_API int GX_ClearBlackList(int port, int address)
{
    return guarded(-1, [&] { return signedByteReply(port, address, 0x32, FrameData{}, 3000); });
}

PTR516_API int GX_DelBlackList(int port, int address, int /*unused*/, const char *cardNumber)
{
    return guarded(-1, [&] {
        if (!cardNumber)
            return -1;
        std::uint8_t card[3];
        putBigEndian24(card, DecimalValue(cardNumber, 7));
        FrameData d;
        d.put(0x03);
        d.put(card, 3);
        return signedByteReply(port, address, 0x33, d, 300);
    });
}

PTR516_API int GX_ReadListRec(int port, int address, int first, int count, unsigned char *out)
{
    return guarded(-1, [&] {
        if (!out)
            return -1;
        FrameData d;
        for (const int shift : {24, 16, 8, 0})
            d.put(first >> shift);
        d.put(count >> 8);
        d.put(count);
        const Exchange x = exchange(port, wordAddress(address), 0x38, d, kAreaFull, 100);
        if (const auto early = sharedRules(x))
            return *early;
        if (x.record.status() == 0) {
            // The byte count the controller names must lie inside its reply.
            if (!x.hasData(2) || word(x.record) > x.record.dataLength() - 2)
                return -1;
            std::memcpy(out, x.record.data() + 2, static_cast<std::size_t>(word(x.record)));
        }
        return x.record.statusValue();
    });
}

PTR516_API int GX_ClearListRec(int port, int address)
{
    return guarded(-1, [&] { return signedByteReply(port, address, 0x39, FrameData{}, 3000); });
}

PTR516_API int GX_GetSysSt(int port, int address, unsigned char *out30)
{
    return guarded(-1, [&] { return out30 ? copyingReply(port, address, 0x36, FrameData{}, out30, 30) : -1; });
}

PTR516_API int GX_SetClk(int port, int address, unsigned char *clock7)
{
    return guarded(-1, [&] {
        if (!clock7)
            return -1;
        FrameData d;
        d.put(clock7, 7);
        return copyingReply(port, address, 0x37, d, clock7, 7);
    });
}

PTR516_API int GX_SysReSet(int port, int address, const unsigned char *bytes7)
{
    return guarded(-1, [&] {
        if (!bytes7)
            return -1;
        FrameData d;
        d.put(bytes7, 7);
        const Exchange x = exchange(port, wordAddress(address), 0x2A, d, kAreaFull, 100);
        if (const auto early = sharedRules(x))
            return *early;
        return x.record.statusValue();
    });
}

PTR516_API int GX_GetDataIndex(int port, int address, int b, unsigned char *out52)
{
    return guarded(-1, [&] {
        if (!out52)
            return -1;
        FrameData d;
        d.put(b);
        return copyingReply(port, address, 0x41, d, out52, 52);
    });
}

PTR516_API int GX_ClearAllData(int port, int address, const unsigned char *bytes2)
{
    return guarded(-1, [&] {
        if (!bytes2)
            return -1;
        FrameData d;
        d.put(bytes2, 2);
        return wordReply(port, address, 0x42, d, 3000);
    });
}
