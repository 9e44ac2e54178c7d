/*
 * Checks the schema file against the test database that `db()` gives. The checks cover the seed
 * rows of a new site, a second load that must add no rows, and login against the seeded operator
 * account. Parameterised tables run the inserts that writers issue and confirm the defaults
 * readers depend on. Unique keys must admit one row per counter or call group. The `DbTest`
 * fixture supplies `db()`, and each table-driven suite runs one `TEST_P` body once per case.
 * `PrintTo` and a name lambda use the case label in test names and failure output.
 */
#include "TestDb.h"

#include <QSqlRecord>

using namespace vm;

namespace {

// Decodes each non-ASCII literal below explicitly as UTF-8, so the Chinese tokens, names and
// expected values compare equal to what the server returns.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// ---------------------------------------------------------------------------
// First rows of a new site.

class SchemaSeedTest : public vmtest::DbTest {};

// Exactly one settings row must exist, and its call counts, refresh interval and `StuNo` must be
// positive. The queue-type, `KSCC` and clear-queue flags must hold their fixed starting values.
TEST_F(SchemaSeedTest, SettingsRowHasWorkingCallTextsAndTimings)
{
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from baseinfo_set")).toInt(), 1);
    // `limit 1` is enough because the line above has already pinned the row count to one.
    QSqlQuery q = db().exec(QStringLiteral("select * from baseinfo_set limit 1"));
    ASSERT_TRUE(q.next());
    EXPECT_GT(q.value("CallTimes").toInt(), 0) << "boards claim nothing while CallTimes is 0";
    EXPECT_GT(q.value("ReFreshTimeSpace").toInt(), 0);
    EXPECT_GT(q.value("StuNo").toInt(), 0);
    EXPECT_EQ(q.value("UseKSCC").toInt(), 0);
    EXPECT_EQ(q.value("QueueType").toInt(), 0);
    EXPECT_EQ(q.value("AllowClearnQueueInfo").toInt(), 1);
    EXPECT_FALSE(q.value("ContentBottom").toString().isEmpty());
    // Each of the three call texts must contain all three bracketed tokens and must not contain
    // the session-slot token.
    for (const char *col : {"CallContent", "CallContentNew", "CallContentNewEX"}) {
        const QString t = q.value(col).toString();
        EXPECT_TRUE(t.contains(text("[科目]")) && t.contains(text("[车型]")) && t.contains(text("[序号]"))) << col;
        EXPECT_FALSE(t.contains(text("[场次]"))) << col << ": slots are off, the token would be spoken as typed";
    }
    // `CallContentL` must contain the sequence token but not the car-type token that the other
    // call texts carry.
    const QString theory = q.value("CallContentL").toString();
    EXPECT_TRUE(theory.contains(text("[序号]")));
    EXPECT_FALSE(theory.contains(text("[车型]")));
}

TEST_F(SchemaSeedTest, SiteNameFeeModeAndChargeColumnsArePresent)
{
    // The site name is compared as exact text, so any change to the seeded name fails here.
    EXPECT_EQ(db().scalar(QStringLiteral("select GroundName from ground_info limit 1")).toString(), text("驾驶人考试中心"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from subject_divide")).toInt(), 1);
    // `subject_divide` holds a single row whose value must be 0.
    EXPECT_EQ(db().scalar(QStringLiteral("select subject_divide from subject_divide")).toInt(), 0);
    // The kiosk and the charge station read both columns without testing for them.
    EXPECT_TRUE(db().exec(QStringLiteral("show columns from `baseinfo_set` like \"ChargeVerify\"")).next());
    // `show columns ... like` returns a row only when the named column exists, so `next()` being
    // true proves the column is present.
    EXPECT_TRUE(db().exec(QStringLiteral("show columns from `student_info` like \"ChargeVerify\"")).next());
    EXPECT_TRUE(db().exec(QStringLiteral("show columns from `student_info` like \"SortSequenceEX\"")).next());
}

// Runs the same schema file a second time over a database that already holds the seed rows.
TEST_F(SchemaSeedTest, LoadingTheFileAgainAddsNoSecondRow)
{
    vmtest::loadSqlFile(db(), QStringLiteral(VMQ_SCHEMA_FILE));
    // Every seeded table must still count exactly one row after the second load.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from baseinfo_set")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from ground_info")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from subject_divide")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from `user`")).toInt(), 1);
}

// ---------------------------------------------------------------------------
// The operator account: passwords match byte for byte.

struct LoginCase {
    // Becomes the test-name suffix and the printed parameter.
    const char *label;
    const char *user;
    const char *password;
    // Whether the query must return the account row.
    bool found;
};

// gtest calls this to print a parameter in failure messages, so the label is shown in place of raw
// struct contents.
void PrintTo(const LoginCase &c, std::ostream *os) { *os << c.label; }

class SchemaLoginTest : public vmtest::DbTest, public testing::WithParamInterface<LoginCase> {};

// Name and password are bound as parameters, and a row also needs `InUse` equal to "1". "ADMIN",
// "admin " and "admi" must all miss. The password comparison therefore can be neither
// case-insensitive nor blind to trailing blanks, as padding collations are.
TEST_P(SchemaLoginTest, AdminAccountMatchesOnlyTheExactPassword)
{
    const LoginCase &c = GetParam();
    QSqlQuery q = db().exec(QStringLiteral("select * from `user` where UserName=:UserName and Password=:Password and InUse=\"1\""),
                            {{"UserName", text(c.user)}, {"Password", text(c.password)}});
    // `next()` is true exactly when a matching row came back, so it is compared directly with
    // `found`.
    EXPECT_EQ(q.next(), c.found);
    // `TrueName` is read only for the matching case, because `value()` on a query with no current
    // row has nothing to return.
    if (c.found)
        EXPECT_EQ(q.value("TrueName").toString(), text("系统管理员"));
}

// The lambda turns each label into the test name, for example
// `Table/SchemaLoginTest.AdminAccountMatchesOnlyTheExactPassword/Exact`.
INSTANTIATE_TEST_SUITE_P(Table, SchemaLoginTest, testing::Values(
    LoginCase{"Exact", "Admin", "admin", true},
    LoginCase{"OtherCase", "Admin", "ADMIN", false},
    LoginCase{"TrailingBlank", "Admin", "admin ", false},
    LoginCase{"Prefix", "Admin", "admi", false}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Writers' inserts run in strict mode and leave the defaults the readers rely on.

struct InsertCase {
    const char *label;
    // Run as given with `params`, and it may hold more than one statement.
    const char *insert;
    SqlParams params;
    const char *check;      // a select of one value on the row just made
    // Compared in its string form, so an int 1 matches a numeric 1 or a concat result.
    QVariant expected;
};

void PrintTo(const InsertCase &c, std::ostream *os) { *os << c.label; }

class SchemaInsertTest : public vmtest::DbTest, public testing::WithParamInterface<InsertCase> {};

// The insert must not throw. The row it made is then found by its new id, and a query over that
// row checks the default that was left.
TEST_P(SchemaInsertTest, InsertSucceedsAndLeavesDefault)
{
    const InsertCase &c = GetParam();
    ASSERT_NO_THROW(db().exec(QString::fromUtf8(c.insert), c.params));
    // `LAST_INSERT_ID` is tracked per connection, so it must run on the same `db()` connection
    // straight after the insert.
    const int id = db().scalar(QStringLiteral("SELECT LAST_INSERT_ID() as id")).toInt();
    // A positive id shows that an auto-increment row was created.
    ASSERT_GT(id, 0);
    // The new id is bound as `aID`, and both sides are compared as strings.
    EXPECT_EQ(db().scalar(QString::fromUtf8(c.check), {{"aID", id}}).toString(), c.expected.toString());
}

// Each insert leaves out the columns that its check reads, so the check sees the column defaults.
// FeeTicketWaits omits `Status` and `WindowNum`, giving "0/0". BookedRowWithoutNumber omits
// `IDCardNumEX`: the result "0/0/" requires an empty-string default, because a NULL would make
// `concat` return NULL. RechargeRecord shows `Amount` stored with four decimals, giving "20.5000".
// SettingsRowFromPriceChange first deletes the seeded settings row, so its insert leaves a single
// row.
INSTANTIATE_TEST_SUITE_P(Table, SchemaInsertTest, testing::Values(
    InsertCase{"FeeTicketWaits",
        "insert into fee_stuinfo set `Name`=:aName, IDCardNum=:aIDCardNum, FeeDate=CURRENT_DATE, SortSequence=:aSortSequence, SubjectSelected=:aSS",
        {{"aName", text("郑三")}, {"aIDCardNum", QStringLiteral("110101199001014444")}, {"aSortSequence", 1}, {"aSS", 0}},
        "select concat(`Status`, '/', WindowNum) from fee_stuinfo where id=:aID", QStringLiteral("0/0")},
    InsertCase{"NewOperatorInUse",
        "insert into `user` set UserName=:UserName, Password=:Password, TrueName=:TrueName",
        {{"UserName", QStringLiteral("zhang")}, {"Password", QStringLiteral("abc123")}, {"TrueName", text("张三")}},
        "select InUse from `user` where id=:aID", 1},
    InsertCase{"FullScreenNoticeShown",
        "insert into fulldisplay_rec set TestSub=1, TestSubStr=:TestSubStr, TestSubStrEX=:TestSubStrEX, DisplayContent=:DisplayContent, TestDate=CURRENT_DATE;",
        {{"TestSubStr", QStringLiteral("1,3")}, {"TestSubStrEX", text("理论考试,科目三")}, {"DisplayContent", text("今日考试暂停")}},
        "select concat(FullDisplay, '/', IsDel) from fulldisplay_rec where id=:aID", QStringLiteral("1/0")},
    InsertCase{"ManualRegistrationRowStamped",
        "insert into student_info set `Name`=:aName, IDCardNum=:aIDCardNum, IDCardNumEX=:aIDCardNum, FromCG=\"0\", TestSub=:aTestSub, TestDate=CURRENT_DATE, CarType=:aCarType, KSCC=:aKSCC, CarModel=:aCarModel",
        {{"aName", text("王五")}, {"aIDCardNum", QStringLiteral("11010119900101123X")}, {"aTestSub", 1}, {"aCarType", QString("")}, {"aKSCC", 0}, {"aCarModel", 0}},
        "select InsertTime is not null and SortSequence=0 and SignInSequence=0 and CanVerify=0 and HasVerify=0 and ChargeVerify=0 from student_info where id=:aID", 1},
    InsertCase{"BookedRowWithoutNumber",
        "insert into student_info set FromCG=1, `Name`=:aName, IDCardNum=:IDCardNum, CarType=:CarType, TestSub=:TestSub, TestDate=:TestDate, JFBJ=:aJFBJ, KSCC=:aKSCC, LSH=:LSH",
        {{"aName", text("张三")}, {"IDCardNum", QStringLiteral("110101******01123X")}, {"CarType", QStringLiteral("C1")}, {"TestSub", QStringLiteral("2")},
         {"TestDate", QStringLiteral("2030-01-02")}, {"aJFBJ", QStringLiteral("0")}, {"aKSCC", QStringLiteral("0")}, {"LSH", QStringLiteral("4400123")}},
        "select concat(CarModel, '/', SortSequence, '/', IDCardNumEX) from student_info where id=:aID", QStringLiteral("0/0/")},
    InsertCase{"MockBatchRow",
        "insert into student_mocklist set `Name`=:aName, IDCardNum=:IDCardNum, TestSub=:TestSub, TestDate=:TestDate, CarType=:CarType, CarModel=:CarModel, UserID=:UserID, TrueName=:TrueName, PCMac=:aPCMac",
        {{"aName", text("钱九")}, {"IDCardNum", QStringLiteral("110101199001012223")}, {"TestSub", 3}, {"TestDate", QStringLiteral("2030-01-02")},
         {"CarType", QStringLiteral("C1")}, {"CarModel", 0}, {"UserID", QStringLiteral("1")}, {"TrueName", text("系统管理员")}, {"aPCMac", QString("")}},
        "select InsTime is not null and InsType=0 and HasSort=0 and SortTime is null from student_mocklist where id=:aID", 1},
    InsertCase{"RechargeRecord",
        "insert into employee_recharge_rec set EmployeeID=:aEmployeeID, ICCardNum=:aICCardNum, Amount=:aAmount, UserID=:aUserID, TrueName=:aTrueName;",
        {{"aEmployeeID", 1}, {"aICCardNum", QStringLiteral("0012345678")}, {"aAmount", 20.5}, {"aUserID", QStringLiteral("1")}, {"aTrueName", text("系统管理员")}},
        "select concat(aType, '/', Amount, '/', InsTime is not null) from employee_recharge_rec where id=:aID", QStringLiteral("0/20.5000/1")},
    InsertCase{"FirstDispatchCall",
        "insert into call_param set TestDate=CURRENT_DATE, TestSub=:aTestSub, CarType=:aCarType, CallNo=:aCallNo, CallTimes=:aCallTimes, CallNoTotal=:aCallNoTotal, MaxSequence=:aMaxSequence, HasCall=0, CarModel=:aCarModel, KSCC=:aKSCC",
        {{"aTestSub", 2}, {"aCarType", QStringLiteral("C1")}, {"aCallNo", 5}, {"aCallTimes", QStringLiteral("2")}, {"aCallNoTotal", 3}, {"aMaxSequence", 7}, {"aCarModel", 0}, {"aKSCC", 0}},
        "select concat(HasCall, '/', CallIndex) from call_param where id=:aID", QStringLiteral("0/1")},
    InsertCase{"TopNoticeRow",
        "insert into call_param set TestDate=CURRENT_DATE, TestSub=:aTestSub, CarType=:aCarType, TopContent=:TopContent, HasCall=\"1\"",
        {{"aTestSub", 2}, {"aCarType", text("C1(新)")}, {"TopContent", text("科目二(C1(新)): 请带好身份证")}},
        "select concat(CarModel, '/', KSCC, '/', CallNoTotal, '/', HasCall) from call_param where id=:aID", QStringLiteral("0/0/0/1")},
    InsertCase{"HistoryRow",
        "insert into call_rec set TestDate=CURRENT_DATE, TestSub=:aTestSub, CarType=:aCarType, CallNo=:aCallNo, CallNoReal=:aCallNoReal, KSCC=:aKSCC, MaxSequence=:aMaxSequence, UserID=:aUserID, TrueName=:aTrueName, CarModel=:aCarModel",
        {{"aTestSub", 1}, {"aCarType", QString("")}, {"aCallNo", 5}, {"aCallNoReal", 3}, {"aKSCC", 0}, {"aMaxSequence", 7}, {"aUserID", QStringLiteral("1")},
         {"aTrueName", text("系统管理员")}, {"aCarModel", 0}},
        "select RegTime is not null from call_rec where Id=:aID", 1},
    InsertCase{"FixedBlockCounterRow",
        "insert into student_sort set CarType=:aCarType, TestSub=:aTestSub, TestDate=:aTestDate, MaxSequence=:aMaxSequence",
        {{"aCarType", QStringLiteral("C1")}, {"aTestSub", 2}, {"aTestDate", QStringLiteral("2030-01-02")}, {"aMaxSequence", 20}},
        "select concat(CarModel, '/', KSCC) from student_sort where id=:aID", QStringLiteral("0/0")},
    InsertCase{"QuotaRow",
        "insert into sort_unmock_limit set TestSub=:TestSub, MaxNo=:aMaxNo, TestDate=:TestDate, CarType=:CarType, CarModel=:CarModel",
        {{"TestSub", QStringLiteral("2")}, {"aMaxNo", QStringLiteral("10")}, {"TestDate", QStringLiteral("2030-01-02")}, {"CarType", QStringLiteral("C1")}, {"CarModel", 1}},
        "select SortNo from sort_unmock_limit where id=:aID", 0},
    InsertCase{"StaffMemberEnabled",
        "insert into employee set `Name`=:aName, IDCardNum=:aIDCardNum, ICCardNum=:aICCardNum, ICCardNo=:aICCardNo, SubIDs=:aSubIDs",
        {{"aName", text("孙十")}, {"aIDCardNum", QStringLiteral("11010119900101123X")}, {"aICCardNum", QString("")}, {"aICCardNo", QString("")}, {"aSubIDs", QString("")}},
        "select IsDel from employee where id=:aID", 0},
    InsertCase{"SettingsRowFromPriceChange",
        "delete from baseinfo_set; insert into baseinfo_set set QueueType=1, DeductPrice=:aAmount",
        {{"aAmount", 2.5}},
        "select concat(QueueType, '/', DeductPrice, '/', ChargeVerify) from baseinfo_set where id=:aID", QStringLiteral("1/2.5000/0")}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// One row per counter group and per call group: a second first-row insert of
// the same group is refused, another group is not.

struct GroupCase {
    const char *label;
    // Run twice with `group`, then once with `other`.
    const char *insert;
    // Key values of the first row of a group.
    SqlParams group;
    // Same keys as `group` but with one value changed, so the row falls into a different group.
    SqlParams other;
};

void PrintTo(const GroupCase &c, std::ostream *os) { *os << c.label; }

class SchemaGroupKeyTest : public vmtest::DbTest, public testing::WithParamInterface<GroupCase> {};

// The first insert must succeed and the same insert again must throw `DbError`. The insert with
// `other` must succeed, which shows that the unique key holds exactly the group columns.
TEST_P(SchemaGroupKeyTest, SecondRowOfAGroupIsRefused)
{
    const GroupCase &c = GetParam();
    const QString sql = QString::fromUtf8(c.insert);
    ASSERT_NO_THROW(db().exec(sql, c.group));
    // The refusal comes from the server's unique key and surfaces as `DbError`. Any other
    // exception type fails the expectation.
    EXPECT_THROW(db().exec(sql, c.group), DbError);
    EXPECT_NO_THROW(db().exec(sql, c.other));
}

// Each case changes a single key column between `group` and `other`: `KSCC` 0 and 2, `CarModel` 0
// and 1, `TestSub` 4 and 1, `CarType` C1 and C2, `Subject` 2 and 3, and `KSCC` 1 and 2. That one
// column must therefore be part of its table's unique key.
INSTANTIATE_TEST_SUITE_P(Table, SchemaGroupKeyTest, testing::Values(
    GroupCase{"SortTheory",
        "insert into student_sort set CarType=\"\", TestSub=:aTestSub, TestDate=CURRENT_DATE, MaxSequence=\"1\", KSCC=:aKSCC",
        {{"aTestSub", 1}, {"aKSCC", 0}}, {{"aTestSub", 1}, {"aKSCC", 2}}},
    GroupCase{"SortCarModel",
        "insert into student_sort set CarType=:aCarType, TestSub=:aTestSub, CarModel=:aCarModel, TestDate=CURRENT_DATE, MaxSequence=\"1\", KSCC=:aKSCC",
        {{"aCarType", QStringLiteral("C1")}, {"aTestSub", 2}, {"aCarModel", 0}, {"aKSCC", 0}},
        {{"aCarType", QStringLiteral("C1")}, {"aTestSub", 2}, {"aCarModel", 1}, {"aKSCC", 0}}},
    GroupCase{"SignInTheory",
        "insert into student_signin set CarType=\"\", TestSub=:aTestSub, TestDate=CURRENT_DATE, MaxSequence=\"1\"",
        {{"aTestSub", 4}}, {{"aTestSub", 1}}},
    GroupCase{"SignInCarType",
        "insert into student_signin set CarType=:aCarType, TestSub=:aTestSub, TestDate=CURRENT_DATE, MaxSequence=\"1\", CarModel=:aCarModel",
        {{"aCarType", QStringLiteral("C1")}, {"aTestSub", 3}, {"aCarModel", 0}},
        {{"aCarType", QStringLiteral("C2")}, {"aTestSub", 3}, {"aCarModel", 0}}},
    GroupCase{"FeeSubject",
        "insert into fee_sort set FeeDate=CURRENT_DATE, MaxSequence=1,Subject = :aSubject",
        {{"aSubject", 2}}, {{"aSubject", 3}}},
    GroupCase{"CallGroup",
        "insert into call_param set TestDate=CURRENT_DATE, TestSub=:aTestSub, CarType=:aCarType, CallNo=1, CallTimes=2, CallNoTotal=1, MaxSequence=1, HasCall=0, CarModel=:aCarModel, KSCC=:aKSCC",
        {{"aTestSub", 2}, {"aCarType", QStringLiteral("C1")}, {"aCarModel", 0}, {"aKSCC", 1}},
        {{"aTestSub", 2}, {"aCarType", QStringLiteral("C1")}, {"aCarModel", 0}, {"aKSCC", 2}}}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
