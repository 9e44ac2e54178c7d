/*
 * Tests the board's non-GUI parts against a test database. FeeTableFlow pages open tickets into
 * table images, one paint tick at a time. pageCells and tableGeometry turn rows and sizes into
 * cells and pixel measures. FeeBottomLine builds and scrolls the text of called tickets, and
 * BuildFeeCallTexts makes the spoken texts. TCallThread speaks them in a loop and logs database
 * faults. Timer methods are called directly; the thread's output is read through SpeechLog and the
 * debug log, and the thread is stopped by destroying it.
 */
#include "FeeBottomLine.h"
#include "FeeDisplayConfig.h"
#include "FeeTableFlow.h"
#include "FeeTestSupport.h"
#include "UnitCallThread.h"

#include "DebugLogFolder.h"
#include "TickClock.h"
#include "WaitFor.h"

#include <QRegularExpression>

#include <atomic>
#include <ostream>

using namespace feedisplay;
using feetest::addTicket;
using vmtest::waitFor;

namespace {

class FeeBoardTest : public vmtest::DbTest {
protected:
    // An 800 by 600 board with 10 rows a page, two pages fetched and two calls per ticket.
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        m_dm = connect(QStringLiteral("dm"));
        cfg.Server = m_dm->settings().server;
        cfg.W = 800;
        cfg.H = 600;
        cfg.L = 10;
        cfg.ShowPageNum = 2;
        cfg.CallTimes = 2;
    }
    void TearDown() override
    {
        m_dm.reset();
        vmtest::DbTest::TearDown();
    }
    // Subject prefix plus number, for example k2- and 4 give k2-4.
    static QStringList sequences(const FeeTableTick &t)
    {
        QStringList out;
        for (const FeeRow &r : t.page)
            out << r.subject + r.SortSequence;
        return out;
    }
    // Both ends are included.
    static QStringList numbers(int from, int to)
    {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << QString::number(i);
        return out;
    }

    FeeDisplayConfig cfg;
    std::unique_ptr<vm::DbConnection> m_dm;
};

TEST_F(FeeBoardTest, TableListsOpenTicketsInNumberOrderPageByPage)
{
    // Tickets go in highest number first, so the number order must come from the query.
    for (int i = 25; i >= 1; --i)
        addTicket(db(), i, 0, i % 3, i % 3 ? 2 : 0, QStringLiteral("缴费人%1").arg(i), QString::number(i));
    addTicket(db(), 26, 0, 3);   // closed tickets are not listed
    addTicket(db(), 27, 0, 4);
    // A ticket dated yesterday: the pages show only 1 to 25, so it is left out.
    addTicket(db(), 28, 0, 0, 0, QStringLiteral("昨日"), QStringLiteral("1"), QStringLiteral("CURRENT_DATE - INTERVAL 1 DAY"));

    // The data module's port reaches the test server, which is not the
    // site's usual 5104: the board's own connection must follow it.
    ASSERT_NE(m_dm->settings().port, 5104);
    FeeTableFlow flow(cfg, *m_dm);
    FeeTableTick t = flow.TimerPaintTimer();
    EXPECT_EQ(t.draw, FeeTableTick::Draw::Nothing) << "the first tick only asks for a query";
    EXPECT_TRUE(flow.requeryFlag());

    t = flow.TimerPaintTimer();
    EXPECT_EQ(t.interval, 5000);
    // 10 rows times 2 pages gives 20 rows.
    EXPECT_EQ(flow.rowCount(), 20) << "L × ShowPageNum rows are fetched";
    EXPECT_EQ(sequences(t), numbers(1, 10));
    EXPECT_FALSE(t.image.isNull());
    EXPECT_FALSE(flow.requeryFlag());
    t = flow.TimerPaintTimer();
    EXPECT_EQ(sequences(t), numbers(11, 20));
    // The flag goes up on the last page, so the next tick fetches again and starts over at page
    // one.
    EXPECT_TRUE(flow.requeryFlag());
    t = flow.TimerPaintTimer();
    EXPECT_EQ(sequences(t), numbers(1, 10)) << "the last five are never reached";

    // ShowPageNum 0 fetches all 25 tickets. The fourth tick is the third page, 21 to 25.
    cfg.ShowPageNum = 0;
    FeeTableFlow all(cfg, *m_dm);
    all.TimerPaintTimer();
    all.TimerPaintTimer();
    all.TimerPaintTimer();
    EXPECT_EQ(sequences(all.TimerPaintTimer()), numbers(21, 25));
    EXPECT_EQ(all.rowCount(), 25);
}

