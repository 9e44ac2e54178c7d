// The call board's two polls on a busy day, on the private test server: one
// claim cycle of the calling thread and one table requery of the board, with
// 5,000 candidate rows of the day and 200 call rows. Goal: each under 20 ms.
#include "BoardTable.h"
#include "CallPoller.h"
#include "DisplayConfig.h"

#include "TestDb.h"
#include "UnitDebugLog.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace display;

namespace {
constexpr int kCandidates = 5000;
constexpr int kCallRows = 200;
constexpr int kRounds = 50;

void fill(vm::DbConnection &c)
{
    for (int start = 0; start < kCandidates; start += 500) {
        QStringList rows;
        for (int i = start; i < start + 500; ++i) {
            const int sub = 1 + i % 4;
            const QString car = (sub == 2 || sub == 3) ? QStringLiteral("C%1").arg(1 + i % 3) : QString();
            rows << QStringLiteral("(CURRENT_DATE, %1, '%2', %3, %4, %5, %6, %7, '考生%8', '11010119900101%9')")
                        .arg(sub).arg(car).arg(i % 2).arg(i % 3).arg(1 + i / 4).arg(i % 5 ? 1 + i : 0)
                        .arg(i % 7 == 0 ? 1 : 0).arg(i).arg(1000 + i % 9000);
        }
        c.exec(QStringLiteral("insert into student_info (TestDate, TestSub, CarType, CarModel, KSCC, SortSequence,"
                              " SignInSequence, HasVerify, Name, IDCardNum) values ") + rows.join(QLatin1Char(',')));
    }
    QStringList calls;
    for (int i = 0; i < kCallRows; ++i)
        calls << QStringLiteral("(CURRENT_DATE, %1, 'C%2', %3, %4, 5, %5, 1, 1)")
                     .arg(2 + i % 2).arg(i / 8).arg(i % 2).arg(i / 2 % 4).arg(i);
    c.exec(QStringLiteral("insert into call_param (TestDate, TestSub, CarType, CarModel, KSCC, CallNoTotal, MaxSequence,"
                          " HasCall, CallIndex) values ") + calls.join(QLatin1Char(',')));
    c.exec(QStringLiteral("insert into call_maclist (TestDate, CallID, PCMac, CallIndex)"
                          " select CURRENT_DATE, id, 'BENCHPC', CallIndex from call_param"));
}

// The first of `kRounds` runs of `once` (it loads fonts and warms the server's
// caches once per program), then the median and worst of the rest, in ms.
void report(const char *what, const std::function<void()> &once)
{
    std::vector<double> ms;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        t.start();
        once();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    const double first = ms.front();
    ms.erase(ms.begin());
    std::sort(ms.begin(), ms.end());
    std::printf("%-48s first %7.2f ms, then median %7.2f ms, worst %7.2f ms %s\n", what, first, ms[ms.size() / 2],
                ms.back(), ms.back() < 20 ? "" : "(over 20 ms)");
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);   // the table refresh draws its page
    if (!vmtest::haveTestServer())
        return 2;
    QTemporaryDir logs;
    vm::setDebugLogFolder(logs.path());
    const QString dbName = QStringLiteral("vmq_bench_display");
    vmtest::createSchemaDatabase(dbName);
    vm::DbConnection desk(QStringLiteral("bench_desk"), vmtest::testDbSettings());
    fill(desk);

    DisplayConfig cfg;
    cfg.Server = QStringLiteral("127.0.0.1");
    cfg.Port = vmtest::testDbPort();
    cfg.TestB = cfg.TestB1 = QStringLiteral("1");
    cfg.W = 1280;
    cfg.H = 1024;
    CallState state;
    vm::DbConnection thread(QStringLiteral("bench_thread"), boardDbSettings(cfg));
    int next = 0;
    // A cycle as the thread runs it: open, poll (one new call each time), close.
    auto cycle = [&](const QString &pcId) {
        desk.exec(QStringLiteral("update call_param set HasCall=0, CallIndex=CallIndex+1 where id=%1").arg(1 + next++ % kCallRows));
        thread.open();
        CallPoller(thread, cfg.SubjectList(), pcId, state).PollCallParam();
        thread.close();
    };
    report("claim cycle, board without identifier", [&] { cycle(QString()); });
    report("claim cycle, board with identifier", [&] { cycle(QStringLiteral("BENCHPC")); });

    // A table tick that queries: fresh connection, settings, candidates, first page drawn.
    CallState idle;
    DisplayConfig whole = cfg;
    whole.L = 100;   // StuNo of the seed row: every tick shows all rows and queries again
    BoardTableFlow full(whole, idle);
    report("table requery, full list", [&] { full.TimerPaintTimer(); });
    BoardTableFlow narrowed(cfg, state);
    state.setCallIdle(false);
    report("table requery, narrowed to the called group", [&] {
        state.announce(QStringLiteral("2"), QStringLiteral("C1"));
        narrowed.TimerPaintTimer();
    });

    vmtest::dropDatabase(dbName);
    return 0;
}
