#pragma once
#include <QByteArray>

#include <cstdint>

namespace vm {

// Decimal text of a signed integer ("-" for negatives, no leading zeros, no
// grouping), written in one allocation two digits per step.
QByteArray IntToStrFast(std::int32_t value);
QByteArray Int64ToStrFast(std::int64_t value);

// Writes the text of `value` at `out` (room for 20 bytes) and returns its length;
// lets a writer append straight into its own buffer.
int Int64ToBuf(std::int64_t value, char *out);

} // namespace vm
