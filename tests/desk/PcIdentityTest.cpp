/*
 * Checks vm::formatPcId against a table of addresses, GetMacAddress with and without the VMQ_PCID
 * override, and GetHostNameByIP with an empty address.
 */
#include "PcIdentity.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Address = std::array<std::uint8_t, 6>;

struct PcIdCase {
    std::vector<Address> addresses;
    QString expected;
};

class FormatPcIdTest : public testing::TestWithParam<PcIdCase> {};

TEST_P(FormatPcIdTest, XorOfTheAddressesInUpperCaseHex)
{
    EXPECT_EQ(vm::formatPcId(GetParam().addresses), GetParam().expected);
}

// Traced from the table: the addresses are XORed byte by byte. Bytes 0–3 are read as a
// little-endian 32-bit value and bytes 4–5 as a 16-bit value, each printed in upper-case hex
// without leading zeros. For example, 02 00 00 0A | 0B 00 gives A000002 and B.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatPcIdTest,
    testing::Values(PcIdCase{{}, QString()},
                    PcIdCase{{Address{0x02, 0x00, 0x00, 0x0A, 0x0B, 0x00}}, QStringLiteral("A000002B")},
                    PcIdCase{{Address{0x02, 0x00, 0x00, 0x0A, 0x0B, 0x00}, Address{0x00, 0x10, 0x00, 0x0A, 0x0B, 0x01}},
                             QStringLiteral("1002100")},
                    PcIdCase{{Address{0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA}}, QStringLiteral("CCDDEEFFAABB")}));

TEST(PcIdentityTest, OverrideAndMachineValue)
{
    qunsetenv("VMQ_PCID");
    const QString own = vm::GetMacAddress();
    // Without the override, the value must be zero to twelve upper-case hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{0,12}$")).match(own).hasMatch()) << own.toStdString();

    qputenv("VMQ_PCID", "BOARD7");
    EXPECT_EQ(vm::GetMacAddress(), QStringLiteral("BOARD7"));
    qunsetenv("VMQ_PCID");
}

TEST(PcIdentityTest, HostNameNeedsAnAddress)
{
    QString name = QStringLiteral("kept");
    EXPECT_FALSE(vm::GetHostNameByIP(QString(), name));
    EXPECT_EQ(name, QStringLiteral("kept"));
    EXPECT_TRUE(vm::GetHostNameByIP(QStringLiteral("127.0.0.1"), name));
}

} // namespace
