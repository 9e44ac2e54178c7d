/*
 * Works the desk's settings and notice screens against the fixture's database. Each test builds a
 * form on the fixture's context, drives its widgets as a user would, and checks both the widgets
 * and the stored rows. Prompts go to the fixture's prompter, so tests read lastText() or the
 * recorded questions instead of seeing dialogs. Screens that open a modal editor are worked
 * through a zero-delay timer queued before the click, because the click returns only when the
 * editor's loop ends. listOneNotice first runs the application loop once so that such loops can
 * start at all.
 */
#include "DeskFormFixture.h"
#include "DeskGrid.h"
#include "DeskTestSupport.h"
#include "UnitAddDispatch.h"
#include "UnitBaseSet.h"
#include "NoticeFlow.h"
#include "UnitFullAdd.h"
#include "UnitFullDisplay.h"
#include "UnitKSCCSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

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

    // With the cursor after the first character, the click inserts the car-type token there,
    // giving 请[车型][序号]号.
    t.edit->setCursorPosition(1);
    t.boxes[1]->click();
    EXPECT_EQ(t.edit->text(), QStringLiteral("请[车型][序号]号"));
    // Two copies of the token plus outer spaces: the next click removes both copies and the text
    // comes back trimmed, so ' [车型]请[车型][序号]号 ' turns into 请[序号]号.
    t.edit->setText(QStringLiteral(" [车型]") + t.edit->text() + QStringLiteral(" "));
    t.boxes[1]->click();
    EXPECT_EQ(t.edit->text(), QStringLiteral("请[序号]号"));
    EXPECT_FALSE(t.boxes[1]->isChecked());
    EXPECT_EQ(form.tplContentL.boxes[1], nullptr) << "no car-type box for subjects 1 and 4";

    // The stored ChargeVerify is compared with whatever chargeVerifyTag() reports after the click,
    // so the test does not rest on the tag's value.
    form.cbChargeVerify->click();
    const int tag = form.chargeVerifyTag();
    // A successful save prompts, hides the form and writes both the verify tag and the template to
    // baseinfo_set.
    form.ButtonSave->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("保存成功！"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(intOf(db(), QStringLiteral("select ChargeVerify from baseinfo_set")), tag);
    EXPECT_EQ(db().scalar(QStringLiteral("select CallContent from baseinfo_set")).toString(),
              QStringLiteral("请[序号]号"));
}

TEST_F(DeskFormTest, SlotScreenAddsDeletesAndSaves)
{
    // Adds and deletes reach baseinfo_kscc at once; Save only confirms, as the counts checked
    // before it show.
    desk::TFormKSCCSet form(*m_ctx);
    form.show();
    EXPECT_TRUE(form.Grid->isEmpty());
    form.edtName->setText(QStringLiteral("上午"));
    form.btnAdd->click();
    // The same name with a new number is refused by name; edtCC keeps 2 for the next add, so 下午
    // takes number 2.
    form.edtName->setText(QStringLiteral("上午"));
    form.edtCC->setText(QStringLiteral("2"));
    form.btnAdd->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("场次名称重复！"));
    form.edtName->setText(QStringLiteral("下午"));
    form.btnAdd->click();
    ASSERT_EQ(form.Grid->rowCount(), 2);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from baseinfo_kscc")), 2) << "added at once";

    // Row 0 is the first slot added, so deleting it leaves only 下午.
    form.Grid->setCurrentCell(0, 1);
    form.btnDel->click();
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from baseinfo_kscc")), 1) << "deleted at once";
    form.btnSave->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("保存成功！"));
    ASSERT_EQ(form.rows().size(), 1);
    EXPECT_EQ(form.rows()[0].CCName, QStringLiteral("下午"));
}

// Another desk adds slots while this screen is open: its save says the table
// changed and shows it, and an add of a number the other desk took is refused
// as for a listed one; the other desk's slots stay.
TEST_F(DeskFormTest, SlotScreenShowsAnotherDesksSlotsAndNeverDropsThem)
{
    desk::TFormKSCCSet form(*m_ctx);
    form.show();
    form.edtName->setText(QStringLiteral("上午"));
    form.btnAdd->click();
    // Written on the test's own connection, behind the form's back, as another desk would.
    db().exec(QStringLiteral("insert into baseinfo_kscc set KSCC=2, CCName='下午'"));
    // The save finds that the table no longer matches what the form loaded, prompts changedText()
    // instead of confirming, and the list then shows both rows.
    form.btnSave->click();
    EXPECT_EQ(m_prompter.lastText(), desk::KsccFlow::changedText());
    EXPECT_EQ(form.rows().size(), 2) << "the other desk's slot is shown";

    db().exec(QStringLiteral("insert into baseinfo_kscc set KSCC=3, CCName='晚上'"));
    form.edtName->setText(QStringLiteral("夜间"));
    form.edtCC->setText(QStringLiteral("3"));
    // Number 3 is held by a row the form has not shown: the refusal is the same as for a listed
    // number, and afterwards the list shows 晚上 too.
    form.btnAdd->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("场次序号重复！"));
    EXPECT_EQ(form.rows().size(), 3);
    form.btnSave->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("保存成功！"));
    // The form's own 上午 holds a number below 2, and the save removed nothing the other desk wrote.
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(CCName order by KSCC) from baseinfo_kscc")).toString(),
              QStringLiteral("上午,下午,晚上"));
}

