/*
 * Tests the booking-check settings group and the functions that take, write and read its values.
 * The first two tests load stored settings into the group and read the input back, including what
 * the switch box does to the fields. The third takes an input, saves it to an INI file, reads it
 * back through ConfigValues, and then sees a blank site code refused.
 */
#include "BookingCheckGroup.h"

#include "ConfigValues.h"
#include "IniFile.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

vm::BookingCheckSettings stored()
{
    vm::BookingCheckSettings s;
    // CheckYY "1" switches the check on; KCDM2 is left unset, so the second site code reads back
    // empty.
    s.CheckYY = QStringLiteral("1");
    s.CheckYY_JKXLH = QStringLiteral("JK");
    s.CheckYY_QQLX = QStringLiteral("Q");
    s.CheckYY_KCDM1 = QStringLiteral("A");
    s.CheckYY_KCDM3 = QStringLiteral("C");
    s.CheckYY_KCDM4 = QStringLiteral("D");
    s.CheckYY_NOT4 = QStringLiteral("1");
    return s;
}

// A dialog opened over a stored check shows it and gives it back unchanged;
// unticking the switch empties and disables the group.
TEST(BookingCheckGroupTest, ShowsTheStoredCheckAndUntickingEmptiesIt)
{
    vm::BookingCheckGroup group;
    group.load(stored());
    EXPECT_TRUE(group.gbYY->isEnabled());
    vm::BookingCheckInput in = group.input();
    EXPECT_TRUE(in.on);
    EXPECT_EQ(in.jkxlh, QStringLiteral("JK"));
    EXPECT_EQ(in.qqlx, QStringLiteral("Q"));
    EXPECT_EQ(in.kcdm, (std::array<QString, 4>{"A", "", "C", "D"}));
    EXPECT_TRUE(in.not4);
    EXPECT_EQ(group.field(vm::BookingCheckField::Kcdm3), group.edtKCDM[2]);
    EXPECT_EQ(group.field(vm::BookingCheckField::None), nullptr);

    group.cbYY->click();
    in = group.input();
    EXPECT_FALSE(in.on);
    EXPECT_FALSE(group.gbYY->isEnabled());
    EXPECT_TRUE(in.jkxlh.isEmpty() && in.qqlx.isEmpty() && (in.kcdm == std::array<QString, 4>{}));
    EXPECT_FALSE(in.not4);

    // Ticking the box again re-enables the group; this test checks only the enabled state.
    group.cbYY->click();
    EXPECT_TRUE(group.gbYY->isEnabled());
}

TEST(BookingCheckGroupTest, CheckOffLeavesTheGroupEmptyAndDisabled)
{
    vm::BookingCheckSettings s = stored();
    s.CheckYY = QStringLiteral("0");
    vm::BookingCheckGroup group;
    group.load(s);
    EXPECT_FALSE(group.cbYY->isChecked());
    EXPECT_FALSE(group.gbYY->isEnabled());
    EXPECT_TRUE(group.edtJKXLH->text().isEmpty());
}

// What the dialog takes is what the file then holds, read back key by key.
TEST(BookingCheckSettingsTest, TakenCheckIsWrittenAndReadBack)
{
    // JKXLH and the first site code carry spaces, and the read-back values have none, so they are
    // trimmed on the way through.
    vm::BookingCheckInput in{true, QStringLiteral(" JK "), QStringLiteral("Q"), {" A ", "", "C", "D"}, true};
    vm::BookingCheckSettings taken;
    // Set on the target before the take and still "1" after the read-back, so takeBookingCheck
    // leaves this field as it was.
    taken.CheckYY_UseDef = QStringLiteral("1");
    // Subjects 1, 3 and 4 are ticked and subject 2 is not, so subject 2's empty code passes.
    ASSERT_TRUE(vm::takeBookingCheck(in, {true, false, true, true}, taken).message.isEmpty());

    QTemporaryDir dir;
    vm::IniFile ini(dir.filePath(QStringLiteral("x.conf")));
    vm::setBookingCheck(ini, QStringLiteral("default"), taken);
    ASSERT_TRUE(ini.save());
    vm::BookingCheckSettings read;
    const vm::IniFile back(dir.filePath(QStringLiteral("x.conf")));
    vm::readBookingCheck(vm::ConfigValues(back, QStringLiteral("default"), QStringLiteral("VMTest")), read);
    EXPECT_EQ(read.CheckYY, QStringLiteral("1"));
    EXPECT_EQ(read.CheckYY_JKXLH, QStringLiteral("JK"));
    EXPECT_EQ(read.siteCode(1), QStringLiteral("A"));
    EXPECT_EQ(read.siteCode(2), QString());
    EXPECT_EQ(read.siteCode(4), QStringLiteral("D"));
    // siteCode(5) lies past the four subjects and gives empty text.
    EXPECT_EQ(read.siteCode(5), QString());
    EXPECT_EQ(read.CheckYY_UseDef, QStringLiteral("1"));
    EXPECT_EQ(read.CheckYY_NOT4, QStringLiteral("1"));

    // A ticked subject without its code is refused and nothing is taken.
    in.kcdm[1] = QStringLiteral(" ");
    // All four subjects are ticked now, so subject 2's code of a single space counts as missing
    // and is reported with field Kcdm2.
    const vm::BookingCheckProblem p = vm::takeBookingCheck(in, {true, true, true, true}, read);
    EXPECT_EQ(p.message, QStringLiteral("请输入考场科目二代码！"));
    EXPECT_EQ(p.field, vm::BookingCheckField::Kcdm2);
    EXPECT_EQ(read.siteCode(1), QStringLiteral("A"));
}

} // namespace
