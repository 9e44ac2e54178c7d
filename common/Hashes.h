#pragma once
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace vm {

// Additive hash over the key's UTF-16 code units read as little-endian 32-bit
// words. Only chooses a bucket; equality is always decided on the key itself.
std::int32_t HashString(const QString &key);

struct THashRecord {
    std::int32_t hash = 0;
    std::int32_t index = 0;   // position of the key's value in the derived value array
    QString key;
};

// Map from text keys to value positions; the values live in the derived class.
// Keys are compared exactly (case counts); no key is ever removed on its own.
class THash {
public:
    static constexpr int kBits = 7;
    static constexpr int kBucketCount = 1 << kBits;
    static constexpr int kMask = kBucketCount - 1;

    THash() = default;
    virtual ~THash() = default;
    THash(const THash &) = delete;
    THash &operator=(const THash &) = delete;

    // bucket is always set, also when the key is missing.
    bool Find(const QString &key, int &bucket, int &position) const;
    int AllocValueIndex();
    void Clear();

protected:
    virtual void ClearValue(int index) = 0;
    virtual void MoveValue(int from, int to) = 0;
    virtual void SetValueCount(int count) = 0;
    virtual void ClearValues() = 0;
    virtual int HighValue() const = 0;

    std::array<std::vector<THashRecord>, kBucketCount> m_buckets;
    std::vector<int> m_freeIndexes;
};

class TIntegerHash : public THash {
public:
    // The key's value, or -1 when the key is missing.
    std::int32_t GetValue(const QString &key) const;
    void SetValue(const QString &key, std::int32_t value);

protected:
    void ClearValue(int index) override;
    void MoveValue(int from, int to) override;
    void SetValueCount(int count) override;
    void ClearValues() override;
    int HighValue() const override;

private:
    std::vector<std::int32_t> m_values;
};

} // namespace vm
