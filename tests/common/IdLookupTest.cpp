/*
 * Tests MaskText on a table of numbers, and idCardCondition against student_info rows in the test
 * database. The fixture's find adds the condition's SQL to a count query and binds its parameters,
 * so each check counts the rows a number would match.
 */
#include "IdLookup.h"
#include "StudentRows.h"
#include "TestDb.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {
struct MaskCase {
    QString in, out;
};
class MaskTextTest : public testing::TestWithParam<MaskCase> {};
} // namespace

TEST_P(MaskTextTest, MasksCharactersSevenToTwelve) { EXPECT_EQ(MaskText(GetParam().in), GetParam().out); }

// Thirteen characters or more keep the first six and the rest after the twelfth, for example
// 1234567890123 becomes 123456******3; twelve or fewer give an empty string.
INSTANTIATE_TEST_SUITE_P(Table, MaskTextTest,
                         testing::Values(MaskCase{"", ""}, MaskCase{"123456789012", ""},
                                         MaskCase{"1234567890123", "123456******3"},
                                         MaskCase{"110101900101123", "110101******123"},
                                         MaskCase{"11010119900101123X", "110101******01123X"}));

namespace {
class IdLookupDbTest : public vmtest::DbTest {
protected:
    int find(const QString &number)
    {
        const IdCardCondition c = idCardCondition(number);
        // The condition's sql is a where clause, and its named parameters are bound with it.
        return db().scalar(QStringLiteral("select count(*) from student_info where ") + c.sql, c.params).toInt();
    }
};
} // namespace

TEST_F(IdLookupDbTest, FullNumberFindsMaskedAndPlainRows)
{
    const auto add = [&](const QString &name, const QString &number, int testSub) {
        vmtest::insertStudent(db(), {{QStringLiteral("Name"), name},
                                     {QStringLiteral("IDCardNum"), number},
                                     {QStringLiteral("TestSub"), testSub}});
    };
    add(QStringLiteral("张三"), QStringLiteral("110101******01123X"), 1);
    add(QStringLiteral("张三"), QStringLiteral("11010119900101123X"), 2);
    add(QStringLiteral("李四"), QStringLiteral("12345"), 1);
    // The full number matches both its plain row and the row stored with characters 7–12 masked.
    EXPECT_EQ(find(QStringLiteral("11010119900101123X")), 2);
    EXPECT_EQ(find(QStringLiteral("12345")), 1);
    // A number too short to mask gives only a plain equality test.
    EXPECT_EQ(idCardCondition(QStringLiteral("12345")).sql, QStringLiteral("IDCardNum=:aIDCardNum"));
}

TEST_F(IdLookupDbTest, EmptyNumberMatchesNoRow)
{
    vmtest::insertStudent(db(), {{QStringLiteral("Name"), QStringLiteral("无号")}, {QStringLiteral("IDCardNum"), QString()}});
    vmtest::insertStudent(db(), {{QStringLiteral("Name"), QStringLiteral("空格")}, {QStringLiteral("IDCardNum"), QStringLiteral(" ")}});
    // Empty and all-blank numbers match neither the row stored with no number nor the one stored
    // with a space.
    for (const QString &n : {QString(), QStringLiteral(" "), QStringLiteral("   ")})
        EXPECT_EQ(find(n), 0) << n.size();
}
