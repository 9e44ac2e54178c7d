/*
 * Checks account upkeep through UserFlow on a fresh fixture database: saving a new account (empty
 * id) or editing one (its id as text), retiring it, and listing with LoadUsers, which leaves out
 * the seed Admin account and retired ones. A table of refused saves compares each whole outcome
 * and checks that the user table's row count is unchanged.
 */
#include "TestDb.h"
#include "UserFlow.h"

#include <gtest/gtest.h>

namespace {
using desk::UserField;
using desk::UserFlow;

class UserFlowTest : public vmtest::DbTest {
protected:
    QStringList names()
    {
        QStringList out;
        for (const desk::UserRow &r : UserFlow(db()).LoadUsers())
            out << r.UserName;
        return out;
    }
};

TEST_F(UserFlowTest, AddEditRetireAndReuseTheName)
{
    UserFlow flow(db());
    EXPECT_TRUE(names().isEmpty()) << "the seed Admin account is never listed";

    // Name and true name come back trimmed, while the password's quote, backslash and trailing
    // space come back as given.
    auto o = flow.save({}, QStringLiteral(" op1 "), QStringLiteral(" 王五 "), QStringLiteral("p'w\\\" "));
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.message, QStringLiteral("保存成功！"));
    const QList<desk::UserRow> rows = flow.LoadUsers();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].UserName, QStringLiteral("op1"));
    EXPECT_EQ(rows[0].TrueName, QStringLiteral("王五"));
    EXPECT_EQ(rows[0].Password, QStringLiteral("p'w\\\" ")) << "the password is kept as typed";

    const QString id = QString::number(rows[0].id);
    // Saving op1 under its own id is not taken as a clash with itself.
    EXPECT_TRUE(flow.save(id, QStringLiteral("op1"), QStringLiteral("王五五"), QStringLiteral("x")).ok)
        << "editing keeps its own name";
    EXPECT_EQ(flow.LoadUsers()[0].TrueName, QStringLiteral("王五五"));

    flow.retire(rows[0].id);
    EXPECT_TRUE(names().isEmpty());
    // After retire the name op1 is free again, and only the new account is listed.
    EXPECT_TRUE(flow.save({}, QStringLiteral("op1"), QStringLiteral("新人"), QStringLiteral("y")).ok)
        << "a retired account's name can be given again";
    EXPECT_EQ(names(), QStringList{QStringLiteral("op1")});
}

// One refused save: its inputs and the outcome expected, compared whole with ==.
struct SaveCase {
    const char *label;
    QString name, trueName, password;
    desk::UserSaveOutcome expected;
};

class UserSaveRefusedTest : public UserFlowTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(UserSaveRefusedTest, NothingWritten)
{
    UserFlow flow(db());
    // op1 is saved first so the duplicate cases have a name to clash with; the count is taken
    // after it.
    ASSERT_TRUE(flow.save({}, QStringLiteral("op1"), QStringLiteral("王五"), QStringLiteral("pw")).ok);
    const int before = db().scalar(QStringLiteral("select count(*) from `user`")).toInt();
    const SaveCase &c = GetParam();
    EXPECT_EQ(flow.save({}, c.name, c.trueName, c.password), c.expected);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from `user`")).toInt(), before);
}

// A trailing space does not hide a duplicate, and Admin counts as taken though it is never listed.
// Blank fields are refused with their own field. A 31-character name passes those checks yet fails
// with the general message and no field.
INSTANTIATE_TEST_SUITE_P(
    Table, UserSaveRefusedTest,
    testing::Values(
        SaveCase{"noname", QStringLiteral("  "), QStringLiteral("甲"), QStringLiteral("pw"),
                 {false, QStringLiteral("用户名不能为空！"), UserField::Name, false}},
        SaveCase{"duplicate", QStringLiteral("op1 "), QStringLiteral("甲"), QStringLiteral("pw"),
                 {false, QStringLiteral("该用户名已存在，请核实！"), UserField::Name, true}},
        SaveCase{"admin", QStringLiteral("Admin"), QStringLiteral("甲"), QStringLiteral("pw"),
                 {false, QStringLiteral("该用户名已存在，请核实！"), UserField::Name, true}},
        SaveCase{"notruename", QStringLiteral("op2"), QStringLiteral(" "), QStringLiteral("pw"),
                 {false, QStringLiteral("真实姓名不能为空！"), UserField::TrueName, false}},
        SaveCase{"nopassword", QStringLiteral("op2"), QStringLiteral("甲"), QStringLiteral("  "),
                 {false, QStringLiteral("登陆密码不能为空！"), UserField::Password, false}},
        SaveCase{"overlong", QString(31, QLatin1Char('n')), QStringLiteral("甲"), QStringLiteral("pw"),
                 {false, QStringLiteral("操作失败！"), UserField::None, false}}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
