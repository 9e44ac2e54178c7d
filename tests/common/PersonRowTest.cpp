/*
 * Tests three person helpers on student_info. personRowTail, added to a select, orders one
 * person's rows of the day so the first is the one that went furthest (verified, then signed in,
 * then numbered, then charge-checked), with the lowest id among equals. personNumber picks, from a
 * row's number and the number read at the kiosk, the number that finds his other rows.
 * personRowsCondition builds a where clause that, from any of his rows, finds exactly his rows.
 */
#include "PersonRow.h"
#include "StudentRows.h"
#include "TestDb.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vm;

namespace {
// Columns of one row of the same person, same subject and day.
struct Progress {
    // Column values for one row; 0 means the step was not reached.
    int verified = 0, signIn = 0, sort = 0, charge = 0;
};
struct PersonRowCase {
    const char *what;
    std::vector<Progress> rows; // inserted in this order (ascending id)
    int chosen;                 // index into rows
};

class PersonRowTest : public vmtest::DbTest, public testing::WithParamInterface<PersonRowCase> {};

TEST_P(PersonRowTest, HisRowIsTheOneThatWentFurthestThenTheLowestId)
{
    vmtest::insertOtherCandidates(db(), 50);
    std::vector<int> ids;
    for (const Progress &p : GetParam().rows)
        ids.push_back(vmtest::insertStudent(db(), {{QStringLiteral("Name"), QStringLiteral("甲")},
                                                   {QStringLiteral("IDCardNum"), QStringLiteral("11010119900101123X")},
                                                   {QStringLiteral("TestSub"), 2},
                                                   {QStringLiteral("HasVerify"), p.verified},
                                                   {QStringLiteral("SignInSequence"), p.signIn},
                                                   {QStringLiteral("SortSequence"), p.sort},
                                                   {QStringLiteral("ChargeVerify"), p.charge}}));
    // scalar takes the first row, so the order from personRowTail decides which id is returned.
    const int got = db().scalar(QStringLiteral("select id from student_info where `Name`=:n and TestDate=CURRENT_DATE")
                                    + personRowTail(),
                                {{QStringLiteral("n"), QStringLiteral("甲")}})
                        .toInt();
    EXPECT_EQ(got, ids.at(GetParam().chosen)) << GetParam().what;
    // The same order through an alias, as joined statements write it.
    const int aliased = db().scalar(QStringLiteral("select s.id from student_info s where s.`Name`=:n and "
                                                   "s.TestDate=CURRENT_DATE")
                                        + personRowTail(QStringLiteral("s")),
                                    {{QStringLiteral("n"), QStringLiteral("甲")}})
                            .toInt();
    // The tail with an alias must pick the same row as without one.
    EXPECT_EQ(aliased, got);
}

// For example, in signed in beats numbered the second row wins with SignInSequence 2, even though
// the first has SortSequence 3 and ChargeVerify 1. In the last case the charge-checked first row
// stays chosen over the later untouched rows.
INSTANTIATE_TEST_SUITE_P(
    Table, PersonRowTest,
    testing::Values(PersonRowCase{"untouched rows: lowest id", {{}, {}, {}}, 0},
                    PersonRowCase{"charge-checked beats untouched", {{}, {0, 0, 0, 1}}, 1},
                    PersonRowCase{"numbered beats charge-checked", {{0, 0, 0, 1}, {0, 0, 5, 0}}, 1},
                    PersonRowCase{"signed in beats numbered", {{0, 0, 3, 1}, {0, 2, 4, 1}}, 1},
                    PersonRowCase{"verified beats signed in", {{0, 2, 3, 1}, {1, 1, 4, 0}, {}}, 1},
                    PersonRowCase{"equally far: lowest id", {{}, {0, 0, 7, 1}, {0, 0, 8, 1}}, 1},
                    PersonRowCase{"a later untouched row never takes over", {{0, 0, 0, 1}, {}, {}}, 0}));
} // namespace

