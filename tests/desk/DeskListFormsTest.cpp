/*
 * Drives the desk's list and entry screens through their widgets on the DeskFormTest fixture:
 * search, staff card entry, staff list, balance list, booking import, mock list and quotas. The
 * prompter's recorded boxes and the database's rows serve as the evidence. Hooks on the context
 * and forms stand in for interactive dialogs, so each test runs unattended: save-file chooser,
 * file opener, amount prompt, editor runner and chooseFile.
 */
#include "DeskFormFixture.h"
#include "DeskGrid.h"
#include "DeskTestSupport.h"
#include "UnitEmpReg.h"
#include "UnitEmployeeReg.h"
#include "UnitRechargeMgr.h"
#include "UnitMockStuAdd.h"
#include "UnitMockStuList.h"
#include "UnitSearchInfo.h"
#include "UnitUnMockLimit.h"
#include "UnitUnMockLimitAdd.h"
#include "UnitStuImport.h"
#include "XlsxWriter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QPushButton>

namespace {
using desktest::DeskFormTest;
using desktest::intOf;

TEST_F(DeskFormTest, SearchScreenListsCountsAndDeletes)
{
    // Seeds signed-in students; the refresh for today below finds two of them.
    desktest::addSignedIn(db(), 2, 2, QStringLiteral("C1"));
    desk::TFormSearchInfo form(*m_ctx);
    form.show();
    EXPECT_TRUE(form.cbbCarType->isEnabled());
    EXPECT_EQ(form.cbbCarType->itemText(1), QStringLiteral("C1"));
    // Moving the start date to yesterday drags the end date along, so the range covers yesterday
    // only and the list comes back empty with total 0.
    form.DateB->setDate(QDate::currentDate().addDays(-1));
    EXPECT_EQ(form.DateE->date(), form.DateB->date()) << "the end date follows";
    form.btnRefresh->click();
    EXPECT_TRUE(form.DBGrid->isEmpty());
    EXPECT_EQ(form.LabelTotal->text(), QStringLiteral("0"));

    form.DateB->setDate(QDate::currentDate());
    // The placeholder hint typed as a condition must filter nothing, so both of today's rows
    // return.
    form.EditCondition->setText(QStringLiteral("请输入学员姓名或证件号码"));
    form.btnRefresh->click();
    ASSERT_EQ(form.DBGrid->rowCount(), 2) << "the hint text counts as empty";
    EXPECT_EQ(form.LabelSignIn->text(), QStringLiteral("2"));
    EXPECT_EQ(form.DBGrid->item(0, 5)->text(), QStringLiteral("考生1"));

    // A declined confirmation leaves both rows; the accepted one deletes the current row from the
    // table and updates the total.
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

TEST_F(DeskFormTest, StaffCardFieldTakesTheReaderDigitsAtEnter)
{
    desk::TFormEmpReg dlg(*m_ctx);
    dlg.show();
    dlg.edtICNum->setFocus();
    // Card-reader input is buffered until Enter. Then only main-keyboard digits are kept: "00a12"
    // plus keypad 5 becomes "0012", dropping the letter and the keypad digit.
    QTest::keyClicks(dlg.edtICNum, QStringLiteral("00a12"));
    QTest::keyClick(dlg.edtICNum, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_TRUE(dlg.edtICNum->text().isEmpty()) << "nothing shows before the Enter";
    QTest::keyClick(dlg.edtICNum, Qt::Key_Return);
    EXPECT_EQ(dlg.edtICNum->text(), QStringLiteral("0012")) << "main-keyboard digits only";
    EXPECT_EQ(dlg.focusWidget(), dlg.edtICNo);

    dlg.edtName->setText(QStringLiteral("王工"));
    // A 15-digit ID number, which saving rewrites into the 18-digit form checked below.
    dlg.edtIDCardNum->setText(QStringLiteral("110105491231002"));
    dlg.cgSub[1]->setChecked(true);
    dlg.btnSave->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(dlg.edtIDCardNum->text(), QStringLiteral("11010519491231002X"));
    EXPECT_TRUE(dlg.OKFlag);
}

TEST_F(DeskFormTest, StaffListOpensTheChargeScreenOnlyWhenEnabled)
{
    // UseEmployeeCharge=1 is what makes the charge button visible.
    db().exec(QStringLiteral("update baseinfo_set set UseEmployeeCharge=1"));
    db().exec(QStringLiteral("insert into employee set `Name`='甲', IDCardNum='1', IsDel=0"));
    desk::TFormEmployeeReg form(*m_ctx);
    form.show();
    EXPECT_TRUE(form.btnCharge->isVisible());
    EXPECT_EQ(form.btnOp->text(), QStringLiteral("停用"));
    form.btnRefresh->click();
    ASSERT_EQ(form.DBGrid->rowCount(), 1);
    // Disabling asks for confirmation by name. Once disabled, the employee drops out of the active
    // list, leaving the grid empty.
    form.btnOp->click();
    EXPECT_EQ(m_prompter.questions.last().text, QStringLiteral("是否停用当前选中员工：甲？"));
    EXPECT_TRUE(form.DBGrid->isEmpty());
    // Switching the status filter to index 0 and running its handler hides the disable button.
    form.cbZT->setCurrentIndex(0);
    form.cbZTChange();
    EXPECT_FALSE(form.btnOp->isVisible());
}

TEST_F(DeskFormTest, BalanceListRechargesAndExports)
{
    // The angle brackets in the name check that the export escapes markup, as the "&lt;" check
    // below shows.
    db().exec(QStringLiteral("insert into employee set `Name`='甲<乙>', IDCardNum='1', ICCardNum='9'"));
    QTemporaryDir dir;
    QStringList opened;
    // The save chooser returns a path in the temporary folder, and opening a file is only
    // recorded, so no external program starts.
    m_ctx->chooseSaveFile = [&](QWidget *, const QString &name) { return dir.filePath(name); };
    m_ctx->openFile = [&](const QString &f) { opened << f; };
    desk::TFormRechargeMgr form(*m_ctx);
    // The amount hook stands in for the input dialog. Money(500000) is shown as "50.00" in column
    // 7, so one display unit is 10000 Money units.
    form.askAmount = [](const desk::BalanceRow &) { return desk::Money(500000); };
    form.show();
    form.btnExport->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("没有可导出的数据！"));
    form.btnRefresh->click();
    // Two rows: the employee and a total row, which the later recharge attempt skips without any
    // box.
    ASSERT_EQ(form.DBGrid->rowCount(), 2);
    form.DBGrid->setCurrentCell(0, 1);
    form.cbAdd->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("操作成功！"));
    EXPECT_EQ(form.DBGrid->item(0, 7)->text(), QStringLiteral("50.00"));
    form.DBGrid->setCurrentCell(1, 1);
    m_prompter.shown.clear();
    form.cbAdd->click();
    EXPECT_TRUE(m_prompter.shown.isEmpty()) << "the total row is not recharged";

    form.btnExport->click();
    ASSERT_EQ(opened, QStringList{dir.filePath(QStringLiteral("员工余额列表.xls"))});
    QFile f(opened[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("&lt;"));
    // With the file already present, export asks to replace it; declining writes nothing and opens
    // nothing, so the list stays at one entry.
    m_prompter.answer = false;
    form.btnExport->click();
    EXPECT_TRUE(m_prompter.questions.last().text.endsWith(QStringLiteral("\" 文件已存在，\r\n是否替换现在文件？")));
    EXPECT_EQ(opened.size(), 1) << "declining the replacement writes nothing";
}

TEST_F(DeskFormTest, BookingImportChecksThenImportsTheChosenSheet)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.xlsx"));
    // Header, one valid subject-2 booking, and one row with subject 9, which is expected to be
    // reported as an invalid subject.
    ASSERT_TRUE(desktest::writeXlsx(path, {{QStringLiteral("h")},
                                           {QStringLiteral("L1"), QStringLiteral("张三"), QStringLiteral("110101199001011237"),
                                            QStringLiteral("2"), QVariant(), QVariant(), QStringLiteral("C1")},
                                           {QStringLiteral("L2"), QStringLiteral("李四"), QStringLiteral("1"), QStringLiteral("9")}}));
    desk::TFormStuImport form(*m_ctx);
    form.chooseFile = [&] { return path; };
    form.show();
    EXPECT_FALSE(form.cbSub->isEnabled());
    form.btnImport->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("请选择需要导入的数据文件！"));
    // The vendor-sheet kind enables the subject box with nothing selected, so import is refused
    // until a subject is chosen.
    form.rb3->click();
    EXPECT_EQ(form.kind(), desk::ImportKind::VendorSheet);
    EXPECT_TRUE(form.cbSub->isEnabled());
    EXPECT_EQ(form.cbSub->currentIndex(), -1);
    form.EditDocumentButtonClick();
    form.btnImport->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("请选择考试科目！"));
    // Switching back to the plain sheet kind needs no subject; the import then runs on its own
    // thread, hence the wait.
    form.rb2->click();
    EXPECT_EQ(form.LabelPrompt->text(), QStringLiteral("请选择要导入的考生信息Excel表格"));
    form.btnImport->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.importing(); }, 60000));
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("考生信息导入完成！"));
    // The count label tallies imported students per subject: one for subject 2, zero for the rest.
    EXPECT_EQ(form.LabelCount->text(), QStringLiteral("考生信息导入完成！科目1考生：0人，科目2考生：1人，科目3考生：0人，科目4考生：0人"));
    EXPECT_EQ(form.MemoMsg->toPlainText(), QStringLiteral("2：考生：李四(1)，考试科目不正确！"));
    EXPECT_FALSE(form.Panel->isVisible());
}

