/*
 * Checks vm::HashString against pinned values, and vm::TIntegerHash as a map from strings to ints:
 * misses give -1, a second SetValue overwrites, keys are case-sensitive and Clear starts over.
 * Also compares the fast integer-to-decimal functions with QByteArray::number. ProbeHash makes the
 * protected HighValue public so the tests can read it.
 */
#include "FastInt64.h"
#include "Hashes.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

class ProbeHash : public vm::TIntegerHash {
public:
    using vm::TIntegerHash::HighValue;
};

TEST(HashStringTest, SumsLittleEndianWordsOfUtf16)
{
    // The empty string hashes to 0; the other values are pinned, so any change to the hash shows
    // here.
    EXPECT_EQ(vm::HashString(QString()), 0);
    EXPECT_EQ(vm::HashString(QStringLiteral("a")), 0x00610061);
    EXPECT_EQ(vm::HashString(QStringLiteral("ab")), 0x00A00061);
    EXPECT_EQ(vm::HashString(QStringLiteral("abc")), 0x014700C4);
}

TEST(IntegerHashTest, SetOverwritesAndMissingKeysGiveMinusOne)
{
    ProbeHash hash;
    EXPECT_EQ(hash.GetValue(QStringLiteral("k")), -1);
    hash.SetValue(QStringLiteral("k"), 5);
    EXPECT_EQ(hash.GetValue(QStringLiteral("k")), 5);
    hash.SetValue(QStringLiteral("k"), 7);
    EXPECT_EQ(hash.GetValue(QStringLiteral("k")), 7);
    EXPECT_EQ(hash.HighValue(), 0);   // overwritten in place, no second value
    EXPECT_EQ(hash.GetValue(QStringLiteral("K")), -1);
    hash.SetValue(QStringLiteral("K"), 9);
    EXPECT_EQ(hash.GetValue(QStringLiteral("k")), 7);
    EXPECT_EQ(hash.GetValue(QStringLiteral("K")), 9);
}

TEST(IntegerHashTest, ManyKeysShareBucketsAndClearStartsOver)
{
    ProbeHash hash;
    // 2000 keys with distinct values i * 3, so any lookup that mixes up two keys shows in the loop
    // below.
    for (int i = 0; i < 2000; ++i)
        hash.SetValue(QStringLiteral("member%1").arg(i), i * 3);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(hash.GetValue(QStringLiteral("member%1").arg(i)), i * 3);
    // After Clear, old keys miss, index allocation starts at 0 again, and HighValue is 0 after one
    // new key.
    hash.Clear();
    EXPECT_EQ(hash.GetValue(QStringLiteral("member1")), -1);
    EXPECT_EQ(hash.AllocValueIndex(), 0);
    hash.SetValue(QStringLiteral("x"), 1);
    EXPECT_EQ(hash.HighValue(), 0);
}

TEST(FastIntTest, MatchesStandardDecimalText)
{
    std::vector<std::int64_t> values{0, -1, 1, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()};
    std::int64_t p = 1;
    // The digit count changes around each power of ten from 10 to 10^18; p - 1, p, p + 1 and their
    // negatives test both sides.
    for (int i = 0; i < 18; ++i) {
        p *= 10;
        for (std::int64_t v : {p - 1, p, p + 1, -p + 1, -p, -p - 1})
            values.push_back(v);
    }
    for (std::int64_t v : values) {
        ASSERT_EQ(vm::Int64ToStrFast(v), QByteArray::number(qint64(v))) << v;
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            ASSERT_EQ(vm::IntToStrFast(std::int32_t(v)), QByteArray::number(qint64(v))) << v;
    }
    // The minimum is a sign and 19 digits, 20 bytes.
    EXPECT_EQ(vm::Int64ToStrFast(std::numeric_limits<std::int64_t>::min()).size(), 20);
    EXPECT_EQ(vm::IntToStrFast(std::numeric_limits<std::int32_t>::min()), QByteArray("-2147483648"));
    EXPECT_EQ(vm::IntToStrFast(std::numeric_limits<std::int32_t>::max()), QByteArray("2147483647"));
}

} // namespace
