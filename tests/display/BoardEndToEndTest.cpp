/*
 * Runs a whole board against the test database. It seeds eight waiting candidates, shows the board
 * form and then dispatches a call from a second connection through the desk's DispatchFlow. The
 * test waits for the spoken text, for the table to narrow to the called group and for the claim to
 * be logged under the board identifier set in the environment. It then checks the grabbed image
 * and waits for the call to finish.
 */
#include "BoardFixture.h"
#include "UnitMain.h"

#include "DispatchFlow.h"
#include "RecordingPrompter.h"
#include "SpeechLog.h"

#include <QImage>
#include <QTest>

using namespace display;

namespace {

class BoardEndToEndTest : public displaytest::BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        // This is set after the base setup and before the test body starts the board, so the
        // board's claims are logged under this identifier, as the call_maclist count at the end
        // expects.
        qputenv("VMQ_PCID", "E2EBOARD");
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp, so the identifier does not leak into later
        // tests.
        qunsetenv("VMQ_PCID");
        BoardTest::TearDown();
    }
    QString spoken() const { return m_speech.lines().join(QLatin1Char('\n')); }
    static QStringList carTypes(const TableTick &t)
    {
        QStringList out;
        for (const CandidateRow &r : t.page)
            out << r.CarType;
        return out;
    }
    vmtest::SpeechLog m_speech;
    vmtest::RecordingPrompter m_prompter;
};

TEST_F(BoardEndToEndTest, DeskDispatchIsClaimedSpokenNarrowedAndDrawn)
{
    db().exec(QStringLiteral("update baseinfo_set set CallTimes=1, CallTimeSpace=4, ReFreshTimeSpace=1"));
    const QStringList names = {QStringLiteral("王小明"), QStringLiteral("欧阳娜娜子"), QStringLiteral("李四"),
                               QStringLiteral("赵六")};
    // i % 2 alternates car model 1 and 0 across the four subject-2 C1 rows, and the ID numbers end
    // 1231 to 1234. With three C2 rows and one subject-3 row that makes the eight rows the first
    // wait expects.
    for (int i = 1; i <= 4; ++i)
        addCandidate(2, QStringLiteral("C1"), i % 2, i, 0, names[i - 1], QStringLiteral("11010119900101%1").arg(1230 + i));
    for (int i = 1; i <= 3; ++i)
        addCandidate(2, QStringLiteral("C2"), 0, i);
    addCandidate(3, QStringLiteral("C1"), 0, 1);

    auto dm = connect();
    dm->open();
    TFormMain form(cfg, *dm, m_prompter);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.lastTableTick().page.size() == 8; }, 10000)) << "full list first";

    auto deskConn = connect();
    desk::DispatchFlow dispatch(*deskConn, desk::Operator{QStringLiteral("1"), QStringLiteral("Admin"), QStringLiteral("管理员")});
    desk::DispatchGroup group;
    group.testSub = 2;
    group.carTypeChosen = true;
    group.carType = QStringLiteral("C1");
    group.carModel = 0;
    const desk::CallOutcome outcome = dispatch.ButtonCall(group, 1, 1);
    ASSERT_TRUE(outcome.success) << outcome.message.toStdString();

    const QString text = QStringLiteral("请科目二C1考试序号2号及以前的考生到候考区准备考试");
    // Each line in the speech log is prefixed with "sync" and a tab, so the check looks for that
    // prefix in front of the text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spoken().contains(QStringLiteral("sync\t") + text); }, 15000))
        << "spoken: " << spoken().toStdString() << "\nlog: " << logText().toStdString();
    // Both car models of C1 stay on the board, while the C2 rows and the subject-3 row drop out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return carTypes(form.lastTableTick()) == QStringList{"C1", "C1", "C1(新)", "C1(新)"}; },
                                5000))
        << "the table narrows to the called group, both car models";
    // This grab is only saved to the shot directory; the assertions below take a separate grab.
    form.grab().save(QStringLiteral(DISPLAY_SHOT_DIR "/display_board.png"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from call_maclist where PCMac='E2EBOARD'")).toInt(), 1);

    const QImage shot = form.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(cfg.W + 4, cfg.H));
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(0x0A, 0x31, 0x60)) << "title panel";
    // The test waits for idle so the announcement has finished before teardown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.callState().CallIdle(); }, 15000));
}

} // namespace
