/*
 * Checks the base form's window colour, font size and maximized state, and that MaskText puts '*'
 * over the 7th through 12th characters, counted from 1, of an identity number.
 */
#include "UnitBaseForm.h"

#include <gtest/gtest.h>

using namespace vm;

TEST(BaseFormTest, EveryFormHasTheSuitesLook)
{
    TFormBaseForm form;
    EXPECT_EQ(form.palette().color(QPalette::Window).rgb(), QColor(0xF0, 0xF8, 0xFD).rgb());
    EXPECT_EQ(form.font().pointSize(), 8);
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    QString masked;
    TFormBaseForm::MaskText(QStringLiteral("11010119900101123X"), 7, 12, QLatin1Char('*'), masked);
    EXPECT_EQ(masked, QStringLiteral("110101******01123X"));
}
