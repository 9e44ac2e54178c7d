/*
 * Tests FingerSim, the folder-driven fingerprint simulator. A finger is a file dropped into the
 * watched folder, and the file's text is the template. Marker files named by kNoSensorMarker and
 * kEnrolFailMarker switch on failures. EventLog records the engine's callbacks, and waitFor waits
 * until a condition on them holds while the engine works. The fixture starts the engine in SetUp,
 * so each test begins with an active sensor over an empty temporary folder.
 */
#include "FingerDrop.h"
#include "FingerSim.h"
#include "FingerTestSupport.h"
#include "SpecialEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;
using vmtest::dropFinger;
using fingertest::EventLog;
using fingertest::waitFor;

namespace {
class FingerSimTest : public testing::Test {
protected:
    // An ASSERT here ends the test before the body if the sensor cannot start.
    void SetUp() override { ASSERT_EQ(engine.EngineStart(), 0); }
    // Creates an empty file; only its name matters to the simulator.
    void touch(const char *name)
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dir;
    FingerSim engine{dir.path()};
};
} // namespace

// EnrollIndex counts the samples still wanted: 3 before any finger, 2 after the first. The second
// sample's trailing newline still counts as the same finger, and the template is given without it.
TEST_F(FingerSimTest, EnrolmentTakesEnrollCountSamplesAndGivesTheTemplate)
{
    EventLog log(engine);
    engine.setEnrollCount(3);
    engine.EnrolStart();
    EXPECT_TRUE(engine.IsRegister());
    EXPECT_EQ(engine.EnrollIndex(), 3);
    dropFinger(dir.path(), QStringLiteral("a1"), QStringLiteral("finger-zhang"));
    ASSERT_TRUE(waitFor([&] { return engine.EnrollIndex() == 2; }));
    EXPECT_GE(log.images, 1);
    EXPECT_FALSE(engine.currentImage().isNull());
    dropFinger(dir.path(), QStringLiteral("a2"), QStringLiteral("finger-zhang\n"));
    dropFinger(dir.path(), QStringLiteral("a3"), QStringLiteral("finger-zhang"));
    ASSERT_TRUE(waitFor([&] { return log.enrolls == 1; }));
    EXPECT_TRUE(log.enrollResult);
    EXPECT_EQ(log.enrollTemplate, QStringLiteral("finger-zhang"));
    EXPECT_EQ(engine.EnrolResultText(kFingerEngineVersion), QStringLiteral("finger-zhang"));
    EXPECT_FALSE(engine.IsRegister());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "fingers are lifted once taken";
}

// The samples are dropped in order as separate files; marker creates the enrol-fail file before
// enrolment starts.
struct FailCase {
    const char *name;
    QStringList samples;
    bool marker;
    friend void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }
};

class FingerSimEnrolFailTest : public FingerSimTest, public testing::WithParamInterface<FailCase> {};

