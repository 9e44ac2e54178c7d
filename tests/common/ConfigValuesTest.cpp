// The one reader of numbers and device bytes in settings files: what each kind
// of key makes of hand-edited values, and that it says once what it replaced.
#include "ConfigValues.h"

#include "ConfFile.h"
#include "DebugLogFolder.h"
#include "IniFile.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vm;

namespace {

// Which ConfigValues reader a row exercises.
enum class Kind { Number, ZeroIsDefault, Flag, Port };

struct ValueCase {
    const char *name;
    Kind kind;
    const char *value;   // nullptr: no key
    int expected;
    // Whether exactly one replacement line is expected in the log; otherwise the log must stay
    // empty.
    bool logged;
};
// gtest prints the case by its name alone in failure messages.
void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

class ConfigValueTest : public testing::TestWithParam<ValueCase> {
protected:
    // Builds a file with a Server key and, if the row has a value, an N key, then reads N with the
    // reader the row names.
    int read(const ValueCase &c)
    {
        QString text = QStringLiteral("[default]\r\nServer=db1\r\n");
        if (c.value)
            text += QStringLiteral("N=") + QString::fromUtf8(c.value) + QStringLiteral("\r\n");
        const IniFile ini(m_conf.write(text));
        // "VMTest" is the program name that the expected log line carries.
        const ConfigValues values(ini, QStringLiteral("default"), QStringLiteral("VMTest"));
        switch (c.kind) {
        // Per the rows, values from 1 to 50 are kept and anything else falls back to 10. In the
        // next line the last field makes 0 mean the fallback, with no log line.
        case Kind::Number: return values.number({QStringLiteral("N"), 10, 1, 50, false});
        case Kind::ZeroIsDefault: return values.number({QStringLiteral("N"), 10, 1, 50, true});
        // Per the rows, "1" and "0" are kept, and a missing key or a non-number gives 1. Any other
        // number gives 0 and is logged.
        case Kind::Flag: return values.flag(QStringLiteral("N"), 1);
        case Kind::Port: return values.port(QStringLiteral("N"), 5104);
        }
        // Never reached, since the switch covers every Kind. It keeps the function from ending
        // without a return.
        return -1;
    }

