// One person with several rows walked through the programs in the order of his
// exam day. Each program must take the row the one before it wrote, or he is
// refused somewhere along the way although every step before said yes.
#include "WalkPrograms.h"

#include "CallableSlot.h"
#include "IdLookup.h"
#include "StudentRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace walktest;

// One of his rows, inserted in the order given (ascending id).
struct Row {
    bool masked = false;
    int dayOffset = 0;
    int sort = 0, signIn = 0, canVerify = 0, verified = 0, charged = 0;
};
Row full() { return {}; }
Row masked() { return {true}; }
Row on(Row r, int dayOffset)
{
    r.dayOffset = dayOffset;
    return r;
}
// At a site that checks charges a row is numbered only with its mark.
Row numbered(Row r, int sort)
{
    r.sort = sort;
    r.charged = 1;
    return r;
}
Row signedIn(Row r, int sort, int signIn)
{
    r = numbered(r, sort);
    r.signIn = signIn;
    return r;
}
Row verified(Row r)
{
    r.charged = 1;
    r.sort = 3;
    r.signIn = 2;
    r.canVerify = 1;
    r.verified = 1;
    return r;
}
Row charged(Row r)
{
    r.charged = 1;
    return r;
}

struct WalkCase {
    const char *name;
    std::vector<Row> rows;
    int his;             // index of his row
    bool gateByTcpFirst; // the gate's first verification comes over TCP
};

void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.name; }

class WalkTest : public Programs, public testing::WithParamInterface<WalkCase> {
protected:
    // Progress of every row of his, to see that no step touches another one.
    QString states()
    {
        return db()
            .scalar(QStringLiteral("select group_concat(concat(id,':',ChargeVerify,'/',SortSequence>0,'/',"
                                   "SignInSequence>0,'/',CanVerify,'/',HasVerify) order by id) from student_info "
                                   "where `Name`=:n"),
                    {{QStringLiteral("n"), kName}})
            .toString();
    }
    // The states after a step: his row as `his`, the others as they were.
    QString expected(const QString &before, const QString &his)
    {
        QStringList parts = before.split(QLatin1Char(','));
        for (QString &p : parts) {
            if (p.startsWith(QString::number(m_hisId) + QLatin1Char(':')))
                p = QString::number(m_hisId) + QLatin1Char(':') + his;
        }
        return parts.join(QLatin1Char(','));
    }
    QString hisState()
    {
        return db()
            .scalar(QStringLiteral("select concat(ChargeVerify,'/',SortSequence>0,'/',SignInSequence>0,'/',CanVerify,'/',"
                                   "HasVerify) from student_info where id=:aID"),
                    {{QStringLiteral("aID"), m_hisId}})
            .toString();
    }
    int m_hisId = 0;
};

