/*
 * Simulates the controller end of a serial line. feed appends raw bytes to m_pending, skips to the
 * next 0xAA start byte and cuts out each complete frame. A frame's length is 9 plus the data
 * length byte at offset 7. answer checks a frame's XOR check byte and address, then picks a reply
 * by the command byte at offset 6. reply builds a frame that starts with 0x55. The blacklist count
 * in m_blacklisted is the only state kept from one answer to the next.
 */
#include "ControllerSim.h"

#include <algorithm>

namespace ctrlsim {

namespace {

// XORs the first n bytes, so n must not exceed the size. It checks host frames over 8+length bytes
// and builds the check byte of replies.
std::uint8_t xorSum(const Bytes &bytes, std::size_t n)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum ^= bytes[i];
    return sum;
}

// Big-endian low 16 bits: 300 gives {0x01, 0x2C}.
Bytes counter(int value) { return {std::uint8_t(value >> 8), std::uint8_t(value)}; }

// Filler 0, 1, …, n-1, so a fixed-size block is easy to recognise on the host side.
Bytes sequence(int n)
{
    Bytes b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return b;
}

} // namespace

std::vector<Bytes> ControllerSim::feed(const std::uint8_t *data, std::size_t count)
{
    m_pending.insert(m_pending.end(), data, data + count);
    std::vector<Bytes> frames;
    for (;;) {
        // Bytes before the first 0xAA are dropped, so noise between frames is skipped. With no
        // 0xAA at all, the whole buffer is emptied.
        const auto start = std::find(m_pending.begin(), m_pending.end(), std::uint8_t{0xAA});
        m_pending.erase(m_pending.begin(), start);
        // The header up to the length byte at index 7 must be present before the length can be
        // read.
        if (m_pending.size() < 8)
            break;
        // 8 header bytes, then the data, then 1 check byte: a length of 3 gives 12 bytes, with the
        // check byte at index 11.
        const std::size_t total = 9 + m_pending[7];
        if (m_pending.size() < total)
            break;
        frames.emplace_back(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(total));
        // The loop goes on, so several frames that arrive in one burst are all returned.
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(total));
    }
    return frames;
}

Bytes ControllerSim::reply(int command, int status, const Bytes &data) const
{
    Bytes r = {0x55, 0x00, 0x00, 0x00, std::uint8_t(m_b.address), std::uint8_t(command), std::uint8_t(status),
               std::uint8_t(data.size())};
    r.insert(r.end(), data.begin(), data.end());
    const std::uint8_t check = xorSum(r, r.size());
    r.push_back(m_b.corrupt ? std::uint8_t(~check) : check);
    return r;
}

Bytes ControllerSim::answer(const Bytes &frame)
{
    const std::size_t length = frame[7];
    // feed only passes frames of 9+length bytes, so index 8+length is always in range.
    if (m_b.silent || xorSum(frame, 8 + length) != frame[8 + length])
        return {};
    // The address is big-endian in bytes 3–4. Both the configured address and 0x00FF are accepted.
    const int address = frame[3] << 8 | frame[4];
    if (address != m_b.address && address != 0x00FF)
        return {};
    const int command = frame[6];
    const Bytes data(frame.begin() + 8, frame.begin() + 8 + static_cast<std::ptrdiff_t>(length));

    switch (command) {
    case 0x61: return reply(command, 1, m_b.card);                       // read card / search
    case 0x31: return reply(command, 1, counter(++m_blacklisted));       // one blacklist record
    case 0x35:                                                            // several records
        // The first data byte is taken as the number of records added; empty data adds nothing.
        m_blacklisted += data.empty() ? 0 : data[0];
        return reply(command, 1, counter(m_blacklisted));
    case 0x32: m_blacklisted = 0; return reply(command, 1, {0x00});
    // The count is clamped so it never drops below zero.
    case 0x33: m_blacklisted = std::max(0, m_blacklisted - 1); return reply(command, 1, {0x00});
    case 0x39: return reply(command, 1, {0x00});
    case 0x36: return reply(command, 0, sequence(30));                   // state block
    case 0x37: return reply(command, 0, data);                           // clock: keeps what it was given
    case 0x38: return reply(command, 0, {0x00, 0x00});                   // no pass records stored
    case 0x41: return reply(command, 0, sequence(52));                   // index block
    case 0x42: return reply(command, 1, {0x00, 0x00});
    case 0x2A: return reply(command, 0, {});
    case 0x76:                                                            // pass-through: the device echoes
        // The first data byte is dropped and the rest is echoed back.
        return reply(command, 0, data.empty() ? Bytes{} : Bytes(data.begin() + 1, data.end()));
    // Unknown commands get the configured status and no data.
    default: return reply(command, m_b.status, {});
    }
}

} // namespace ctrlsim
