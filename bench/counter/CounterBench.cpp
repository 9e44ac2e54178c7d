// N parallel clients drawing queue numbers of one counter group on the private
// test server: numbers per second, 99th-percentile latency, and a check that no
// number was given twice.
#include "DayCounter.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace vm;

namespace {
bool runRound(int clients, int perClient)
{
    DbConnection admin(QStringLiteral("bench_admin"), vmtest::testDbSettings());
    admin.exec(QStringLiteral("delete from student_sort"));
    std::mutex m;
    std::vector<int> numbers;
    std::vector<double> latencies;
    std::vector<std::thread> threads;
    QElapsedTimer wall;
    wall.start();
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            DbConnection c(QStringLiteral("bench%1").arg(t), vmtest::testDbSettings());
            c.open();
            std::vector<int> mine;
            std::vector<double> lat;
            for (int i = 0; i < perClient; ++i) {
                QElapsedTimer one;
                one.start();
                mine.push_back(drawSortNumber(c, {2, QStringLiteral("C1"), 0, 0}));
                lat.push_back(one.nsecsElapsed() / 1e6);
            }
            std::lock_guard lock(m);
            numbers.insert(numbers.end(), mine.begin(), mine.end());
            latencies.insert(latencies.end(), lat.begin(), lat.end());
        });
    }
    for (auto &th : threads)
        th.join();
    const double secs = wall.nsecsElapsed() / 1e9;
    std::sort(numbers.begin(), numbers.end());
    std::sort(latencies.begin(), latencies.end());
    bool unique = std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end()
                  && numbers.size() == size_t(clients * perClient) && numbers.back() == clients * perClient;
    std::printf("clients %2d: %6zu numbers, %8.0f numbers/s, p99 %7.2f ms, %s\n", clients, numbers.size(),
                numbers.size() / secs, latencies[size_t(latencies.size() * 0.99)], unique ? "no duplicates" : "DUPLICATES OR GAPS");
    return unique;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!vmtest::haveTestServer())
        return 2;
    vmtest::createSchemaDatabase(QStringLiteral("vmq_bench_counter"));
    bool ok = true;
    for (int clients : {1, 4, 16})
        ok = runRound(clients, clients == 1 ? 2000 : 4000 / clients) && ok;
    return ok ? 0 : 1;
}
