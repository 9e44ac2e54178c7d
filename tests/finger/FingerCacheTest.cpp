/*
 * Tests FingerCache's polling of the monthly finger table against a real test database, using a
 * FaultyEngine that wraps the folder simulator. Each test calls InitFingerprint or InitFingerTable
 * and then drives TimerFingerTimer by hand, so rows added before a call are the only ones that
 * poll can see. The hooks given in SetUp count connections, keep the site label and collect
 * errors. Assertions read those together with FingerIDList, LastFingerID and identify. The
 * database, the temporary folder the simulator watches and the cache built in SetUp are the state
 * each test shares.
 */
#include "FingerCache.h"
#include "FingerDrop.h"
#include "FingerSim.h"
#include "FingerTestSupport.h"
#include "MonthlyTables.h"
#include "TestDb.h"

#include <QFile>
#include <QTemporaryDir>

using namespace vm;

namespace {

// The simulator, with a template text that makes CacheAddTemplate throw while
// `failOn` is set: a fault inside one row of a poll.
class FaultyEngine final : public FingerEngine {
public:
    // Each capture the simulator raises is passed on through fireCapture, so a handler installed
    // on this wrapper hears fingers dropped into the folder.
    explicit FaultyEngine(const QString &folder) : sim(folder)
    {
        sim.OnCapture = [this](bool ok, const QString &text) { fireCapture(ok, text); };
    }
    bool Active() const override { return sim.Active(); }
    bool IsRegister() const override { return sim.IsRegister(); }
    int EnrollIndex() const override { return sim.EnrollIndex(); }
    int EngineStart() override { return sim.EngineStart(); }
    void EngineStop() override { sim.EngineStop(); }
    int CacheCreate() override { return sim.CacheCreate(); }
    void CacheFree(int h) override { sim.CacheFree(h); }
    // Throws only while failOn is non-empty and equals the text, so clearing failOn restores plain
    // forwarding; with failOn "bad", the third of four rows throws mid-poll.
    int CacheAddTemplate(int h, int index, const QString &text) override
    {
        if (!failOn.isEmpty() && text == failOn)
            throw std::runtime_error("template rejected");
        return sim.CacheAddTemplate(h, index, text);
    }
    int CacheIdentify(int h, const QString &text, int &score, int &processed) override
    {
        return sim.CacheIdentify(h, text, score, processed);
    }
    void EnrolStart() override { sim.EnrolStart(); }
    void EnrolAbort() override { sim.EnrolAbort(); }
    QString EnrolResultText(const QString &v) const override { return sim.EnrolResultText(v); }
    void CaptureSetup() override { sim.CaptureSetup(); }
    void CaptureStart() override { sim.CaptureStart(); }
    void CaptureCancel() override { sim.CaptureCancel(); }

    FingerSim sim;
    // Empty means no template is rejected.
    QString failOn;
};

class FingerCacheTest : public vmtest::DbTest {
protected:
    // The connection is opened before the cache because the cache is given *source; the hooks
    // count connects, store the site label and append each error.
    void SetUp() override
    {
        DbTest::SetUp();
        source = connect();
        cache = std::make_unique<FingerCache>(engine, *source,
                                              FingerCacheHooks{[this] { ++connects; },
                                                               [this](const QString &t) { siteLabel = t; },
                                                               [this](const QString &e) { errors << e; }});
    }
    void TearDown() override
    {
        // The cache goes first so it never outlives the connection it was given.
        cache.reset();
        source.reset();
        DbTest::TearDown();
    }

    // The name the monthly-table helper gives this month's finger table; tests compare the cache's
    // chosen table with it.
    QString currentTable() { return monthlyTableName(db(), MonthlyKind::Finger); }
    bool tableExists(const QString &name)
    {
        // True when the query returns any row, that is, when a table of that name exists.
        return db().exec(QStringLiteral("show tables like '%1'").arg(name)).next();
    }
    // A template row as the kiosk writes it; `daysAgo` moves its TestDate back.
    int addRow(const QString &table, int stuInfoId, const QString &finger, int daysAgo = 0)
    {
        // The table statement runs before each insert, so rows can go into a table the cache has
        // not yet created.
        db().exec(monthlyTableStatement(table, MonthlyKind::Finger));
        db().exec(QStringLiteral("insert into %1 set `StuInfoID`=:aID, `Finger`=:aFinger, "
                                 "TestDate=CURRENT_DATE - INTERVAL :aDays DAY").arg(table),
                  {{"aID", stuInfoId}, {"aFinger", finger}, {"aDays", daysAgo}});
        // The row's auto-increment id; tests expect LastFingerID to equal the id of the newest row
        // loaded.
        return db().scalar(QStringLiteral("select LAST_INSERT_ID()")).toInt();
    }
    // nullopt means the template matched no candidate.
    std::optional<QString> who(const QString &finger) { return cache->identify(finger); }

