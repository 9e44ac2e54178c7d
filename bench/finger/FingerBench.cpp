// Prints the time per identification against a cache of 2,000 templates for the
// simulator and for the libfprint backend (on libfprint's virtual sensor), and the
// time of one template-cache poll that loads 2,000 new rows (goal: under 1 s).
// The poll needs the private test server (VMQ_TEST_DB_PORT or the port file of
// scripts/test.sh); it is skipped without one.
#include "DbConnection.h"
#include "FingerCache.h"
#include "FingerFprint.h"
#include "FingerSim.h"
#include "MonthlyTables.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

using namespace vm;

namespace {
// Cache size shared by the simulator, the sensor and the poll.
constexpr int kTemplates = 2000;
constexpr int kIdentifications = 200;
// Fewer than the simulator's count, since each sensor identification waits for a scan over the
// socket.
constexpr int kSensorIdentifications = 50;

// The numeric prefix makes each text distinct even where the letter repeats, e.g. i = 27 gives
// "27:" and 600 'B's, as does i = 1 with its own prefix.
QString fakeTemplate(int i)
{
    // About the size of a real template text.
    return QStringLiteral("%1:").arg(i) + QString(600, QLatin1Char('A' + i % 26));
}

void benchSim()
{
    QTemporaryDir dir;
    FingerSim engine(dir.path());
    engine.EngineStart();
    // Templates are added with ids 1 to kTemplates under this handle.
    const int h = engine.CacheCreate();
    for (int i = 1; i <= kTemplates; ++i)
        engine.CacheAddTemplate(h, i, fakeTemplate(i));
    QElapsedTimer t;
    t.start();
    int found = 0;
    for (int n = 0; n < kIdentifications; ++n) {
        int score = 8, processed = 0;
        // bounded gives 0 to 1,999, so the +1 picks one of the ids added; a result above 0 counts
        // as a match.
        found += engine.CacheIdentify(h, fakeTemplate(1 + QRandomGenerator::global()->bounded(kTemplates)), score, processed) > 0;
    }
    std::printf("simulator: %.3f ms per identification against %d templates (%d/%d matched)\n",
                double(t.nsecsElapsed()) / 1e6 / kIdentifications, kTemplates, found, kIdentifications);
}

// True only when the connect succeeds, the whole command is written and the peer then closes its
// end within 20 s; a byte read back instead of end of stream counts as failure.
bool sendCommand(const QByteArray &path, const QByteArray &command)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zeroed and at most sun_path − 1 bytes are copied, so the path stays terminated.
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
              && ::write(fd, command.constData(), size_t(command.size())) == command.size();
    if (ok) {
        // Closing the write side marks the end of the command; the peer's close is then awaited as
        // the reply.
        shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        char c;
        ok = poll(&p, 1, 20000) == 1 && ::read(fd, &c, 1) == 0;
    }
    close(fd);
    return ok;
}

