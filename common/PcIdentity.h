#pragma once
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace vm {

// The PC identifier: the exclusive-or of the 6-byte hardware addresses of the
// physical network interfaces, written "%X%X" from its first four bytes (one
// little-endian 32-bit number) and its last two (one little-endian 16-bit
// number), upper case, no leading zeros; empty when there is no such interface.
// VMQ_PCID overrides it (several boards on one test machine).
QString GetMacAddress();
QString formatPcId(const std::vector<std::array<std::uint8_t, 6>> &addresses);

// Dotted IPv4 text of this host (the last address its name resolves to), or empty.
QString GetLocalIP();
// Host name of a dotted IPv4 text; false (output untouched) for an empty input.
bool GetHostNameByIP(const QString &ip, QString &hostName);

} // namespace vm
