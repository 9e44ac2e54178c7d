/*
 * Tests staff registration in three parts. First it checks the static ID-number helpers on their
 * own. Then it checks save's refusals, each of which must leave the employee table empty. Last,
 * one run on one database registers, rejects duplicates, edits, disables and lists staff. save
 * takes a row id (0 adds a row) and the entered fields. Each later step in that run depends on
 * rows written by earlier ones, so the order of its calls matters.
 */
#include "DeskTestSupport.h"
#include "EmployeeFlow.h"
#include "TestDb.h"

#include <gtest/gtest.h>

namespace {
using desk::EmployeeFlow;
using desk::EmployeeInput;
using desktest::intOf;

// The 18th character is checked against the first 17. Converting 15 digits inserts "19" after the
// first six and appends that character, so 110105491231002 becomes 11010519491231002X.
TEST(IdCardNumberTest, CheckCharacterAndConversion)
{
    EXPECT_TRUE(EmployeeFlow::CheckIDCardNum(QStringLiteral("110101199001011237")));
    EXPECT_TRUE(EmployeeFlow::CheckIDCardNum(QStringLiteral("11010519491231002X")));
    EXPECT_FALSE(EmployeeFlow::CheckIDCardNum(QStringLiteral("110101199001011234")));
    EXPECT_FALSE(EmployeeFlow::CheckIDCardNum(QStringLiteral("11010519491231002x"))) << "upper-case X only";
    EXPECT_FALSE(EmployeeFlow::CheckIDCardNum(QStringLiteral("1101011990A1011237")));
    EXPECT_EQ(EmployeeFlow::ConvertIDCard15To18(QStringLiteral("110105491231002")), QStringLiteral("11010519491231002X"));
    // A letter among the 15 characters, like a length other than 15 below, returns the input
    // unchanged.
    EXPECT_EQ(EmployeeFlow::ConvertIDCard15To18(QStringLiteral("11010549123100A")), QStringLiteral("11010549123100A"));
    EXPECT_EQ(EmployeeFlow::ConvertIDCard15To18(QStringLiteral("1234")), QStringLiteral("1234"));
    // subIDs sorts the ids ascending and joins them with commas. No ids give an empty string.
    EXPECT_EQ(EmployeeFlow::subIDs({}), QString());
    EXPECT_EQ(EmployeeFlow::subIDs({3, 1}), QStringLiteral("1,3"));
    EXPECT_EQ(EmployeeFlow::subIDs({1, 2, 3, 4}), QStringLiteral("1,2,3,4"));
}

// One refused save: the name and number entered, and the message save must return for them.
struct RefusalCase {
    const char *label;
    QString name, number;
    QString message;
};

class EmployeeRefusalTest : public vmtest::DbTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(EmployeeRefusalTest, NothingWritten)
{
    const RefusalCase &c = GetParam();
    // Id 0 asks for a new row. The other fields stay empty because every refusal here comes from
    // the name or the number.
    const desk::EmployeeSaveOutcome o = EmployeeFlow(db()).save(0, {c.name, c.number, {}, {}, {}});
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from employee")), 0);
}

const QString kWrong = QStringLiteral("身份证号有误，请核实！");
// The name is checked before the number, since the "noname" case carries a valid number. A name or
// number of spaces counts as empty. A bad month or day, a letter, 17 characters and a wrong check
// character all get the same message.
INSTANTIATE_TEST_SUITE_P(
    Table, EmployeeRefusalTest,
    testing::Values(RefusalCase{"noname", QStringLiteral(" "), QStringLiteral("110101199001011237"), QStringLiteral("姓名不能为空！")},
                    RefusalCase{"nonumber", QStringLiteral("甲"), QStringLiteral(" "), QStringLiteral("身份证号不能为空！")},
                    RefusalCase{"month13", QStringLiteral("甲"), QStringLiteral("110101199013011234"), kWrong},
                    RefusalCase{"day32", QStringLiteral("甲"), QStringLiteral("110101199001321234"), kWrong},
                    RefusalCase{"day00", QStringLiteral("甲"), QStringLiteral("110101199001001234"), kWrong},
                    RefusalCase{"letter", QStringLiteral("甲"), QStringLiteral("1101011990A1011237"), kWrong},
                    RefusalCase{"seventeen", QStringLiteral("甲"), QStringLiteral("11010119900101123"), kWrong},
                    RefusalCase{"badcheck", QStringLiteral("甲"), QStringLiteral("110101199001011234"), kWrong}),
    [](const auto &info) { return std::string(info.param.label); });

class EmployeeFlowTest : public vmtest::DbTest {};

TEST_F(EmployeeFlowTest, RegisterEditDuplicatesAndList)
{
    EmployeeFlow flow(db());
    // The name is saved trimmed (it is listed as 王工 below), the 15-digit number is stored as 18,
    // and subject ids 1 and 3 are stored as "1,3".
    auto o = flow.save(0, {QStringLiteral(" 王工 "), QStringLiteral("110105491231002"), QStringLiteral("0012345"),
                           QStringLiteral("7"), {1, 3}});
    ASSERT_TRUE(o.ok) << o.message.toStdString();
    EXPECT_EQ(o.acceptedNumber, QStringLiteral("11010519491231002X")) << "15 digits stored as 18";
    o = flow.save(0, {QStringLiteral("李工"), QStringLiteral("110101199001011237"), {}, {}, {}});
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(flow.save(0, {QStringLiteral("赵工"), QStringLiteral("440524188001010014"), {}, {}, {}}).ok)
        << "several staff members may be without a card";

    // A lower-case x fails CheckIDCardNum on its own, yet save answers with the duplicate message.
    // So save upper-cases the number before its checks.
    EXPECT_EQ(flow.save(0, {QStringLiteral("重"), QStringLiteral("11010519491231002x"), {}, {}, {}}).message,
              QStringLiteral("已存在相同身份证号的员工信息，请核实！")) << "the x is stored as X";
    // Status 1 lists the rows in use. The order of the three rows is not fixed, so Wang is picked
    // by name from the first two.
    const QList<desk::EmployeeRow> rows = flow.list(1, {});
    ASSERT_EQ(rows.size(), 3);
    const desk::EmployeeRow wang = rows[0].Name == QStringLiteral("王工") ? rows[0] : rows[1];
    EXPECT_EQ(wang.SubIDs, QStringLiteral("1,3"));
    EXPECT_EQ(wang.ZTStr, QStringLiteral("在用"));
    EXPECT_EQ(flow.save(0, {QStringLiteral("卡"), QStringLiteral("110101199001011237"), {}, {}, {}}).message,
              QStringLiteral("已存在相同身份证号的员工信息，请核实！"));
    const int li = intOf(db(), QStringLiteral("select id from employee where `Name`='李工'"));
    // Li's edit takes the card Wang already holds, so the card is checked for duplicates against
    // the other rows.
    EXPECT_EQ(flow.save(li, {QStringLiteral("李工"), QStringLiteral("110101199001011237"), QStringLiteral("0012345"), {}, {}}).message,
              QStringLiteral("已存在相同员工卡号的员工信息，请核实！"));
    EXPECT_TRUE(flow.save(wang.id, {QStringLiteral("王工"), wang.IDCardNum, wang.ICCardNum, QStringLiteral("8"), {}}).ok)
        << "an edited row passes with its own number and card";
    // An edit with no subject ids stores an empty SubIDs.
    EXPECT_EQ(db().scalar(QStringLiteral("select SubIDs from employee where id=:i"), {{QStringLiteral("i"), wang.id}}).toString(),
              QString());

    // Disabling moves Wang from status 1 to status 2. Status 0 takes every row, and its text
    // filters by name or number: "4405" matches only Zhao's number 440524188001010014.
    flow.setDisabled(wang.id, true);
    EXPECT_EQ(flow.list(1, {}).size(), 2);
    EXPECT_EQ(flow.list(2, {}).size(), 1);
    EXPECT_EQ(flow.list(0, QStringLiteral("请输入员工姓名或身份证号")).size(), 3) << "the hint text counts as empty";
    EXPECT_EQ(flow.list(0, QStringLiteral("4405")).size(), 1);
    EXPECT_TRUE(flow.list(0, QStringLiteral("张€")).isEmpty()) << "a text outside GBK finds nobody";
    // Li is still in use, so status 2 with his name finds nobody.
    EXPECT_EQ(flow.list(2, QStringLiteral("李")).size(), 0);
    EXPECT_FALSE(flow.chargeEnabled());
}

} // namespace
