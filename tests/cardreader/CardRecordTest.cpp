/*
 * Checks how the card-record accessors decode the raw fixed-width fields of TIDCardData: GBK
 * names, trimmed text, fields filled to their end, and the sex code. Each record starts all zero,
 * and fill copies bytes without a terminator, so a full field runs straight into the next one.
 */
#include "Gbk.h"
#include "UnitCardReader.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

using namespace vm;

namespace {
// Copies raw bytes into a field, without the zero byte a C string would add.
template <std::size_t N>
void fill(char (&field)[N], const QByteArray &bytes)
{
    // Bytes beyond the field's size are dropped; a shorter copy leaves the rest of the field as
    // blankRecord's zeros.
    std::memcpy(field, bytes.constData(), std::min<std::size_t>(N, std::size_t(bytes.size())));
}

TIDCardData blankRecord()
{
    TIDCardData d;
    std::memset(&d, 0, sizeof d);
    return d;
}
} // namespace

TEST(CardRecordTest, NameFillingItsWholeFieldIsTakenWithoutTheNextField)
{
    TIDCardData d = blankRecord();
    const QString name = QString(16, QChar(u'张'));
    // Sixteen two-byte GBK characters fill the name field with no zero byte, and the decoded name
    // must still stop before Sex's "1".
    fill(d.Name, toGbk(name));
    fill(d.Sex, "1");
    EXPECT_EQ(cardName(d), name);
    EXPECT_TRUE(cardIsMale(d));
}

TEST(CardRecordTest, NameAndNumberAreGbkAndTrimmed)
{
    TIDCardData d = blankRecord();
    fill(d.Name, toGbk(QStringLiteral(" 欧阳娜娜  ")));
    fill(d.IDCardNo, " 11010119900101123X   ");
    EXPECT_EQ(cardName(d), QStringLiteral("欧阳娜娜"));
    EXPECT_EQ(cardNumber(d), QStringLiteral("11010119900101123X"));
}

TEST(CardRecordTest, NumberFillingItsWholeFieldStopsAtTheNextField)
{
    TIDCardData d = blankRecord();
    // 38 digits fill IDCardNo with no zero byte, and GrantDept right after it is non-zero, so the
    // number must end at its own field's edge.
    fill(d.IDCardNo, QByteArray(38, '7'));
    fill(d.GrantDept, toGbk(QStringLiteral("北京市公安局")));
    EXPECT_EQ(cardNumber(d), QString(38, u'7'));
}

struct SexCase {
    QByteArray field; // the 10 bytes at offset 32, zero-padded
    QString code;
    bool male;
};
void PrintTo(const SexCase &c, std::ostream *os) { *os << "hex" << c.field.toHex().toStdString(); }

class CardSexTest : public testing::TestWithParam<SexCase> {};

TEST_P(CardSexTest, CodeIsTheTextBeforeTheFirstZeroWithinFourBytes)
{
    TIDCardData d = blankRecord();
    fill(d.Sex, GetParam().field);
    EXPECT_EQ(cardSexCode(d), GetParam().code);
    EXPECT_EQ(cardIsMale(d), GetParam().male);
}

// The code is at most four bytes and ends at the first zero: "1012345678" gives "1012", and "1\0
// 01" gives "1". Only a code of exactly "1" is male, so " 1" and "1012" are not.
INSTANTIATE_TEST_SUITE_P(Table, CardSexTest, testing::Values(
    SexCase{"1", "1", true},
    SexCase{"2", "2", false},
    SexCase{"", "", false},
    SexCase{QByteArray("1\0" "01", 4), "1", true},
    SexCase{"1012345678", "1012", false},
    SexCase{" 1", " 1", false}));
