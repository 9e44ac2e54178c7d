#include "DeskFormFixture.h"
#include "DeskGrid.h"
#include "DeskTestSupport.h"
#include "UnitAddDispatch.h"
#include "UnitBaseSet.h"
#include "UnitFullDisplay.h"
#include "UnitKSCCSet.h"

#include <QCheckBox>
#include <QLabel>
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

TEST_F(DeskFormTest, TopNoticeEditorShowsTheKeyAndSaves)
{
    desk::TFormAddDispatch dlg(*m_ctx, 3, QStringLiteral("C1(新)"));
    dlg.show();
    EXPECT_EQ(dlg.LabelSub->text(), QStringLiteral("科目三"));
    EXPECT_EQ(dlg.LabelCarType->text(), QStringLiteral("C1(新)"));
    dlg.MemoTxt->setText(QStringLiteral("请候考"));
    dlg.btnOK->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(db().scalar(QStringLiteral("select TopContent from call_param where TestSub=3")).toString(),
              QStringLiteral("科目三(C1(新)): 请候考"));
}

TEST_F(DeskFormTest, FullNoticeListOpensTheEditorAndDeletes)
{
    db().exec(QStringLiteral("insert into fulldisplay_rec set TestSub=2, TestSubStr='2', TestSubStrEX='科目二', "
                             "DisplayContent='x', TestDate=CURRENT_DATE"));
    desk::TFormFullDisplay form(*m_ctx);
    QList<QString> edited;
    form.runEditor = [&](bool editing, const desk::FullNotice *row) {
        edited << (editing && row ? row->TestSubStr : QStringLiteral("new"));
        return false;
    };
    form.show();
    ASSERT_EQ(form.Grid->rowCount(), 1);
    EXPECT_EQ(form.Grid->item(0, 1)->text(), QStringLiteral("科目二"));
    form.btnMod->click();
    form.btnAdd->click();
    EXPECT_EQ(edited, (QList<QString>{QStringLiteral("2"), QStringLiteral("new")}));
    form.btnDel->click();
    EXPECT_EQ(m_prompter.asked.last().text, QStringLiteral("是否删除当前选中的显示信息？"));
    EXPECT_TRUE(form.Grid->isEmpty());
}

} // namespace
