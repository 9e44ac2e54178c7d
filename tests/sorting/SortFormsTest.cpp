#include "SortTestSupport.h"
#include "UnitQueueInfo.h"
#include "UnitQueueOP.h"
#include "UnitStuChoose.h"

#include "FingerDrop.h"
#include "FingerSim.h"
#include "RecordGrid.h"
#include "RecordingPrompter.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace sorttest;

namespace {

class SortFormsTest : public SortTest {
protected:
    void drop(const QString &name, const QString &text)
    {
        ASSERT_TRUE(vmtest::dropFinger(fingers.path(), name, text));
    }
    QTemporaryDir fingers;
    vm::FingerSim engine{fingers.path()};
    bool started = false;
    vmtest::RecordingPrompter prompter;
};

// On a card read the enrolled finger numbers the candidate without "确定".
TEST_F(SortFormsTest, CardReadIsNumberedOnceTheFingerIsEnrolled)
{
    site.FingerTimes = 3;
    const int id = addCandidate(db(), Candidate{});
    const sorting::SortRequest read = card();
    sorting::TFormQueueOP form(*numbering, site, engine, started, voice, prompter, *screens);
    form.Handover.rowId = id;
    form.Handover.request = &read;
    form.show();
    EXPECT_EQ(form.EditSex->text(), QStringLiteral("男"));
    EXPECT_EQ(form.EditName->text(), kName);
    EXPECT_EQ(form.LabelIndex->text(), QStringLiteral("3"));
    for (int i = 0; i < 3; ++i)
        drop(QStringLiteral("f%1").arg(i), QStringLiteral("finger-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Result == 0; }, 20000));
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_EQ(textOf(db(), QStringLiteral("select concat(SortSequence,'|',IDCardNumEX,'|',PhotoTable<>'') from student_info where id=%1").arg(id)),
              QStringLiteral("1|") + kId + QStringLiteral("|1"));
    EXPECT_FALSE(bool(engine.OnEnroll)) << "the events are handed back when the form closes";
}

// A manual entry at a site without fingerprints waits for "确定".
TEST_F(SortFormsTest, ManualEntryWithoutFingerNumbersOnOK)
{
    site.FingerTimes = 0;
    db().exec(QStringLiteral("update baseinfo_set set FingerTimes=0"));
    const int id = addCandidate(db(), Candidate{});
    const sorting::SortRequest typed = manual();
    sorting::TFormQueueOP form(*numbering, site, engine, started, voice, prompter, *screens);
    form.Handover.rowId = id;
    form.Handover.request = &typed;
    form.show();
    EXPECT_FALSE(form.GroupBoxFinger->isVisible());
    EXPECT_EQ(form.Result, -1);
    form.ButtonOK->click();
    EXPECT_EQ(form.Result, 0);
    EXPECT_EQ(textOf(db(), QStringLiteral("select concat(SortSequence,'|',PhotoTable) from student_info where id=%1").arg(id)),
              QStringLiteral("1|"));
    EXPECT_FALSE(started);
}

TEST_F(SortFormsTest, SlipCountsDownAndCloses)
{
    Candidate c;
    c.sortSequence = 8;
    const int id = addCandidate(db(), c);
    sorting::SlipFlow slipFlow(*m_dm, voice);
    sorting::TFormQueueInfo slip(slipFlow);
    slip.Seconds = 10;
    slip.RowId = id;
    slip.Root = dir.path();
    slip.show();
    EXPECT_EQ(slip.LabelSequence->text(), QStringLiteral("8"));
    for (int i = 0; i < 9; ++i)
        slip.TimerTimer();
    EXPECT_TRUE(slip.isVisible());
    EXPECT_EQ(slip.LabelSeconds->text(), QStringLiteral("1"));
    slip.TimerTimer();
    EXPECT_FALSE(slip.isVisible());
    EXPECT_EQ(slip.LabelSeconds->text(), QStringLiteral("0"));
}

TEST_F(SortFormsTest, ChooserListsTheRowsAndTakesTheCurrentOne)
{
    sorting::StuRow a;
    a.id = 11;
    a.TestSub = 2;
    a.Name = kName;
    a.IDCardNum = kId;
    a.SchoolName = QStringLiteral("驾校甲");
    a.CarType = QStringLiteral("C1");
    sorting::StuRow b = a;
    b.id = 12;
    b.TestSub = 3;
    sorting::StuChooseFlow chooseFlow(*m_dm);
    sorting::TFormStuChoose chooser({a, b}, chooseFlow);
    chooser.show();
    ASSERT_EQ(chooser.DBGrid->rowCount(), 2);
    EXPECT_EQ(chooser.DBGrid->item(0, 1)->text(), QStringLiteral("驾校甲"));
    EXPECT_EQ(chooser.DBGrid->currentRecordNumber(), 1) << "the first record is current";
    chooser.DBGrid->setCurrentCell(1, 1);
    chooser.ButtonNext->click();
    EXPECT_EQ(chooser.Choice.rowId, 12);
    EXPECT_EQ(chooser.Choice.subject, 3);
    EXPECT_FALSE(chooser.isVisible());
}

} // namespace