TEST_F(FeeBoardTest, TicketsOfOneNumberShowTheFurtherOneFirst)
{
    // Two tickets share number 4; the one with the larger second argument comes first.
    addTicket(db(), 4, 1, 0);
    addTicket(db(), 4, 2, 2, 5);
    addTicket(db(), 2, 3, 1, 1);
    FeeTableFlow flow(cfg, *m_dm);
    flow.TimerPaintTimer();
    const FeeTableTick t = flow.TimerPaintTimer();
    EXPECT_EQ(sequences(t), (QStringList{"k3-2", "k2-4", "k1-4"}));
    ASSERT_EQ(t.page.size(), 3);
    EXPECT_EQ(t.page[0].StatusStr, QStringLiteral("待办理"));
    EXPECT_EQ(t.page[1].StatusStr, QStringLiteral("办理中"));
    EXPECT_EQ(t.page[2].StatusStr, QStringLiteral("等候中"));
}

TEST_F(FeeBoardTest, EmptyOrUnreachableTableKeepsAskingAgain)
{
    FeeTableFlow flow(cfg, *m_dm);
    flow.TimerPaintTimer();
    FeeTableTick t = flow.TimerPaintTimer();
    // An empty result still draws an empty table and keeps the query flag up.
    EXPECT_EQ(t.draw, FeeTableTick::Draw::EmptyTable);
    EXPECT_FALSE(t.image.isNull());
    EXPECT_TRUE(flow.requeryFlag());

    addTicket(db(), 1);
    // Port 1 reaches no server, so the fetch fails and nothing is drawn.
    m_dm->settings().port = 1;
    t = flow.TimerPaintTimer();
    EXPECT_EQ(t.draw, FeeTableTick::Draw::Nothing);
    EXPECT_TRUE(t.image.isNull()) << "the last page drawn stays";
    EXPECT_TRUE(flow.requeryFlag());
}

struct CellCase {
    const char *name;
    FeeRow row;
    QStringList cells;
};
void PrintTo(const CellCase &c, std::ostream *os) { *os << c.name; }
class CellTest : public testing::TestWithParam<CellCase> {};

