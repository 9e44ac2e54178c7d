#include "DeskFormFixture.h"
#include "DeskGrid.h"
#include "DeskTestSupport.h"
#include "UnitBaseSet.h"
#include "UnitKSCCSet.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
using desktest::DeskFormTest;
using desktest::intOf;

TEST_F(DeskFormTest, SettingsTokenBoxesFollowTheTemplate)
{
    desk::TFormBaseSet form(*m_ctx);
    form.show();
    auto &t = form.tplContent;
    t.edit->clear();
    t.edit->insert(QStringLiteral("请[序号]号"));
    EXPECT_TRUE(t.boxes[2]->isChecked()) << "typing the token ticks its box";
    EXPECT_FALSE(t.boxes[0]->isChecked());

    t.edit->setCursorPosition(1);
    t.boxes[1]->click();
    EXPECT_EQ(t.edit->text(), QStringLiteral("请[车型][序号]号"));
    t.edit->setText(QStringLiteral(" [车型]") + t.edit->text() + QStringLiteral(" "));
    t.boxes[1]->click();
    EXPECT_EQ(t.edit->text(), QStringLiteral("请[序号]号"));
    EXPECT_FALSE(t.boxes[1]->isChecked());
    EXPECT_EQ(form.tplContentL.boxes[1], nullptr) << "no car-type box for subjects 1 and 4";

    form.cbChargeVerify->click();
    const int tag = form.chargeVerifyTag();
    form.ButtonSave->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("保存成功！"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(intOf(db(), QStringLiteral("select ChargeVerify from baseinfo_set")), tag);
    EXPECT_EQ(db().scalar(QStringLiteral("select CallContent from baseinfo_set")).toString(),
              QStringLiteral("请[序号]号"));
}

TEST_F(DeskFormTest, SlotScreenAddsDeletesAndSaves)
{
    desk::TFormKSCCSet form(*m_ctx);
    form.show();
    EXPECT_TRUE(form.Grid->isEmpty());
    form.edtName->setText(QStringLiteral("上午"));
    form.btnAdd->click();
    form.edtName->setText(QStringLiteral("上午"));
    form.edtCC->setText(QStringLiteral("2"));
    form.btnAdd->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("场次名称重复！"));
    form.edtName->setText(QStringLiteral("下午"));
    form.btnAdd->click();
    ASSERT_EQ(form.Grid->rowCount(), 2);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from baseinfo_kscc")), 2) << "added at once";

    form.Grid->setCurrentCell(0, 1);
    form.btnDel->click();
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from baseinfo_kscc")), 1) << "deleted at once";
    form.btnSave->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("保存成功！"));
    ASSERT_EQ(form.rows().size(), 1);
    EXPECT_EQ(form.rows()[0].CCName, QStringLiteral("下午"));
}

} // namespace