void benchFprint()
{
    QTemporaryDir dir;
    const QByteArray socketPath = dir.filePath(QStringLiteral("sensor")).toLocal8Bit();
    // Set before the engine starts, so the virtual sensor listens at this path inside the
    // temporary directory.
    qputenv("FP_VIRTUAL_DEVICE_STORAGE", socketPath);
    FingerFprint engine;
    if (engine.EngineStart() != 0) {
        std::printf("libfprint: no virtual sensor, skipped\n");
        return;
    }
    // With one enrolment stage, a single SCAN completes each enrolment.
    sendCommand(socketPath, "SET_ENROLL_STAGES 1");
    QStringList templates;
    QString enrolled;
    bool done = false;
    engine.OnEnroll = [&](bool ok, const QString &text) {
        enrolled = ok ? text : QString();
        done = true;
    };
    QElapsedTimer t;
    t.start();
    // qWaitFor processes events while it waits, which lets OnEnroll run; one failed or timed-out
    // enrolment ends the whole libfprint benchmark.
    for (int i = 0; i < kTemplates; ++i) {
        done = false;
        engine.EnrolStart();
        sendCommand(socketPath, QByteArray("SCAN finger-") + QByteArray::number(i));
        if (!QTest::qWaitFor([&] { return done; }, 20000) || enrolled.isEmpty()) {
            std::printf("libfprint: enrolment %d failed, skipped\n", i);
            return;
        }
        templates << enrolled;
    }
    std::printf("libfprint: enrolled %d prints on the virtual sensor in %.1f s\n", kTemplates, t.elapsed() / 1000.0);

    // Template i is stored under id i + 1, which the check on the identified id below relies on.
    const int h = engine.CacheCreate();
    for (int i = 0; i < kTemplates; ++i)
        engine.CacheAddTemplate(h, i + 1, templates.at(i));
    QString captured;
    int captures = 0;
    // captures counts every capture, so a new scan shows up as captures rising above the count
    // taken before it.
    engine.OnCapture = [&](bool, const QString &text) {
        captured = text;
        ++captures;
    };
    engine.CaptureSetup();
    engine.CaptureStart();
    int found = 0;
    t.restart();
    for (int n = 0; n < kSensorIdentifications; ++n) {
        const int want = QRandomGenerator::global()->bounded(kTemplates);
        const int before = captures;
        sendCommand(socketPath, QByteArray("SCAN finger-") + QByteArray::number(want));
        // A scan that times out is skipped, yet its wait stays in the elapsed time divided by
        // kSensorIdentifications.
        if (!QTest::qWaitFor([&] { return captures > before; }, 20000))
            continue;
        int score = 8, processed = 0;
        // Right only when the identified id is want + 1, the id its template was stored under.
        found += engine.CacheIdentify(h, captured, score, processed) == want + 1;
    }
    std::printf("libfprint: %.2f ms per identification against %d templates, finger to index (%d/%d right)\n",
                double(t.elapsed()) / kSensorIdentifications, kTemplates, found, kSensorIdentifications);
}

void benchPoll()
{
    // A port of 0 means no test server was found.
    if (vmtest::testDbPort() == 0) {
        std::printf("poll: no test server, skipped\n");
        return;
    }
    // The process id keeps the database name of concurrent runs apart.
    const QString name = QStringLiteral("vmq_bench_finger_%1").arg(getpid());
    qputenv("VMQ_DATABASE", name.toUtf8());
    DbSettings admin = vmtest::testDbSettings();
    // Without a database name, the admin connection can open while the database does not exist
    // yet.
    admin.database.clear();
    {
        DbConnection conn(QStringLiteral("bench_admin"), admin);
        conn.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1` DEFAULT CHARACTER SET gbk").arg(name));
    }
    {
        DbConnection db(QStringLiteral("bench_db"), vmtest::testDbSettings());
        vmtest::loadSqlFile(db, QStringLiteral(VMQ_SCHEMA_FILE));
        // Returns the name of the monthly finger table, used for the inserts below.
        const QString table = ensureMonthlyTable(db, MonthlyKind::Finger);
        {
            Transaction tx(db);
            const QString insert = QStringLiteral("insert into %1 set `StuInfoID`=:aID, `Finger`=:aFinger, TestDate=CURRENT_DATE").arg(table);
            for (int i = 1; i <= kTemplates; ++i)
                db.exec(insert, {{QStringLiteral("aID"), i}, {QStringLiteral("aFinger"), fakeTemplate(i)}});
            tx.commit();
        }

        QTemporaryDir dir;
        FingerSim engine(dir.path());
        FingerCache cache(engine, db);
        cache.InitFingerprint([](bool, const QString &) {});
        // The server's own current time is read and handed to the cache before any poll.
        cache.InitFingerTable(db, db.scalar(QStringLiteral("select CURRENT_TIMESTAMP")).toDateTime());
        QElapsedTimer t;
        t.start();
        // Only this single poll is timed; FingerCount is read afterwards for the report.
        cache.TimerFingerTimer();
        std::printf("poll: %d new rows loaded in %lld ms (goal: under 1000 ms)\n", cache.FingerCount(), t.elapsed());
    }
    // Runs after the inner block has closed its connection and cache.
    DbConnection conn(QStringLiteral("bench_admin"), admin);
    conn.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The simulator step needs neither the sensor nor the server; the other two print a line and
    // return when theirs is missing.
    benchSim();
    benchFprint();
    benchPoll();
    return 0;
}