// Three ways to fail: two different samples, one empty sample, and three equal samples spoiled by
// the marker.
INSTANTIATE_TEST_SUITE_P(Ways, FingerSimEnrolFailTest,
                         testing::Values(FailCase{"SampleDiffers", {"left", "right"}, false},
                                         FailCase{"EmptySample", {""}, false},
                                         FailCase{"MarkerFile", {"same", "same", "same"}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A failed enrolment ends it with OnEnroll false; the kiosk then aborts and starts
// again, and the next enrolment succeeds.
TEST_P(FingerSimEnrolFailTest, FailureEndsTheEnrolmentAndARestartWorks)
{
    EventLog log(engine);
    if (GetParam().marker)
        touch(FingerSim::kEnrolFailMarker);
    engine.EnrolStart();
    int n = 0;
    for (const QString &s : GetParam().samples)
        dropFinger(dir.path(), QStringLiteral("s%1").arg(n++), s);
    ASSERT_TRUE(waitFor([&] { return log.enrolls == 1; }));
    EXPECT_FALSE(log.enrollResult);
    EXPECT_TRUE(log.enrollTemplate.isEmpty());
    EXPECT_FALSE(engine.IsRegister());
    EXPECT_TRUE(engine.EnrolResultText(kFingerEngineVersion).isEmpty());

    QFile::remove(dir.filePath(QString::fromLatin1(FingerSim::kEnrolFailMarker)));
    engine.EnrolAbort();
    engine.setEnrollCount(1);
    engine.EnrolStart();
    dropFinger(dir.path(), QStringLiteral("t"), QStringLiteral("again"));
    ASSERT_TRUE(waitFor([&] { return log.enrolls == 2; }));
    EXPECT_TRUE(log.enrollResult);
}

// A marker added after start-up makes the fixture's running engine inactive too; a folder that
// does not exist also fails EngineStart.
TEST_F(FingerSimTest, NoSensorMakesEngineStartFail)
{
    touch(FingerSim::kNoSensorMarker);
    FingerSim other(dir.path());
    EXPECT_NE(other.EngineStart(), 0);
    EXPECT_FALSE(other.Active());
    EXPECT_FALSE(engine.Active()) << "a sensor that goes away is no longer active";
    FingerSim missing(dir.filePath(QStringLiteral("no-such-folder")));
    EXPECT_NE(missing.EngineStart(), 0);
}

// Trace: indexes 1 "a", 2 empty (returns 0), 3 "b", 4 "a", and an unknown handle returns 0. "b"
// gives 3, "a" gives the first index 1, and "c" gives -1 with all 4 indexes processed.
TEST_F(FingerSimTest, CacheMatchesIdenticalTemplatesUnderTheirOwnIndex)
{
    const int h = engine.CacheCreate();
    ASSERT_GT(h, 0);
    EXPECT_EQ(engine.CacheAddTemplate(h, 1, QStringLiteral("a")), 1);
    EXPECT_EQ(engine.CacheAddTemplate(h, 2, QString()), 0) << "an empty template keeps its index but is no template";
    EXPECT_EQ(engine.CacheAddTemplate(h, 3, QStringLiteral("b")), 1);
    EXPECT_EQ(engine.CacheAddTemplate(h, 4, QStringLiteral("a")), 1);
    EXPECT_EQ(engine.CacheAddTemplate(h + 100, 1, QStringLiteral("a")), 0);

    int score = 8, processed = 0;
    EXPECT_EQ(engine.CacheIdentify(h, QStringLiteral("b"), score, processed), 3);
    score = 8;
    EXPECT_EQ(engine.CacheIdentify(h, QStringLiteral("a"), score, processed), 1) << "a template added twice: the first";
    score = 8;
    EXPECT_EQ(engine.CacheIdentify(h, QStringLiteral("c"), score, processed), -1);
    EXPECT_EQ(processed, 4);
    score = 8;
    EXPECT_EQ(engine.CacheIdentify(h, QString(), score, processed), -1);
    EXPECT_EQ(engine.CacheIdentify(h + 100, QStringLiteral("a"), score, processed), -1);
    engine.CacheFree(h);
    EXPECT_EQ(engine.CacheIdentify(h, QStringLiteral("a"), score, processed), -1);
}

// A finger dropped before capture starts waits and is taken once capture begins. Cancel does not
// stop capturing, but EngineStop does, and later files stay in the folder.
TEST_F(FingerSimTest, CaptureRaisesOnCaptureForEachFingerUntilStopped)
{
    EventLog log(engine);
    dropFinger(dir.path(), QStringLiteral("early"), QStringLiteral("waits"));
    engine.CaptureSetup();
    engine.CaptureStart();
    ASSERT_TRUE(waitFor([&] { return log.captures == 1; }));
    EXPECT_EQ(log.captureTemplate, QStringLiteral("waits")) << "a finger placed before the capture is taken then";
    engine.CaptureCancel();
    dropFinger(dir.path(), QStringLiteral("next"), QStringLiteral("second"));
    ASSERT_TRUE(waitFor([&] { return log.captures == 2; })) << "a cancelled capture keeps capturing";
    EXPECT_EQ(log.captureTemplate, QStringLiteral("second"));

    engine.EngineStop();
    EXPECT_FALSE(engine.Active());
    dropFinger(dir.path(), QStringLiteral("late"), QStringLiteral("third"));
    QTest::qWait(300);   // a few ticks: a stopped engine leaves the finger where it is
    EXPECT_EQ(log.captures, 2);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("late"))));
}

// Whatever else the folder holds is no finger: it is neither waited on, nor
// read without end, nor deleted, and the finger behind it is taken.
class FingerSimEntryTest : public FingerSimTest, public testing::WithParamInterface<vmtest::SpecialEntry> {};

// Named "a" so it comes before the finger "b" in name order; the watchdog's late() marks an engine
// that blocked on the entry.
TEST_P(FingerSimEntryTest, PassedOverAndLeftWhereItIs)
{
    const QString path = dir.filePath(QStringLiteral("a"));
    const QString made = vmtest::makeSpecialEntry(GetParam(), path);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    EventLog log(engine);
    dropFinger(dir.path(), QStringLiteral("b"), QStringLiteral("finger"));
    vmtest::PipeWatchdog watchdog({path}, 2000, 30000);
    engine.CaptureSetup();
    engine.CaptureStart();
    ASSERT_TRUE(waitFor([&] { return log.captures == 1; }));
    watchdog.stop();
    EXPECT_FALSE(watchdog.late()) << "the engine waited on the entry";
    EXPECT_EQ(log.captureTemplate, QStringLiteral("finger"));
    // isSymLink is checked as well because exists follows a link and is false for a dangling one.
    EXPECT_TRUE(QFileInfo(path).isSymLink() || QFileInfo::exists(path));
}

// One run for each entry kind in kSpecialEntries, named after it.
INSTANTIATE_TEST_SUITE_P(Table, FingerSimEntryTest, testing::ValuesIn(vmtest::kSpecialEntries),
                         testing::PrintToStringParamName());
