/*
 * Keeps text keys in 128 buckets of records that point into a value array owned by the derived
 * class; TIntegerHash stores 32-bit integers there. A new key's position comes from the free list
 * first, otherwise one past the highest value, and the value array grows to fit it.
 */
#include "Hashes.h"

namespace vm {

std::int32_t HashString(const QString &key)
{
    // Two UTF-16 code units make one little-endian word; an odd last unit is
    // the tail word with its upper half zero (an even count leaves a zero tail).
    const QChar *units = key.constData();
    const qsizetype count = key.size();
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    qsizetype i = 0;
    for (; i + 2 <= count; i += 2) {
        a += std::uint32_t(units[i].unicode()) | std::uint32_t(units[i + 1].unicode()) << 16;
        b += a;
    }
    a += (i < count) ? std::uint32_t(units[i].unicode()) : 0u;
    b += a;
    // b<<16 never touches the low half of a, so the bucket is the low 7 bits of the sum of the
    // even-position units: "AB" gives a=0x00420041, b=0x00840082, result 0x00C00041, bucket 65.
    return std::int32_t(a ^ (b << 16));
}

bool THash::Find(const QString &key, int &bucket, int &position) const
{
    bucket = HashString(key) & kMask;
    const std::vector<THashRecord> &records = m_buckets[std::size_t(bucket)];
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].key == key) {
            position = int(i);
            return true;
        }
    }
    return false;
}

int THash::AllocValueIndex()
{
    if (!m_freeIndexes.empty()) {
        const int index = m_freeIndexes.back();
        m_freeIndexes.pop_back();
        return index;
    }
    // With no freed positions this is the current value count: three values give index 3.
    return HighValue() + 1;
}

void THash::Clear()
{
    // Empties the values, the free positions and every bucket, leaving the table as new.
    ClearValues();
    m_freeIndexes.clear();
    for (auto &bucket : m_buckets)
        bucket.clear();
}

std::int32_t TIntegerHash::GetValue(const QString &key) const
{
    int bucket = 0;
    int position = 0;
    if (!Find(key, bucket, position))
        return -1;
    return m_values[std::size_t(m_buckets[std::size_t(bucket)][std::size_t(position)].index)];
}

void TIntegerHash::SetValue(const QString &key, std::int32_t value)
{
    int bucket = 0;
    int position = 0;
    if (Find(key, bucket, position)) {
        m_values[std::size_t(m_buckets[std::size_t(bucket)][std::size_t(position)].index)] = value;
        return;
    }
    // Find left `bucket` at the key's bucket, so the new record goes where a later Find looks; the
    // array grows only when the position is past its end.
    const int index = AllocValueIndex();
    if (int(m_values.size()) < index + 1)
        m_values.resize(std::size_t(index) + 1);
    m_values[std::size_t(index)] = value;
    m_buckets[std::size_t(bucket)].push_back(THashRecord{HashString(key), index, key});
}

void TIntegerHash::ClearValue(int index) { m_values[std::size_t(index)] = 0; }

void TIntegerHash::MoveValue(int from, int to) { m_values[std::size_t(to)] = m_values[std::size_t(from)]; }

void TIntegerHash::SetValueCount(int count) { m_values.resize(std::size_t(count)); }

void TIntegerHash::ClearValues() { m_values.clear(); }

int TIntegerHash::HighValue() const { return int(m_values.size()) - 1; }

} // namespace vm