TEST_F(DeskFormTest, TopNoticeEditorShowsTheKeyAndSaves)
{
    // Subject 3 with car type C1(新): the labels show the subject's name and the car type as given.
    desk::TFormAddDispatch dlg(*m_ctx, 3, QStringLiteral("C1(新)"));
    dlg.show();
    EXPECT_EQ(dlg.LabelSub->text(), QStringLiteral("科目三"));
    EXPECT_EQ(dlg.LabelCarType->text(), QStringLiteral("C1(新)"));
    dlg.MemoTxt->setText(QStringLiteral("请候考"));
    dlg.btnOK->click();
    EXPECT_FALSE(dlg.isVisible());
    // The stored text is the subject and car type prefix followed by the typed text, e.g.
    // 科目三(C1(新)): 请候考.
    EXPECT_EQ(db().scalar(QStringLiteral("select TopContent from call_param where TestSub=3")).toString(),
              QStringLiteral("科目三(C1(新)): 请候考"));
}

TEST_F(DeskFormTest, FullNoticeListOpensTheEditorAndDeletes)
{
    db().exec(QStringLiteral("insert into fulldisplay_rec set TestSub=2, TestSubStr='2', TestSubStrEX='科目二', "
                             "DisplayContent='x', TestDate=CURRENT_DATE"));
    desk::TFormFullDisplay form(*m_ctx);
    QList<QString> edited;
    // Replaces the editor: it records the row's TestSubStr when opened to edit a row, or "new"
    // when opened to add.
    form.runEditor = [&](bool editing, const desk::FullNotice *row) {
        edited << (editing && row ? row->TestSubStr : QStringLiteral("new"));
        return false;
    };
    form.show();
    ASSERT_EQ(form.Grid->rowCount(), 1);
    // Column 1 shows TestSubStrEX, not the stored subject code.
    EXPECT_EQ(form.Grid->item(0, 1)->text(), QStringLiteral("科目二"));
    form.btnMod->click();
    form.btnAdd->click();
    EXPECT_EQ(edited, (QList<QString>{QStringLiteral("2"), QStringLiteral("new")}));
    form.btnDel->click();
    // Delete asks first, and the grid is empty once the click returns.
    EXPECT_EQ(m_prompter.questions.last().text, QStringLiteral("是否删除当前选中的显示信息？"));
    EXPECT_TRUE(form.Grid->isEmpty());
}