    // Declared before engine, so the folder exists when the simulator is built with its path.
    QTemporaryDir dir;
    FaultyEngine engine{dir.path()};
    std::unique_ptr<DbConnection> source;
    std::unique_ptr<FingerCache> cache;
    int connects = 0;
    // A value no hook writes, so a test can tell whether the site query ran.
    QString siteLabel = QStringLiteral("untouched");
    QStringList errors;
};
} // namespace

// The table is absent until the first poll, which connects once, creates it, fetches the site
// label and leaves the timer running.
TEST_F(FingerCacheTest, FirstPollNamesAndCreatesTheTableWhenShowCouldNot)
{
    ASSERT_TRUE(cache->InitFingerprint([](bool, const QString &) {}));
    const QString table = currentTable();
    ASSERT_FALSE(tableExists(table));
    cache->TimerFingerTimer();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(cache->FingerTable(), table);
    EXPECT_TRUE(tableExists(table));
    EXPECT_EQ(siteLabel, QStringLiteral("驾驶人考试中心欢迎您！"));
    EXPECT_EQ(cache->FingerCount(), 0);
    EXPECT_TRUE(cache->TimerFinger().isActive());
}

// A table already named from the server time lets the poll go straight to rows; the label keeps
// its initial value.
TEST_F(FingerCacheTest, ShowNamesTheTableFromTheServerTime)
{
    const QDateTime svrTime = db().scalar(QStringLiteral("select CURRENT_TIMESTAMP")).toDateTime();
    cache->InitFingerTable(db(), svrTime);
    EXPECT_EQ(cache->FingerTable(), currentTable());
    EXPECT_TRUE(tableExists(currentTable()));
    cache->TimerFingerTimer();
    EXPECT_EQ(siteLabel, QStringLiteral("untouched")) << "a named table skips the site query";
}

// Trace: rows 11, 99 (dated yesterday), 12, 16 (no Finger) and 13 give the list 11, 12, 16, 13 and
// a watermark of row 13's id; 16 still takes the third place.
TEST_F(FingerCacheTest, PollsLoadTodaysNewRowsInOrderAndMapIndexesToCandidates)
{
    ASSERT_TRUE(cache->InitFingerprint([](bool, const QString &) {}));
    const QString t = currentTable();
    addRow(t, 11, QStringLiteral("f11"));
    addRow(t, 99, QStringLiteral("f99"), 1);   // yesterday's: never loaded
    addRow(t, 12, QStringLiteral("f12"));
    db().exec(QStringLiteral("insert into %1 set `StuInfoID`=16, TestDate=CURRENT_DATE").arg(t));   // no template
    const int last = addRow(t, 13, QStringLiteral("f13"));
    cache->TimerFingerTimer();
    EXPECT_EQ(cache->FingerIDList(), QStringList({"11", "12", "16", "13"}));
    EXPECT_EQ(cache->LastFingerID(), last);

    // Rows at or below the watermark are not added again.
    cache->TimerFingerTimer();
    EXPECT_EQ(cache->FingerCount(), 4) << "a poll without new rows changes nothing";
    EXPECT_EQ(cache->LastFingerID(), last);

    // Only the row above the watermark is appended, as the fifth entry.
    const int newest = addRow(t, 14, QStringLiteral("f14"));
    cache->TimerFingerTimer();
    EXPECT_EQ(cache->FingerIDList(), QStringList({"11", "12", "16", "13", "14"}));
    EXPECT_EQ(cache->LastFingerID(), newest);

    EXPECT_EQ(who(QStringLiteral("f12")), QStringLiteral("12"));
    // f13 is the fourth entry even though the third had no template, so its match still maps to
    // 13.
    EXPECT_EQ(who(QStringLiteral("f13")), QStringLiteral("13")) << "a row without template keeps its index";
    EXPECT_EQ(who(QStringLiteral("f14")), QStringLiteral("14"));
    EXPECT_EQ(who(QStringLiteral("f99")), std::nullopt);
    EXPECT_EQ(who(QString()), std::nullopt);
    EXPECT_TRUE(errors.isEmpty());
}

// A row that fails part-way: what was added stays, mapped right; the watermark
// stays; the next poll adds the rows again under new indexes.
TEST_F(FingerCacheTest, FailurePartWayKeepsTheMappingAndTheWatermark)
{
    ASSERT_TRUE(cache->InitFingerprint([](bool, const QString &) {}));
    const QString t = currentTable();
    addRow(t, 21, QStringLiteral("f21"));
    addRow(t, 22, QStringLiteral("f22"));
    addRow(t, 23, QStringLiteral("bad"));
    const int last = addRow(t, 24, QStringLiteral("f24"));
    engine.failOn = QStringLiteral("bad");
    cache->TimerFingerTimer();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(cache->FingerIDList(), QStringList({"21", "22"}));
    EXPECT_EQ(cache->LastFingerID(), 0);
    EXPECT_TRUE(cache->TimerFinger().isActive());

    engine.failOn.clear();
    // The retry starts from watermark 0, so 21 and 22 come again as entries three and four; both
    // pairs map to the same ids.
    cache->TimerFingerTimer();
    EXPECT_EQ(cache->FingerIDList(), QStringList({"21", "22", "21", "22", "23", "24"}));
    EXPECT_EQ(cache->LastFingerID(), last);
    EXPECT_EQ(who(QStringLiteral("bad")), QStringLiteral("23"));
    EXPECT_EQ(who(QStringLiteral("f24")), QStringLiteral("24"));
    EXPECT_EQ(who(QStringLiteral("f22")), QStringLiteral("22"));

    // An index the engine knows but the list does not is no match.
    engine.CacheAddTemplate(cache->cacheHandle(), cache->FingerCount() + 1, QStringLiteral("stray"));
    EXPECT_EQ(who(QStringLiteral("stray")), std::nullopt);
}