TEST_P(CellTest, RowCells)
{
    // The 3 becomes the first cell. IDs of 11 or more characters keep their first six and last
    // four around ***, while a trimmed 10-character ID shows whole. The name is cut to four
    // characters and the prefixed number to 12. Window 0 gives an empty cell; otherwise the window
    // shows with 号.
    EXPECT_EQ(pageCells(GetParam().row, 3), GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CellTest,
    testing::Values(
        CellCase{"Waiting", {"张三", "110101199001011234", "15", "k2-", 0, "等候中"},
                 {"3", "k2-15", "张三", "110101***1234", "", "等候中"}},
        CellCase{"Called", {"欧阳娜娜娜", " 1234567890 ", "7", "", 12, "待办理"},
                 {"3", "7", "欧阳娜娜", "1234567890", "12号", "待办理"}},
        CellCase{"ElevenCharacters", {"Al", "12345678901", "1234567890123", "k1-", 1, "办理中"},
                 {"3", "k1-123456789", "Al", "123456***8901", "1号", "办理中"}}),
    [](const testing::TestParamInfo<CellCase> &i) { return std::string(i.param.name); });

// The numbers match h = H / rows rounded down: 600 / 13 gives 46 and 300 / 13 gives 23. f is half
// of h unless S is given. The bitmap holds 11 rows of 46 plus one pixel, 507.
TEST(FeeTableGeometryTest, RowsFontAndPlace)
{
    FeeDisplayConfig c;
    c.W = 800;
    c.H = 600;
    c.L = 10;
    TableGeometry g = tableGeometry(c);
    EXPECT_EQ(g.rows, 13);
    EXPECT_EQ(g.h, 46);
    EXPECT_EQ(g.f, 23);
    EXPECT_EQ(g.bitmapHeight, 507);
    EXPECT_EQ(g.drawY, 46);
    EXPECT_EQ(g.labelGoOnTop, 13 * 46 - 34);
    EXPECT_EQ(drawFeeQueueTable(c, {}).size(), QSize(800, 507));
    c.H = 300;
    c.S = 18;
    g = tableGeometry(c);
    EXPECT_EQ(g.h, 23);
    EXPECT_EQ(g.f, 18);
    EXPECT_EQ(g.drawY, 26) << "never under the title panel";
}

TEST_F(FeeBoardTest, BottomLineRunsEveryCallCallTimesPassesThenAsksAgain)
{
    const int first = addTicket(db(), 7, 2, 1, 3, QStringLiteral("张三"));
    addTicket(db(), 3, 0, 1, 1, QStringLiteral("李四"));
    addTicket(db(), 9, 0, 2, 2, QStringLiteral("王五"));
    FeeBottomLine line(cfg, *m_dm);
    // On an 800-pixel board the first tick places the text at 780, and that text joins both called
    // tickets.
    vm::MovingLabel l = line.TimerMoveTimer(0);
    const QString both = QStringLiteral(" 请 k2-7号 张三 到3号窗口办理业务； 请 3号 李四 到1号窗口办理业务；");
    EXPECT_EQ(l.text, both);
    EXPECT_EQ(l.left, 780);
    EXPECT_TRUE(l.visible);
    EXPECT_FALSE(m_dm->isOpen()) << "each fetch closes the data module's connection";

    // Closing the first ticket does not change the text until its passes are done.
    db().exec(QStringLiteral("update fee_stuinfo set Status=2 where id=:i"), {{"i", first}});
    constexpr int kWidth = 100;
    int ticks = 0;
    // The tick bound turns a pass that never ends into a failure instead of a hang. kWidth acts as
    // the label's width.
    while (line.passesDone() == 0 && ticks < 1000) {
        l = line.TimerMoveTimer(kWidth);
        ++ticks;
    }
    EXPECT_EQ(line.passesDone(), 1);
    EXPECT_EQ(l.left, 800) << "the second pass starts at the right edge";
    while (line.passesDone() == 1 && ticks < 2000) {
        l = line.TimerMoveTimer(kWidth);
        ++ticks;
    }
    // The text stays for its two passes (CallTimes). The next tick reads again and drops the
    // closed ticket.
    EXPECT_EQ(l.text, both) << "the text stays for its passes";
    l = line.TimerMoveTimer(kWidth);
    EXPECT_EQ(l.text, QStringLiteral(" 请 3号 李四 到1号窗口办理业务；")) << "then it is read again";

    m_dm->settings().port = 1;
    // A new line on an unreachable server shows the network-error text.
    FeeBottomLine broken(cfg, *m_dm);
    EXPECT_EQ(broken.TimerMoveTimer(0).text, QStringLiteral("网络异常，请检查网络！"));
}

struct SpokenCase {
    const char *name;
    bool isCallSortNo;
    const char *text;
};
void PrintTo(const SpokenCase &c, std::ostream *os) { *os << c.name; }
class SpokenTextTest : public FeeBoardTest, public testing::WithParamInterface<SpokenCase> {};

TEST_P(SpokenTextTest, OneTextPerCalledTicket)
{
    addTicket(db(), 7, 2, 1, 3, QStringLiteral("张三"));
    addTicket(db(), 8, 2, 0, 0, QStringLiteral("李四"));
    addTicket(db(), 9, 2, 2, 1, QStringLiteral("王五"));
    // Of the three tickets only one yields a text. isCallSortNo decides whether the number is
    // spoken.
    EXPECT_EQ(BuildFeeCallTexts(*m_dm, GetParam().isCallSortNo), QStringList{QString::fromUtf8(GetParam().text)});
}

INSTANTIATE_TEST_SUITE_P(Table, SpokenTextTest,
                         testing::Values(SpokenCase{"WithNumber", true, " 寝K2-7号,张三,到 3 浩窗口办理业务"},
                                         SpokenCase{"NameOnly", false, " 寝,张三,到 3 浩窗口办理业务"}),
                         [](const testing::TestParamInfo<SpokenCase> &i) { return std::string(i.param.name); });

class FeeCallThreadTest : public FeeBoardTest {
protected:
    QString logText() const { return m_log.text(); }
    TCallThread::Settings settings() const
    {
        // Built from the data module's connection settings.
        return {boardDbSettings(*m_dm), 2, true, 10};
    }
    vmtest::SpeechLog m_speech;
    vmtest::DebugLogFolder m_log;
};

TEST_F(FeeCallThreadTest, SpeaksEachCalledTicketCallTimesEveryCycle)
{
    addTicket(db(), 7, 2, 1, 3, QStringLiteral("张三"));
    addTicket(db(), 8, 2, 0, 0, QStringLiteral("李四"));
    auto thread = std::make_unique<TCallThread>(settings());
    thread->start();
    // Four identical lines come from the one called ticket, spoken CallTimes times a cycle over
    // two cycles. The uncalled ticket adds none.
    ASSERT_TRUE(waitFor([&] { return m_speech.lines().size() >= 4; }));
    // Destroying the thread stops it before the lines are compared.
    thread.reset();
    const QString line = QStringLiteral("sync\t 寝K2-7号,张三,到 3 浩窗口办理业务");
    EXPECT_EQ(m_speech.lines().mid(0, 4), (QStringList{line, line, line, line}));
}

TEST_F(FeeCallThreadTest, SurvivesADatabaseFaultAndSpeaksTheNextCall)
{
    // Every query fails while the table is renamed.
    db().exec(QStringLiteral("rename table fee_stuinfo to fee_stuinfo_away"));
    auto thread = std::make_unique<TCallThread>(settings());
    thread->start();
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("VMFeeDisplay - TCallThread - 程序异常：")); }));
    EXPECT_TRUE(thread->isRunning());

    db().exec(QStringLiteral("rename table fee_stuinfo_away to fee_stuinfo"));
    // Once the table is back, a new call must be spoken, which shows the loop outlived the fault.
    addTicket(db(), 4, 0, 1, 2, QStringLiteral("李四"));
    ASSERT_TRUE(waitFor([&] { return !m_speech.lines().isEmpty(); }));
    thread.reset();
    EXPECT_EQ(m_speech.lines().first(), QStringLiteral("sync\t 寝4号,李四,到 2 浩窗口办理业务"));
}