TEST_F(DeskFormTest, UnchangedTopNoticeLeavesEveryCallRowAsItWas)
{
    // Two slots of one car type: one row per slot, each with its own notice.
    db().exec(QStringLiteral("insert into call_param set TestDate=CURRENT_DATE, TestSub=2, CarType='C1', KSCC=1, "
                             "TopContent='科目二(C1): 甲'; "
                             "insert into call_param set TestDate=CURRENT_DATE, TestSub=2, CarType='C1', KSCC=2, "
                             "TopContent='科目二(C1): 乙'"));
    // Reads every call row's notice in slot order, so each comparison covers both rows.
    auto contents = [this] {
        QStringList out;
        QSqlQuery q = db().exec(QStringLiteral("select TopContent from call_param order by KSCC"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    const QStringList before = contents();
    for (int i = 0; i < 3; ++i) {
        desk::TFormAddDispatch dlg(*m_ctx, 2, QStringLiteral("C1"));
        dlg.show();
        // The editor shows each row's text without its prefix, joined with "; ". OK on this
        // unchanged text must not write the joined form back into either row.
        EXPECT_EQ(dlg.MemoTxt->text(), QStringLiteral("甲; 乙"));
        dlg.btnOK->click();
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_EQ(contents(), before);

    desk::TFormAddDispatch dlg(*m_ctx, 2, QStringLiteral("C1"));
    dlg.show();
    // A change goes to every row of the group, here both slots.
    dlg.MemoTxt->setText(QStringLiteral("科目二(C1): 丙"));
    dlg.btnOK->click();
    EXPECT_EQ(contents(), QStringList(2, QStringLiteral("科目二(C1): 丙"))) << "the typed text once, its prefix once";
}

// The notice list, shown with one notice of subjects 1 and 3 and its row
// chosen; null (with the failure) when the list does not hold it.
std::unique_ptr<desk::TFormFullDisplay> listOneNotice(vm::DbConnection &db, desk::DeskContext &ctx)
{
    // A launcher test that ended the application leaves every later modal loop
    // ending at once until the application's own loop has run again.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    // The exit is queued before exec() starts, so exec() returns after one pass of the loop.
    QCoreApplication::exec();

    // An empty returned string means the save succeeded; anything else is its error text, reported
    // below.
    const QString saved =
        desk::NoticeFlow(db).saveFull(false, desk::NoticeFlow::subjectSet({1, 3}), QStringLiteral("旧"), {});
    auto form = std::make_unique<desk::TFormFullDisplay>(ctx);
    form->show();
    // One notice for two subjects must list as a single row.
    if (!saved.isEmpty() || form->Grid->rowCount() != 1) {
        ADD_FAILURE() << "the list holds " << form->Grid->rowCount() << " rows; " << saved.toStdString();
        return nullptr;
    }
    // Selecting the row lets Modify and the double-click find it.
    form->Grid->setCurrentCell(0, 1);
    return form;
}

TEST_F(DeskFormTest, FullNoticeEditFromTheListSavesTheTextWithTheStoredSubjects)
{
    const auto list = listOneNotice(db(), *m_ctx);
    ASSERT_TRUE(list);
    desk::TFormFullDisplay &form = *list;

    // The editor runs modally: it is worked once its loop has started.
    auto editTo = [&](const QString &text, const std::function<void()> &open) {
        QList<bool> ticked, enabled;
        // Queued before open() and fired inside the editor's modal loop; it reads the four subject
        // boxes, sets the text and saves.
        QTimer::singleShot(0, &form, [&] {
            auto *dlg = form.findChild<desk::TFormFullAdd *>();
            if (!dlg) {
                ADD_FAILURE() << "no editor";
                return;
            }
            for (QCheckBox *b : {dlg->CheckBox1, dlg->CheckBox2, dlg->CheckBox3, dlg->CheckBox4}) {
                ticked << b->isChecked();
                enabled << b->isEnabled();
            }
            dlg->MemoContent->setPlainText(text);
            dlg->btnSave->click();
            // A successful save closes the editor; otherwise it is rejected here so that open()
            // can return.
            if (dlg->isVisible()) {
                ADD_FAILURE() << "the editor stayed open";
                dlg->reject();
            }
        });
        open();
        // Subjects 1 and 3 are ticked as stored, and no box can be changed while editing.
        EXPECT_EQ(ticked, (QList<bool>{true, false, true, false}));
        EXPECT_EQ(enabled, QList<bool>(4, false));
    };
    editTo(QStringLiteral("新"), [&] { form.btnMod->click(); });
    EXPECT_TRUE(m_prompter.shown.isEmpty()) << m_prompter.lastText().toStdString();
    // One row per stored subject, each still carrying the joint subject text '1,3' and its names,
    // hence a count of 2.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fulldisplay_rec where IsDel=0 and DisplayContent='新' and "
                                         "TestSubStr='1,3' and TestSubStrEX='理论考试,科目三'")),
              2);
    ASSERT_EQ(form.Grid->rowCount(), 1);
    EXPECT_EQ(form.Grid->item(0, 2)->text(), QStringLiteral("新")) << "the list is reloaded";

    // A double-click on the selected row opens the same editor.
    editTo(QStringLiteral("再改"), [&] { emit form.Grid->cellDoubleClicked(0, 1); });
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fulldisplay_rec where DisplayContent='再改'")), 2);
}

TEST_F(DeskFormTest, FullNoticeDeletedByAnotherDeskWhileEditedKeepsTheEditorAndItsText)
{
    const auto list = listOneNotice(db(), *m_ctx);
    ASSERT_TRUE(list);
    desk::TFormFullDisplay &form = *list;

    bool stayedOpen = false;
    QString kept;
    // Runs inside the editor's loop: the notice is deleted under it before the save, then the
    // editor is closed by hand once its state has been read.
    QTimer::singleShot(0, &form, [&] {
        auto *dlg = form.findChild<desk::TFormFullAdd *>();
        if (!dlg) {
            ADD_FAILURE() << "no editor";
            return;
        }
        // Deleted on the test's connection, as another desk would.
        desk::NoticeFlow(db()).deleteFull(QStringLiteral("1,3"));
        dlg->MemoContent->setPlainText(QStringLiteral("新"));
        dlg->btnSave->click();
        stayedOpen = dlg->isVisible();
        kept = dlg->MemoContent->toPlainText();
        dlg->reject();
    });
    form.btnMod->click();
    EXPECT_TRUE(stayedOpen) << "the editor closed as on success";
    EXPECT_EQ(kept, QStringLiteral("新"));
    EXPECT_EQ(m_prompter.lastText(), desk::NoticeFlow::noticeGoneText());
    // The failed save wrote no row with the new text.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fulldisplay_rec where DisplayContent='新'")), 0);
}

} // namespace