    vmtest::ConfFile m_conf;
    // Each test instance gets a fresh fixture, so the log starts empty for every row.
    vmtest::DebugLogFolder m_log;
};

TEST_P(ConfigValueTest, ValueUsedAndLogLine)
{
    const ValueCase &c = GetParam();
    EXPECT_EQ(read(c), c.expected);
    const QString log = m_log.text();
    if (!c.logged) {
        EXPECT_EQ(log, QString()) << log.toStdString();
        return;
    }
    // One newline means one log line, however the value was read.
    EXPECT_EQ(log.count(QStringLiteral("\n")), 1) << log.toStdString();
    // The line quotes the trimmed raw value and the value actually used; for example,
    // NumberBeyondItsRange gives N=51 and N=10.
    EXPECT_TRUE(log.contains(QStringLiteral(" - VMTest - LoadConfig - 配置项 N=%1 无法使用，已按 N=%2 运行")
                                 .arg(QString::fromUtf8(c.value).trimmed())
                                 .arg(c.expected)))
        << log.toStdString();
}

// "4294967306" is 2^32 + 10, which would wrap to 10 in 32 bits; it is expected to be refused and
// logged anyway. "+7" and a value with outer blanks are accepted. Full-width digits, fractions and
// inner blanks are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigValueTest,
    testing::Values(
        ValueCase{"NumberInRange", Kind::Number, "12", 12, false},
        ValueCase{"NumberAtItsEdges", Kind::Number, "50", 50, false},
        ValueCase{"NumberMissing", Kind::Number, nullptr, 10, false},
        ValueCase{"NumberEmpty", Kind::Number, "", 10, false},
        ValueCase{"NumberWithBlanks", Kind::Number, "  7  ", 7, false},
        ValueCase{"NumberWithPlus", Kind::Number, "+7", 7, false},
        ValueCase{"NumberNegative", Kind::Number, "-4", 10, true},
        ValueCase{"NumberZero", Kind::Number, "0", 10, true},
        ValueCase{"NumberBeyondItsRange", Kind::Number, "51", 10, true},
        ValueCase{"NumberHuge", Kind::Number, "99999999999999999999", 10, true},
        ValueCase{"NumberBeyondAnInteger", Kind::Number, "4294967306", 10, true},
        ValueCase{"NumberNotANumber", Kind::Number, "ten", 10, true},
        ValueCase{"NumberHexadecimal", Kind::Number, "0x0C", 10, true},
        ValueCase{"NumberHexadecimalDigits", Kind::Number, "1F", 10, true},
        ValueCase{"NumberFraction", Kind::Number, "7.5", 10, true},
        ValueCase{"NumberInnerBlank", Kind::Number, "1 2", 10, true},
        ValueCase{"NumberFullWidthDigits", Kind::Number, "１２", 10, true},
        ValueCase{"ZeroMeansTheDefault", Kind::ZeroIsDefault, "0", 10, false},
        ValueCase{"ZeroMeansTheDefaultNegative", Kind::ZeroIsDefault, "-1", 10, true},
        ValueCase{"FlagOn", Kind::Flag, "1", 1, false},
        ValueCase{"FlagOff", Kind::Flag, "0", 0, false},
        ValueCase{"FlagMissing", Kind::Flag, nullptr, 1, false},
        ValueCase{"FlagOtherNumber", Kind::Flag, "5", 0, true},
        ValueCase{"FlagNegative", Kind::Flag, "-1", 0, true},
        ValueCase{"FlagNotANumber", Kind::Flag, "yes", 1, true},
        ValueCase{"PortPlain", Kind::Port, "3306", 3306, false},
        ValueCase{"PortHighest", Kind::Port, "65535", 65535, false},
        ValueCase{"PortBeyondRange", Kind::Port, "81947", 5104, true},
        ValueCase{"PortZero", Kind::Port, "0", 5104, true},
        ValueCase{"PortNegative", Kind::Port, "-1", 5104, true},
        ValueCase{"PortNotANumber", Kind::Port, "51o4", 5104, true}),
    [](const testing::TestParamInfo<ValueCase> &i) { return std::string(i.param.name); });

// A relay frame's address and check byte: what the settings dialogs save, what
// start-up checks and what the frame sends are one rule.
struct HexCase {
    const char *name;
    const char *text;
    int expected;   // -1: not a byte
};
void PrintTo(const HexCase &c, std::ostream *os) { *os << c.name; }
class HexByteSettingTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexByteSettingTest, OneByteOrNothing)
{
    const std::optional<quint8> b = hexByteSetting(QString::fromUtf8(GetParam().text));
    // An empty optional maps to -1, the table's marker for "not a byte".
    EXPECT_EQ(b ? int(*b) : -1, GetParam().expected);
}

// Any number of leading zeros is allowed ("0000A"). A blank, a sign, a 0x prefix or anything above
// FF ("100" is 256) gives no byte.
INSTANTIATE_TEST_SUITE_P(Table, HexByteSettingTest,
                         testing::Values(HexCase{"TwoDigits", "0A", 0x0A}, HexCase{"LowerCase", "ff", 0xFF},
                                         HexCase{"OneDigit", "7", 7}, HexCase{"LeadingZeros", "0000A", 0x0A},
                                         HexCase{"Letters", "ZZ", -1}, HexCase{"BeyondAByte", "100", -1},
                                         HexCase{"Negative", "-1", -1}, HexCase{"Empty", "", -1},
                                         HexCase{"Blank", " 0A", -1}, HexCase{"Prefixed", "0x0A", -1},
                                         HexCase{"Signed", "+A", -1}, HexCase{"Huge", "FFFFFFFFFFFFFFFFFFFF", -1}),
                         [](const testing::TestParamInfo<HexCase> &i) { return std::string(i.param.name); });

} // namespace