// The poll takes server and port from the station's settings afresh each time.
TEST_F(FingerCacheTest, UnreachableServerFailsThePollUntilItComesBack)
{
    ASSERT_TRUE(cache->InitFingerprint([](bool, const QString &) {}));
    addRow(currentTable(), 31, QStringLiteral("f31"));
    const int port = source->settings().port;
    source->settings().port = 1;
    source->settings().connectTimeoutSec = 2;
    cache->TimerFingerTimer();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(cache->FingerCount(), 0);
    EXPECT_TRUE(cache->TimerFinger().isActive());

    // With the port restored, the next poll connects without a new error and loads row 31.
    source->settings().port = port;
    cache->TimerFingerTimer();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(cache->FingerIDList(), QStringList({"31"}));
}

// Across a month end the server's month names another table, whose ids start
// again: the poll moves to it with a watermark of its own. Here the station was
// shown "last month" after it had loaded this month's rows.
TEST_F(FingerCacheTest, AMonthEndMovesThePollToTheNewTable)
{
    ASSERT_TRUE(cache->InitFingerprint([](bool, const QString &) {}));
    const QString now = currentTable();
    addRow(now, 41, QStringLiteral("f41"));
    addRow(now, 42, QStringLiteral("f42"));
    cache->TimerFingerTimer();
    ASSERT_EQ(cache->LastFingerID(), 2);

    const QDateTime lastMonth = db().scalar(QStringLiteral("select CURRENT_TIMESTAMP - INTERVAL 1 MONTH")).toDateTime();
    cache->InitFingerTable(db(), lastMonth);
    const QString old = cache->FingerTable();
    EXPECT_NE(old, now);
    EXPECT_TRUE(tableExists(old));
    const int last = addRow(now, 43, QStringLiteral("f43"));
    cache->TimerFingerTimer();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(cache->FingerTable(), now);
    EXPECT_EQ(cache->LastFingerID(), last);
    EXPECT_EQ(cache->FingerIDList(), QStringList({"41", "42", "41", "42", "43"}));
    EXPECT_EQ(who(QStringLiteral("f43")), QStringLiteral("43"));
}

// A second start-up makes a new cache: the mapping and the watermark start over
// with it, so the templates loaded before come into the new cache.
TEST_F(FingerCacheTest, SecondStartUpReloadsIntoTheNewCache)
{
    ASSERT_TRUE(cache->InitFingerprint([](bool, const QString &) {}));
    addRow(currentTable(), 51, QStringLiteral("f51"));
    cache->TimerFingerTimer();
    const int first = cache->cacheHandle();
    ASSERT_TRUE(cache->InitFingerprint([](bool, const QString &) {}));
    EXPECT_NE(cache->cacheHandle(), first);
    EXPECT_EQ(cache->FingerCount(), 0);
    cache->TimerFingerTimer();
    EXPECT_EQ(cache->FingerIDList(), QStringList({"51"}));
    EXPECT_EQ(who(QStringLiteral("f51")), QStringLiteral("51"));
}

// With the no-sensor marker, start-up fails and the timer is not started, yet a manual poll still
// loads the row; identify finds nothing because the engine is not active.
TEST_F(FingerCacheTest, WithoutASensorThePollStillRunsAndNothingMatches)
{
    QFile marker(dir.filePath(QString::fromLatin1(FingerSim::kNoSensorMarker)));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    EXPECT_FALSE(cache->InitFingerprint([](bool, const QString &) {}));
    EXPECT_FALSE(cache->TimerFinger().isActive());
    addRow(currentTable(), 61, QStringLiteral("f61"));
    cache->TimerFingerTimer();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(cache->FingerCount(), 1);
    EXPECT_EQ(who(QStringLiteral("f61")), std::nullopt);
}

// The station's capture handler receives the captured template and identifies it.
TEST_F(FingerCacheTest, APlacedFingerReachesTheStationAsItsCandidate)
{
    std::optional<QString> seen;
    bool called = false;
    ASSERT_TRUE(cache->InitFingerprint([&](bool, const QString &tpl) {
        called = true;
        seen = cache->identify(tpl);
    }));
    addRow(currentTable(), 71, QStringLiteral("f71"));
    cache->TimerFingerTimer();
    vmtest::dropFinger(dir.path(), QStringLiteral("finger"), QStringLiteral("f71"));
    ASSERT_TRUE(fingertest::waitFor([&] { return called; }));
    EXPECT_EQ(seen, QStringLiteral("71"));
}