namespace {
// From one of his rows, the number that finds the others: the number as read
// at the kiosk when it is a form of the row's own, never a stranger's.
struct PersonNumberCase {
    // The number stored in the row, the number read at the kiosk, and the number expected back.
    const char *what, *row, *read, *number;
};
class PersonNumberTest : public testing::TestWithParam<PersonNumberCase> {};

TEST_P(PersonNumberTest, NumberThatFindsHisOtherRows)
{
    const PersonNumberCase &c = GetParam();
    EXPECT_EQ(personNumber(QString::fromLatin1(c.row), QString::fromLatin1(c.read)), QString::fromLatin1(c.number))
        << c.what;
}

// A full read replaces a masked row's number only when it masks to that row's form. A read that
// differs in its first six characters, or one that is blank, leaves the row's own number.
INSTANTIATE_TEST_SUITE_P(
    Table, PersonNumberTest,
    testing::Values(
        PersonNumberCase{"full row, nothing read", "11010119900101123X", "", "11010119900101123X"},
        PersonNumberCase{"masked row read in full", "110101******01123X", "11010119900101123X", "11010119900101123X"},
        PersonNumberCase{"masked row, nothing read", "110101******01123X", "", "110101******01123X"},
        PersonNumberCase{"another number read", "110101******01123X", "22010119900101123X", "110101******01123X"},
        PersonNumberCase{"blank read", "11010119900101123X", "  ", "11010119900101123X"}));
} // namespace

namespace {
// From each of a person's rows, the condition of his rows finds exactly his
// rows of the day: full and masked numbers, a masked row with nothing read at
// the kiosk, in either order of ids, and never a stranger whose number masks
// alike.
struct Row {
    const char *number, *read;
    const char *name;   // UTF-8
    // True where the row belongs to the person whose rows must be found.
    bool his;
};
struct PersonRowsCase {
    const char *what;
    std::vector<Row> rows;
};
class PersonRowsTest : public vmtest::DbTest, public testing::WithParamInterface<PersonRowsCase> {};

constexpr const char *kFull = "11010119900101123X";
// kFull with characters 7–12 replaced by stars.
constexpr const char *kMasked = "110101******01123X";
constexpr const char *kAlike = "11010119850701123X";   // masks as kMasked
constexpr const char *kHim = "甲";
constexpr const char *kOther = "乙";

TEST_P(PersonRowsTest, FromAnyOfHisRowsHisRowsAlone)
{
    std::vector<int> ids;
    // Ids of his rows in insertion order, which is ascending, to match the query's order by id.
    QList<int> his;
    for (const Row &r : GetParam().rows) {
        ids.push_back(vmtest::insertStudent(db(), {{QStringLiteral("Name"), QString::fromUtf8(r.name)},
                                                   {QStringLiteral("IDCardNum"), QString::fromLatin1(r.number)},
                                                   {QStringLiteral("IDCardNumEX"), QString::fromLatin1(r.read)}}));
        if (r.his)
            his << ids.back();
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        const Row &r = GetParam().rows[i];
        if (!r.his)
            continue;
        // Built in turn from each of his rows, with that row's number, read number and name.
        const IdCardCondition c =
            personRowsCondition(QString::fromLatin1(r.number), QString::fromLatin1(r.read), QString::fromUtf8(r.name));
        QList<int> found;
        // Limited to today's rows and ordered by id, to compare directly with his.
        QSqlQuery q = db().exec(QStringLiteral("select id from student_info where TestDate=CURRENT_DATE and ") + c.sql
                                    + QStringLiteral(" order by id"),
                                c.params);
        while (q.next())
            found << q.value(0).toInt();
        EXPECT_EQ(found, his) << GetParam().what << ", from row " << i;
    }
}

// kAlike differs from kFull only in characters 7–12, so both mask to kMasked. A stranger with that
// number, and a second full number of the same mask, must not be found. Short numbers match by
// number whatever the name, and a row with an empty number is never found.
INSTANTIATE_TEST_SUITE_P(
    Table, PersonRowsTest,
    testing::Values(
        PersonRowsCase{"full, then masked with nothing read", {{kFull, kFull, kHim, true}, {kMasked, "", kHim, true}}},
        PersonRowsCase{"masked with nothing read, then full", {{kMasked, "", kHim, true}, {kFull, "", kHim, true}}},
        PersonRowsCase{"masked read in full, then full", {{kMasked, kFull, kHim, true}, {kFull, "", kHim, true}}},
        PersonRowsCase{"a stranger's masked row", {{kMasked, "", kOther, false}, {kMasked, "", kHim, true}, {kFull, "", kHim, true}}},
        PersonRowsCase{"a stranger whose number masks alike",
                       {{kAlike, kAlike, kOther, false}, {kFull, kFull, kHim, true}, {kMasked, "", kHim, true}}},
        PersonRowsCase{"two full numbers that mask alike are two people", {{kFull, "", kHim, true}, {kAlike, "", kHim, false}}},
        PersonRowsCase{"a short number: the same number, whatever the name", {{"12345", "", kHim, true}, {"12345", "", kOther, true}}},
        PersonRowsCase{"an empty number finds nothing", {{"", "", kHim, false}, {kFull, "", kHim, true}}}));
} // namespace
