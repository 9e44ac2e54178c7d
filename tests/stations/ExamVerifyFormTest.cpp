// The exam-room station's window end to end: a finger placed on the
// simulator's sensor reaches the verdict through the engine's capture event.
#include "StationTestSupport.h"
#include "UnitMain.h"

#include "CardReaderSim.h"
#include "FingerDrop.h"
#include "FingerSim.h"
#include "RecordingPrompter.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace stationtest;

class ExamVerifyFormTest : public vmtest::DbTest {};

TEST_F(ExamVerifyFormTest, PlacedFingerGetsItsVerdict)
{
    QTemporaryDir sensor;
    SpeechLog speech;
    vmtest::CardReaderSim card;
    const int id = insertCandidate(db(), {QStringLiteral("张三"), QStringLiteral("110101199001011234"), 2, 0,
                                          QStringLiteral("C1"), 0, 7, 1});
    auto dm = connect(QStringLiteral("exam_form_dm"));
    examverify::ExamConfig cfg;
    vmtest::RecordingPrompter prompts;
    {
        examverify::TFormMain form(cfg, *dm, prompts, std::make_unique<vm::FingerSim>(sensor.path()));
        form.show();
        EXPECT_EQ(form.LabelTopLeft->text(), QStringLiteral("驾驶人考试中心欢迎您！"));
        db().exec(QStringLiteral("insert into %1 set StuInfoID=:aID, Finger='finger-a', TestDate=CURRENT_DATE")
                      .arg(form.flow().cache().FingerTable()),
                  {{QStringLiteral("aID"), id}});
        form.flow().cache().TimerFingerTimer();

        ASSERT_TRUE(vmtest::dropFinger(sensor.path(), QStringLiteral("finger"), QStringLiteral("finger-a")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.LabelStr->text().isEmpty(); }, 10000));
        EXPECT_EQ(form.LabelStr->text(), QStringLiteral("通过认证，祝您成功"));
        EXPECT_EQ(form.LabelSequence->text(), QStringLiteral("7"));
        EXPECT_FALSE(form.busy());
    }
    EXPECT_EQ(speech.texts(), QStringList{QStringLiteral("通过认证，祝您成功")});
}

} // namespace