// A tick clock the test moves while the thread reads it.
class SharedTickClock final : public vm::TickClock {
public:
    std::uint32_t now() const override { return m_now.load(); }
    void advance(std::uint32_t ms) { m_now += ms; }

private:
    std::atomic<std::uint32_t> m_now{1000};
};

// While the server is down every cycle fails the same way; the log gets the
// outage's start, at most a line a minute with a count, and its end.
TEST_F(FeeCallThreadTest, OutageIsLoggedAtItsStartOnceAMinuteAndAtItsEnd)
{
    const QString failure = QStringLiteral("VMFeeDisplay - TCallThread - 程序异常：");
    const auto failureLines = [&] { return int(logText().count(failure)); };
    SharedTickClock clock;
    TCallThread::Settings s = settings();
    s.clock = &clock;
    db().exec(QStringLiteral("rename table fee_stuinfo to fee_stuinfo_away"));
    auto thread = std::make_unique<TCallThread>(s);
    thread->start();
    ASSERT_TRUE(waitFor([&] { return failureLines() >= 1; }));
    QThread::msleep(200);   // some twenty further cycles, all failing
    EXPECT_EQ(failureLines(), 1) << logText().toStdString();

    // Passing a minute lets the next failure log one line with the count of cycles since the
    // first.
    clock.advance(60000);
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("，仍未恢复）")); }));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("又出现(\\d+)次，仍未恢复")).match(logText());
    ASSERT_TRUE(m.hasMatch());
    EXPECT_GT(m.captured(1).toInt(), 1) << "the line counts the cycles since the first";
    EXPECT_EQ(failureLines(), 2);

    db().exec(QStringLiteral("rename table fee_stuinfo_away to fee_stuinfo"));
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("已恢复）")); }));
    thread.reset();
    // Three lines carry the failure prefix: the outage's start, the minute line and the recovery.
    EXPECT_EQ(failureLines(), 3) << logText().toStdString();
}

} // namespace
