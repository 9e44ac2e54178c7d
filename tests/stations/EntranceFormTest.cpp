// The entrance station's window: the keyboard-wedge staff card reader types
// digits and Enter into the main form.
#include "StationTestSupport.h"
#include "UnitMain.h"

#include "CardReaderSim.h"
#include "RecordingPrompter.h"
#include "TestDb.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace stationtest;

class EntranceFormTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        m_dm = connect(QStringLiteral("entrance_form_dm"));
        m_form = std::make_unique<entrance::TFormMain>(m_cfg, *m_dm, m_prompts);
        m_form->show();
    }
    void TearDown() override
    {
        m_form.reset();
        m_dm.reset();
        DbTest::TearDown();
    }
    int passRecords() { return count(db(), QStringLiteral("select count(*) from employee_pass_rec")); }

    SpeechLog m_speech;
    vmtest::CardReaderSim m_card;   // no card on the reader
    vmtest::RecordingPrompter m_prompts;
    entrance::EntranceConfig m_cfg;
    std::unique_ptr<vm::DbConnection> m_dm;
    std::unique_ptr<entrance::TFormMain> m_form;
};

TEST_F(EntranceFormTest, StaffCardTypedByTheWedgeReader)
{
    insertEmployee(db(), QStringLiteral("王五"), QStringLiteral("120101198001011111"), QStringLiteral("8800123"));
    EXPECT_EQ(m_form->LabelTopLeft->text(), QStringLiteral("驾驶人考试中心欢迎您！"));
    EXPECT_TRUE(m_form->TimerCard->isActive());

    // Digits of the numeric pad are not the reader's.
    QTest::keyClick(m_form.get(), Qt::Key_9, Qt::KeypadModifier);
    QTest::keyClicks(m_form.get(), QStringLiteral("88001x23"));
    QTest::keyClick(m_form.get(), Qt::Key_Return);
    EXPECT_EQ(m_form->LabelType->text(), QStringLiteral("工作人员"));
    EXPECT_EQ(m_form->LabelName->text(), QStringLiteral("王五"));
    EXPECT_EQ(m_form->LabelStr->text(), QStringLiteral("验证通过！"));
    EXPECT_TRUE(m_form->TimerClearInfo->isActive());
    EXPECT_TRUE(m_form->TimerCard->isActive());
    EXPECT_EQ(passRecords(), 1);
    EXPECT_TRUE(m_form->flow().KeyBuffer().isEmpty());

    // The clear timer empties the person; the result text stays.
    m_form->TimerClearInfoTimer();
    EXPECT_TRUE(m_form->LabelName->text().isEmpty());
    EXPECT_EQ(m_form->LabelStr->text(), QStringLiteral("验证通过！"));

    // Enter without digits checks nothing.
    QTest::keyClick(m_form.get(), Qt::Key_Enter);
    EXPECT_TRUE(m_form->LabelStr->text().isEmpty());
    EXPECT_EQ(passRecords(), 1);
    EXPECT_EQ(m_speech.texts(), QStringList{QStringLiteral("请通行")});
}

} // namespace
