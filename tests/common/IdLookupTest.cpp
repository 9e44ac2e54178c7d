#include "IdLookup.h"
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
        return db().scalar(QStringLiteral("select count(*) from student_info where ") + c.sql, c.params).toInt();
    }
};
} // namespace

TEST_F(IdLookupDbTest, FullNumberFindsMaskedAndPlainRows)
{
    db().exec(QStringLiteral("insert into student_info set `Name`=:n, IDCardNum=:i, TestDate=CURRENT_DATE, TestSub=1"),
              {{"n", QStringLiteral("张三")}, {"i", QStringLiteral("110101******01123X")}});
    db().exec(QStringLiteral("insert into student_info set `Name`=:n, IDCardNum=:i, TestDate=CURRENT_DATE, TestSub=2"),
              {{"n", QStringLiteral("张三")}, {"i", QStringLiteral("11010119900101123X")}});
    db().exec(QStringLiteral("insert into student_info set `Name`=:n, IDCardNum=:i, TestDate=CURRENT_DATE, TestSub=1"),
              {{"n", QStringLiteral("李四")}, {"i", QStringLiteral("12345")}});
    EXPECT_EQ(find(QStringLiteral("11010119900101123X")), 2);
    EXPECT_EQ(find(QStringLiteral("12345")), 1);
    EXPECT_EQ(idCardCondition(QStringLiteral("12345")).sql, QStringLiteral("IDCardNum=:aIDCardNum"));
}
