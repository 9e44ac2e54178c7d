/*
 * Drives the status board's flow against the real database: each paint tick counts today's
 * numbered candidates per subject, draws the table and reports the bottom text and site. Geometry
 * from statusGeometry decides how many subject rows a page holds, and paint ticks step through the
 * pages in order. FormShow and unanswered paint ticks read the site name and server clock until
 * they arrive.
 */
#include "StatusFlow.h"

#include "StudentRows.h"
#include "TestDb.h"

using namespace status;

namespace {

class StatusFlowTest : public vmtest::DbTest {
protected:
    void SetUp() override
    {
        vmtest::DbTest::SetUp();
        m_dm = connect(QStringLiteral("dm"));
        cfg.Server = m_dm->settings().server;
        cfg.W = 800;
        // The board size the geometry test shows giving 100-pixel rows.
        cfg.H = 700;
    }
    void TearDown() override
    {
        m_dm.reset();
        vmtest::DbTest::TearDown();
    }
    void addCandidate(int testSub, int sortSequence, int dayOffset = 0)
    {
        // Only subject and queue number are set; dayOffset sets the row's date.
        vmtest::insertStudent(db(), {{QStringLiteral("TestSub"), testSub}, {QStringLiteral("SortSequence"), sortSequence}},
                              dayOffset);
    }
    StatusConfig cfg;
    std::unique_ptr<vm::DbConnection> m_dm;
};

TEST_F(StatusFlowTest, CountsTodaysNumberedCandidatesPerSubject)
{
    addCandidate(1, 1);
    addCandidate(1, 2);
    addCandidate(1, 0);   // registered, not yet numbered
    addCandidate(3, 5);
    addCandidate(2, 1, -1);
    addCandidate(5, 1);   // no such subject on the board
    StatusFlow flow(cfg, *m_dm);
    const StatusFlow::Refresh r = flow.TimerPaintTimer(true);
    ASSERT_TRUE(r.counts.has_value());
    // Subject 1 counts its two numbered rows but not the unnumbered one, subject 2's only row is
    // yesterday's, subject 3 has one, and subject 5 is dropped: {2, 0, 1, 0}.
    EXPECT_EQ(*r.counts, (SubjectCounts{2, 0, 1, 0}));
    EXPECT_FALSE(r.image.isNull());
    EXPECT_TRUE(r.bottom.isEmpty());
    EXPECT_FALSE(r.site.has_value()) << "a running clock is not read again";

    db().exec(QStringLiteral("delete from student_info"));
    // The counts are read again on each tick, so an emptied table gives zeros.
    EXPECT_EQ(*flow.TimerPaintTimer(true).counts, (SubjectCounts{0, 0, 0, 0}));
}

// A board too low for the four subjects shows them a page at a time, each
// subject once a round, in order; one that holds them shows all four each time.
TEST_F(StatusFlowTest, SubjectsAPageAtATimeWhereFourDoNotFit)
{
    for (const int H : {120, 700}) {
        cfg.W = 160;
        cfg.H = H;
        const int pageRows = statusGeometry(cfg).pageRows;
        ASSERT_GE(pageRows, 1);
        // Height 120 holds fewer than four subject rows, so it pages; 700 holds all four.
        EXPECT_EQ(pageRows < 4, H == 120) << H;
        StatusFlow flow(cfg, *m_dm);
        for (int round = 0; round < 2; ++round) {
            int next = 0;
            while (next < 4) {
                const StatusFlow::Refresh r = flow.TimerPaintTimer(true);
                // Each page starts where the last one ended, and the second round starts at 0
                // again.
                ASSERT_EQ(r.firstSubject, next) << H;
                ASSERT_GE(r.subjects, 1);
                ASSERT_LE(r.subjects, pageRows);
                next += r.subjects;
            }
            EXPECT_EQ(next, 4);
        }
    }
}

TEST_F(StatusFlowTest, SiteNameAndClockAreReadUntilTheyArrive)
{
    db().exec(QStringLiteral("update ground_info set GroundName='东城考场'"));
    // Port 1 makes every read fail.
    m_dm->settings().port = 1;
    StatusFlow flow(cfg, *m_dm);
    StatusFlow::Start start = flow.FormShow();
    EXPECT_FALSE(start.site.has_value());
    EXPECT_EQ(start.bottom, QStringLiteral("网络故障"));
    StatusFlow::Refresh r = flow.TimerPaintTimer(false);
    EXPECT_EQ(r.bottom, QStringLiteral("网络故障"));
    // A failed read gives no counts and no image.
    EXPECT_FALSE(r.counts.has_value()) << "the table keeps what it shows";
    EXPECT_TRUE(r.image.isNull());

    m_dm->settings().port = vmtest::testDbPort();
    r = flow.TimerPaintTimer(false);
    ASSERT_TRUE(r.site.has_value());
    // The ground name with the suffix appended.
    EXPECT_EQ(r.site->groundLabel, QStringLiteral("东城考场排号情况"));
    EXPECT_TRUE(r.site->serverTime.isValid());
    EXPECT_TRUE(r.bottom.isEmpty());

    db().exec(QStringLiteral("delete from ground_info"));
    start = flow.FormShow();
    ASSERT_TRUE(start.site.has_value());
    // With no ground_info row the label is the suffix alone.
    EXPECT_EQ(start.site->groundLabel, QStringLiteral("排号情况"));
}

TEST(StatusGeometryTest, RowsFontAndPlace)
{
    StatusConfig c;
    c.W = 800;
    c.H = 700;
    StatusGeometry g = statusGeometry(c);
    // Here h is 700 / 7 = 100 and f is half of it; at H 210 below, h is 30.
    EXPECT_EQ(g.h, 100);
    EXPECT_EQ(g.f, 50);
    EXPECT_EQ(g.bitmapHeight, 501);
    EXPECT_EQ(g.drawY, 100);
    EXPECT_EQ(g.labelBottomTop, 625);
    EXPECT_EQ(drawStatusTable(c, {1, 2, 3, 4}).size(), QSize(800, 501));
    c.H = 210;
    c.S = 12;
    g = statusGeometry(c);
    EXPECT_EQ(g.h, 30);
    // With S set to 12, f is 12.
    EXPECT_EQ(g.f, 12);
    EXPECT_EQ(g.drawY, 32) << "never under the title panel";
}

} // namespace