TEST_F(DeskFormTest, MockListRefusesToEditANumberedRowAndQuotasOpenOnC1)
{
    db().exec(QStringLiteral("insert into student_mocklist set `Name`='甲', IDCardNum='1', TestSub=2, TestDate=CURRENT_DATE, "
                             "CarType='C1', HasSort=1"));
    desk::TFormMockStuList form(*m_ctx);
    QList<int> edited;
    // Replaces the modal editor: it records the id it was asked to edit and reports that nothing
    // was saved.
    form.runEditor = [&](int id) {
        edited << id;
        return false;
    };
    form.show();
    EXPECT_TRUE(form.DBGrid->isEmpty()) << "empty until the first refresh";
    form.btnRefresh->click();
    ASSERT_EQ(form.DBGrid->rowCount(), 1);
    EXPECT_EQ(form.DBGrid->item(0, 8)->text(), QStringLiteral("是"));
    form.btnMod->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("学员已排号，不允许修改！"));
    // Adding opens the editor with id 0, meaning a new row.
    form.cbAdd->click();
    EXPECT_EQ(edited, QList<int>{0});

    // Of these two quotas, only today's C1 quota appears in the list, whatever its subject.
    db().exec(QStringLiteral("insert into sort_unmock_limit set TestSub=2, TestDate=CURRENT_DATE, CarType='C2', MaxNo=3"));
    db().exec(QStringLiteral("insert into sort_unmock_limit set TestSub=3, TestDate=CURRENT_DATE, CarType='C1', MaxNo=4"));
    desk::TFormUnMockLimit limits(*m_ctx);
    limits.show();
    ASSERT_EQ(limits.DBGrid->rowCount(), 1) << "today's C1 quotas of both subjects";
    EXPECT_EQ(limits.DBGrid->item(0, 4)->text(), QStringLiteral("4"));
}

