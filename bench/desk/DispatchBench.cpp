// The dispatch screen against a day of 5,000 candidate rows on the private test
// server: the candidate list of a group and a call of 10, each timed over many
// runs, with the plans the server chooses for the list and the call's pool.
#include "DispatchFlow.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vm;

namespace {
// Rows are written for the current date only; main reports kRows / 2 of them, 2,500, as the
// measured group of subject 2 and C1.
constexpr int kRows = 5000;

// Half of the day's rows in the group that is measured, the rest spread over
// the other subjects and car types.
void fillDay(DbConnection &c)
{
    // Index 0 is C1 and odd rows pick only from indices 1 to 3, so no odd row ever lands in the
    // measured group.
    const QStringList carTypes{QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("B2"), QStringLiteral("A1")};
    Transaction tx(c);
    for (int i = 0; i < kRows; ++i) {
        int sub = 2;
        QString carType = QStringLiteral("C1");
        // Even rows get sequences 1, 2, 3 … 2,500, one each; an odd row shares the sequence of the
        // even row before it, e.g. i = 0 and i = 1 both get 1.
        int seq = i / 2 + 1;
        if (i % 2 == 1) {
            // Odd rows cycle subjects 1, 2, 3, 4: i = 1 gives 1, i = 3 gives 2, i = 5 gives 3, i =
            // 7 gives 4.
            sub = 1 + (i / 2) % 4;
            // Subjects 1 and 4 get an empty car type; for i = 3, (3 / 8) % 3 is 0, so subject 2
            // takes C2 and stays out of the C1 group.
            carType = sub == 2 || sub == 3 ? carTypes[1 + (i / 8) % 3] : QString(QLatin1String(""));
        }
        // The card number ends in i padded to eight digits, e.g. i = 42 gives 110101199000000042,
        // so each row's number differs; both card columns and both sequence columns take the same
        // value.
        c.exec(QStringLiteral("insert into student_info set `Name`=:n, IDCardNum=:id, IDCardNumEX=:id, "
                              "TestDate=CURRENT_DATE, TestSub=:sub, CarType=:ct, SortSequence=:s, SignInSequence=:s, "
                              "SchoolName='驾校'"),
               {{QStringLiteral("n"), QStringLiteral("考生%1").arg(i)},
                {QStringLiteral("id"), QStringLiteral("1101011990%1").arg(i, 8, 10, QLatin1Char('0'))},
                {QStringLiteral("sub"), sub},
                {QStringLiteral("ct"), carType},
                {QStringLiteral("s"), seq}});
    }
    // All 5,000 inserts share one transaction and are committed here together.
    tx.commit();
}

// All three values are in milliseconds.
struct Stats {
    double median = 0, p95 = 0, max = 0;
};

// Sorts the run times and picks by index; for 50 runs the median is ms[25], p95 is ms[47] (50 ×
// 0.95 = 47.5, truncated) and max is ms[49]. runs must be at least 1.
Stats timeIt(int runs, const std::function<void()> &f)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[size_t(ms.size() * 0.95)], ms.back()};
}

void printStats(const char *what, const Stats &s)
{
    // The 50 ms mark is judged on p95, the same figure main uses for its exit code.
    std::printf("%-44s median %7.2f ms  p95 %7.2f ms  max %7.2f ms  %s\n", what, s.median, s.p95, s.max,
                s.p95 < 50 ? "(under 50 ms)" : "(OVER 50 ms)");
}

// Prints one line per row of the server's plan, reading the columns by name.
void explain(DbConnection &c, const char *what, const QString &sql)
{
    std::printf("EXPLAIN %s:\n", what);
    QSqlQuery q = c.exec(QStringLiteral("EXPLAIN ") + sql);
    while (q.next()) {
        const QSqlRecord r = q.record();
        std::printf("  table=%s type=%s key=%s rows=%s extra=%s\n", qPrintable(r.value(QStringLiteral("table")).toString()),
                    qPrintable(r.value(QStringLiteral("type")).toString()),
                    qPrintable(r.value(QStringLiteral("key")).toString()),
                    qPrintable(r.value(QStringLiteral("rows")).toString()),
                    qPrintable(r.value(QStringLiteral("Extra")).toString()));
    }
}
} // namespace

// Exits with 2 without a test server, 1 when any of the three timed steps has a p95 of 50 ms or
// more, else 0.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!vmtest::haveTestServer())
        return 2;
    vmtest::createSchemaDatabase(QStringLiteral("vmq_bench_desk"));
    int rc = 0;
    {
        DbConnection c(QStringLiteral("bench_desk"), vmtest::testDbSettings());
        fillDay(c);
        // Refreshes the table's statistics after the bulk fill, so the plans printed at the end
        // see 5,000 rows.
        c.exec(QStringLiteral("ANALYZE TABLE student_info"));

        desk::DispatchFlow flow(c, {QStringLiteral("1"), QStringLiteral("Admin"), QStringLiteral("bench")});
        flow.readSettings();
        flow.createCallRec();
        desk::DispatchGroup g;
        g.testSub = 2;
        g.carTypeChosen = true;
        g.carType = QStringLiteral("C1");

        std::printf("%d candidate rows today, %d in the measured group (subject 2, C1)\n", kRows, kRows / 2);
        int listed = 0;
        // listed keeps the row count of the last of the 50 runs.
        const Stats list = timeIt(50, [&] { listed = int(flow.RefreshCandidates(g).size()); });
        std::printf("list rows: %d\n", listed);
        printStats("candidate list of the group (all rows)", list);
        printStats("candidate list with a search text",
                   timeIt(50, [&] { flow.RefreshCandidates(g, QStringLiteral("考生12")); }));

        int called = 0;
        // Fifty calls of up to 10 each account for the first 500 called.
        const Stats early = timeIt(50, [&] { called += flow.ButtonCall(g, 10, 2).called; });
        printStats("call of 10 (first 500 of the day)", early);
        // Later in the day: the call's window covers everyone called so far.
        for (int i = 0; i < 150; ++i)
            called += flow.ButtonCall(g, 10, 2).called;
        // After 50 timed calls and 150 untimed ones, at 10 each, 2,000 have been called before
        // this timing starts.
        const Stats late = timeIt(50, [&] { called += flow.ButtonCall(g, 10, 2).called; });
        printStats("call of 10 (after 2,000 called)", late);
        std::printf("called in all: %d\n", called);
        if (list.p95 >= 50 || early.p95 >= 50 || late.p95 >= 50)
            rc = 1;

        // EXPLAIN only plans these statements; nothing is read or changed by them.
        explain(c, "candidate list",
                QStringLiteral("select * from student_info where TestDate=CURRENT_DATE and TestSub=2 and SortSequence>0 "
                               "and SignInSequence>0 and HasVerify=\"0\" and CarType='C1' and CarModel=0 "
                               "order by CanVerify desc, SortSequence"));
        explain(c, "call pool",
                QStringLiteral("select id, SortSequence, CanVerify from student_info where TestDate=CURRENT_DATE and "
                               "TestSub=2 and CarType='C1' and CarModel=0 and SortSequence>0 and SignInSequence>0 "
                               "order by SortSequence, SignInSequence limit 2010"));
        explain(c, "call row",
                QStringLiteral("select * from call_param where TestDate=CURRENT_DATE and TestSub=2 and CarType='C1' "
                               "and CarModel=0"));
    }
    // Runs after the block has closed its connection.
    vmtest::dropDatabase(QStringLiteral("vmq_bench_desk"));
    return rc;
}