TEST_P(WalkTest, EveryProgramTakesTheRowTheOneBeforeWrote)
{
    const WalkCase &c = GetParam();
    vmtest::insertOtherCandidates(db(), 200);
    std::vector<int> ids;
    for (const Row &r : c.rows)
        ids.push_back(vmtest::insertStudent(db(),
                                            {{QStringLiteral("Name"), kName},
                                             {QStringLiteral("IDCardNum"), r.masked ? vm::MaskText(kId) : kId},
                                             {QStringLiteral("TestSub"), 2},
                                             {QStringLiteral("CarType"), QStringLiteral("C2")},
                                             {QStringLiteral("SortSequence"), r.sort},
                                             {QStringLiteral("SignInSequence"), r.signIn},
                                             {QStringLiteral("CanVerify"), r.canVerify},
                                             {QStringLiteral("HasVerify"), r.verified},
                                             {QStringLiteral("ChargeVerify"), r.charged}},
                                            r.dayOffset));
    m_hisId = ids.at(size_t(c.his));
    const bool wasNumbered = c.rows.at(size_t(c.his)).sort > 0;

    // Charge station: marks his row, or finds nothing to mark once it is numbered.
    QString before = states();
    if (wasNumbered) {
        EXPECT_EQ(charge(), QStringLiteral("未查到考生信息！"));
        EXPECT_EQ(states(), before);
    } else if (c.rows.at(size_t(c.his)).charged) {
        EXPECT_EQ(charge(), QString());
        EXPECT_TRUE(m_charge->screen().PanelInfoVisible);
        EXPECT_EQ(m_charge->screen().PanelInfoTag, m_hisId);
        EXPECT_EQ(states(), before);
    } else {
        EXPECT_EQ(charge(), QStringLiteral("核查通过！"));
        EXPECT_EQ(states(), expected(before, QStringLiteral("1/0/0/0/0")));
    }

    // Kiosk: the mark it checks is the one written; it numbers (or shows) his row.
    before = states();
    kiosk();
    ASSERT_FALSE(m_kioskScreens->slips.isEmpty()) << m_kioskScreens->status().toStdString();
    EXPECT_EQ(m_kioskScreens->slips.last().first, m_hisId);
    EXPECT_EQ(m_kioskScreens->slips.last().second, wasNumbered ? 1 : 0);
    EXPECT_EQ(column(m_hisId, "SortSequence") > 0, true);
    EXPECT_EQ(states(), expected(before, hisState()));

    // Sign-in station: his numbered row.
    before = states();
    EXPECT_EQ(signIn(), QStringLiteral("验证成功！"));
    EXPECT_GT(column(m_hisId, "SignInSequence"), 0);
    EXPECT_EQ(states(), expected(before, hisState()));

    // The desk calls the signed-in candidates of the group: his row among them.
    deskCall(2);
    EXPECT_EQ(column(m_hisId, "CanVerify"), 1);

    // Gate, by card and over TCP: both verify his called row.
    before = states();
    if (c.gateByTcpFirst) {
        EXPECT_EQ(gateTcp(), QStringLiteral("1")) << m_gateScreen.shown.join(QLatin1Char('|')).toStdString();
        m_gateClock.advance(600000);
        EXPECT_EQ(gateCard(), QStringLiteral("祝您考试成功！"));
    } else {
        EXPECT_EQ(gateCard(), QStringLiteral("祝您考试成功！"));
        m_gateClock.advance(600000);
        EXPECT_EQ(gateTcp(), QStringLiteral("1")) << m_gateScreen.shown.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(hisState().right(1), QStringLiteral("1"));
    EXPECT_EQ(states(), expected(before, hisState()));

    // Exam room: his verified row.
    EXPECT_EQ(examRoom(), QStringLiteral("通过认证，祝您成功"));
    EXPECT_EQ(m_exam->screen().LabelSequence, QString::number(column(m_hisId, "SortSequence")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WalkTest,
    testing::Values(
        WalkCase{"FullThenMasked", {full(), masked()}, 0, false},
        WalkCase{"MaskedThenFull", {masked(), full()}, 0, true},
        WalkCase{"ImportedAgain", {full(), full()}, 0, false},
        WalkCase{"MaskedOfTomorrowImportedLater", {full(), on(masked(), 1)}, 0, true},
        WalkCase{"MaskedOfTomorrowImportedEarlier", {on(masked(), 1), full()}, 1, false},
        WalkCase{"MaskedOfYesterdayNumbered", {on(signedIn(masked(), 4, 2), -1), full()}, 1, true},
        WalkCase{"LaterRowNumbered", {full(), numbered(masked(), 3)}, 1, false},
        WalkCase{"LaterRowSignedIn", {masked(), signedIn(full(), 3, 1)}, 1, true},
        WalkCase{"LaterRowVerified", {full(), verified(masked())}, 1, false},
        WalkCase{"ThreeRowsOneOfAnotherDay", {on(masked(), 1), full(), masked()}, 1, true},
        WalkCase{"ThreeRowsLastNumbered", {full(), masked(), numbered(full(), 6)}, 2, false},
        WalkCase{"ThreeRowsMiddleChargeChecked", {masked(), charged(full()), full()}, 1, true}),
    [](const auto &info) { return std::string(info.param.name); });

// At a site that calls by exam slot, a subject-4 row the kiosk makes must carry
// a slot the desk's dispatch offers (the slots of baseinfo_kscc), or he is
// numbered and signed in but never called.
struct SlotCase {
    const char *name;
    int ownSlot;          // the slot of his subject-3 row of today
    int othersSubject4;   // slot of another candidate's subject-4 row of today, -1: none
    bool viaChooser;      // he also has a subject-4 booking of an earlier day: the chooser opens
    int expected;
};

void PrintTo(const SlotCase &c, std::ostream *os) { *os << c.name; }

class SlotTest : public Programs, public testing::WithParamInterface<SlotCase> {
protected:
    void SetUp() override
    {
        Programs::SetUp();
        m_sortSite.UseKSCC = 1;
        db().exec(QStringLiteral("update baseinfo_set set UseKSCC=1"));
        for (const int slot : {5, 2})
            db().exec(QStringLiteral("insert into baseinfo_kscc set KSCC=:k, CCName=:n, BTime='08:00', ETime='12:00'"),
                      {{QStringLiteral("k"), slot}, {QStringLiteral("n"), QStringLiteral("第%1场").arg(slot)}});
    }
};

TEST_P(SlotTest, Subject4RowMadeByTheKioskIsCalledByTheDesk)
{
    const SlotCase &c = GetParam();
    const int three = vmtest::insertStudent(db(), {{QStringLiteral("Name"), kName},
                                                   {QStringLiteral("IDCardNum"), vm::MaskText(kId)},
                                                   {QStringLiteral("TestSub"), 3},
                                                   {QStringLiteral("CarType"), QStringLiteral("C2")},
                                                   {QStringLiteral("KSCC"), c.ownSlot},
                                                   {QStringLiteral("SortSequence"), 4},
                                                   {QStringLiteral("SignInSequence"), 3},
                                                   {QStringLiteral("CanVerify"), 1},
                                                   {QStringLiteral("HasVerify"), 1}});
    if (c.othersSubject4 >= 0)
        vmtest::insertStudent(db(), {{QStringLiteral("Name"), QStringLiteral("李四")},
                                     {QStringLiteral("IDCardNum"), QStringLiteral("220101199001011234")},
                                     {QStringLiteral("TestSub"), 4},
                                     {QStringLiteral("KSCC"), c.othersSubject4}});
    if (c.viaChooser) {
        vmtest::insertStudent(db(), {{QStringLiteral("Name"), kName},
                                     {QStringLiteral("IDCardNum"), kId},
                                     {QStringLiteral("TestSub"), 4},
                                     {QStringLiteral("KSCC"), 9}},
                              -3);
        m_kioskScreens->chooseSubject = 4;
    }

    kiosk();
    ASSERT_FALSE(m_kioskScreens->slips.isEmpty()) << m_kioskScreens->status().toStdString();
    if (c.viaChooser)
        EXPECT_EQ(m_kioskScreens->chooserRows.size(), 2);
    const int four = m_kioskScreens->slips.last().first;
    EXPECT_NE(four, three);
    EXPECT_EQ(column(four, "TestSub"), 4);
    EXPECT_GT(column(four, "SortSequence"), 0);
    const int slot = column(four, "KSCC");
    EXPECT_EQ(slot, c.expected);
    EXPECT_TRUE(vm::listedSlots(db()).contains(slot));
    // Counted in the slot it carries.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from student_sort where TestSub=4 and KSCC=:k and "
                                         "TestDate=CURRENT_DATE"),
                          {{QStringLiteral("k"), slot}})
                  .toInt(),
              1);

    EXPECT_EQ(signIn(), QStringLiteral("验证成功！"));
    EXPECT_GT(column(four, "SignInSequence"), 0);
    EXPECT_EQ(deskCall(4, slot), 1);
    EXPECT_EQ(gateCard(), QStringLiteral("祝您考试成功！"));
    EXPECT_EQ(column(four, "HasVerify"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SlotTest,
    testing::Values(SlotCase{"HandOverKeepsHisBookedSlot", 5, -1, false, 5},
                    SlotCase{"HandOverWithoutSlotTakesTheFirstListed", 0, -1, false, 2},
                    SlotCase{"HandOverWithAnUnlistedSlotTakesTheFirstListed", 7, -1, false, 2},
                    SlotCase{"HandOverKeepsTheSiteRuleWhereItGivesOne", 2, 5, false, 5},
                    SlotCase{"ChooserKeepsHisBookedSlot", 5, -1, true, 5},
                    SlotCase{"ChooserWithoutSlotTakesTheFirstListed", 0, -1, true, 2}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
