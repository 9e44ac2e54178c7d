// The charge station's row chooser and manual-entry dialog.
#include "ChargeFlow.h"
#include "UnitInput.h"
#include "UnitStuChoose.h"

#include "RecordingPrompter.h"
#include "RecordGrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QList<charge::ChargeRow> twoRows()
{
    charge::ChargeRow a{1, QStringLiteral("张三"), QStringLiteral("110101199001011234"), QStringLiteral("C1"),
                        QStringLiteral("科目二"), QStringLiteral("未核查"), 0};
    charge::ChargeRow b = a;
    b.id = 2;
    b.Sub = QStringLiteral("科目三");
    return {a, b};
}

TEST(ChargeChooserTest, ChosenRowIsTheCurrentRecord)
{
    charge::TFormStuChoose chooser(twoRows());
    EXPECT_EQ(chooser.Grid->rowCount(), 2);
    EXPECT_EQ(chooser.Grid->item(1, 4)->text(), QStringLiteral("科目三"));
    chooser.Grid->setCurrentCell(1, 2);
    QTest::mouseClick(chooser.ButtonOK, Qt::LeftButton);
    EXPECT_EQ(chooser.ChosenRow, 2);

    charge::TFormStuChoose left(twoRows());
    left.Grid->setCurrentCell(1, 2);
    QTest::mouseClick(left.ButtonBack, Qt::LeftButton);
    EXPECT_EQ(left.ChosenRow, 0);
}

TEST(ChargeInputTest, BlankNumberIsRefusedAndTheNumberTrimmed)
{
    vmtest::RecordingPrompter prompter;
    charge::TFormInput input(prompter);
    input.EditIDCardNum->setText(QStringLiteral("   "));
    QTest::mouseClick(input.ButtonOK, Qt::LeftButton);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请输入您的证件号码！")});
    EXPECT_EQ(input.result(), 0);
    input.EditIDCardNum->setText(QStringLiteral(" 110101199001011234 "));
    QTest::mouseClick(input.ButtonOK, Qt::LeftButton);
    EXPECT_EQ(input.InputIDCardNum, QStringLiteral("110101199001011234"));

    charge::TFormInput cancelled(prompter);
    cancelled.EditIDCardNum->setText(QStringLiteral("110101199001011234"));
    QTest::mouseClick(cancelled.ButtonCancel, Qt::LeftButton);
    EXPECT_TRUE(cancelled.InputIDCardNum.isEmpty());
}

} // namespace
