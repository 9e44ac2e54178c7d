#include "DeskFormFixture.h"
#include "DeskGrid.h"
#include "DeskTestSupport.h"
#include "UnitSearchInfo.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
using desktest::DeskFormTest;
using desktest::intOf;

TEST_F(DeskFormTest, SearchScreenListsCountsAndDeletes)
{
    desktest::addSignedIn(db(), 2, 2, QStringLiteral("C1"));
    desk::TFormSearchInfo form(*m_ctx);
    form.show();
    EXPECT_TRUE(form.cbbCarType->isEnabled());
    EXPECT_EQ(form.cbbCarType->itemText(1), QStringLiteral("C1"));
    form.DateB->setDate(QDate::currentDate().addDays(-1));
    EXPECT_EQ(form.DateE->date(), form.DateB->date()) << "the end date follows";
    form.btnRefresh->click();
    EXPECT_TRUE(form.DBGrid->isEmpty());
    EXPECT_EQ(form.LabelTotal->text(), QStringLiteral("0"));

    form.DateB->setDate(QDate::currentDate());
    form.EditCondition->setText(QStringLiteral("请输入学员姓名或证件号码"));
    form.btnRefresh->click();
    ASSERT_EQ(form.DBGrid->rowCount(), 2) << "the hint text counts as empty";
    EXPECT_EQ(form.LabelSignIn->text(), QStringLiteral("2"));
    EXPECT_EQ(form.DBGrid->item(0, 5)->text(), QStringLiteral("考生1"));

    m_prompter.answer = false;
    form.btnDel->click();
    EXPECT_EQ(form.DBGrid->rowCount(), 2);
    m_prompter.answer = true;
    form.btnDel->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("操作成功！"));
    EXPECT_EQ(form.DBGrid->rowCount(), 1);
    EXPECT_EQ(form.LabelTotal->text(), QStringLiteral("1"));
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info")), 1);
}

} // namespace