TEST_F(DeskFormTest, MockAndQuotaDialogsAddTodaysSubjectTwoC1Rows)
{
    desk::TFormMockStuAdd mock(*m_ctx);
    mock.show();
    EXPECT_FALSE(mock.cbSub->isEnabled());
    EXPECT_FALSE(mock.cbCarType->isEnabled());
    mock.cbNew->setChecked(true);
    // The surrounding spaces are trimmed before saving. The stored concatenation "甲2C111" reads as
    // name, subject 2, car type C1, CarModel 1 and a date-is-today flag of 1.
    mock.edtName->setText(QStringLiteral(" 甲 "));
    mock.edtIDNo->setText(QStringLiteral("110101199001011237"));
    mock.btnOK->click();
    EXPECT_TRUE(mock.OKFlag);
    EXPECT_EQ(db().scalar(QStringLiteral("select concat(`Name`, TestSub, CarType, CarModel, TestDate=CURRENT_DATE) "
                                         "from student_mocklist")).toString(),
              QStringLiteral("甲2C111"));

    desk::TFormUnMockLimitAdd quota(*m_ctx);
    quota.show();
    EXPECT_FALSE(quota.cbSub->isEnabled());
    EXPECT_FALSE(quota.cbCarType->isEnabled());
    quota.edtNum->setText(QStringLiteral("3"));
    quota.btnOK->click();
    EXPECT_TRUE(quota.OKFlag);
    // "2C1031" reads as subject 2, car type C1, CarModel 0, MaxNo 3 and a date-is-today flag of 1.
    EXPECT_EQ(db().scalar(QStringLiteral("select concat(TestSub, CarType, CarModel, MaxNo, TestDate=CURRENT_DATE) "
                                         "from sort_unmock_limit")).toString(),
              QStringLiteral("2C1031"));
}

} // namespace
