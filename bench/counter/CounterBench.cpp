// N parallel clients drawing queue numbers of one counter group on the private
// test server: numbers per second through the suite's counter, and beside it
// the rate of bare libmariadb clients sending the same lock/update/commit
// statements (prepared once per connection), with their ratio, the
// 99th-percentile latency, and a check that no number was given twice or
// skipped. Each side runs three rounds, alternating, and keeps its best.
//   bench_counter [clients...]    default: 1 4 16 64
#include "DayCounter.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

using namespace vm;

namespace {
constexpr int kTotalPerRound = 4000;
constexpr int kRounds = 3;   // per side and client count

struct RoundResult {
    double rate = 0;
    double p99ms = 0;
    bool exact = false;   // every number 1..n once
};

// Runs `clients` threads, each calling draw() `perClient` times; the clock runs
// from the moment every client has connected.
RoundResult runRound(int clients, int perClient, const std::function<std::function<int()>(int)> &makeClient)
{
    DbConnection admin(QStringLiteral("bench_admin"), vmtest::testDbSettings());
    admin.exec(QStringLiteral("delete from student_sort"));
    std::mutex m;
    std::vector<int> numbers;
    std::vector<double> latencies;
    std::vector<std::thread> threads;
    std::latch ready(clients + 1);
    std::latch go(1);
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            const std::function<int()> draw = makeClient(t);
            ready.count_down();
            go.wait();
            std::vector<int> mine;
            std::vector<double> lat;
            for (int i = 0; i < perClient; ++i) {
                QElapsedTimer one;
                one.start();
                mine.push_back(draw());
                lat.push_back(one.nsecsElapsed() / 1e6);
            }
            std::lock_guard lock(m);
            numbers.insert(numbers.end(), mine.begin(), mine.end());
            latencies.insert(latencies.end(), lat.begin(), lat.end());
        });
    }
    ready.arrive_and_wait();
    QElapsedTimer wall;
    wall.start();
    go.count_down();
    for (auto &th : threads)
        th.join();
    RoundResult r;
    const double secs = wall.nsecsElapsed() / 1e9;
    std::sort(numbers.begin(), numbers.end());
    std::sort(latencies.begin(), latencies.end());
    r.rate = numbers.size() / secs;
    r.p99ms = latencies[size_t(latencies.size() * 0.99)];
    r.exact = std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end()
              && numbers.size() == size_t(clients * perClient) && numbers.front() == 1
              && numbers.back() == clients * perClient;
    return r;
}

// The better of two rounds by rate; any inexact round makes the result inexact.
RoundResult better(const RoundResult &a, const RoundResult &b)
{
    RoundResult r = a.rate >= b.rate ? a : b;
    r.exact = a.exact && b.exact;
    return r;
}

// The counter's statements for subjects 2 and 3, in positional form.
const char kLock[] = "select id, (MaxSequence+1) as MaxSequence from student_sort where TestSub=? and TestDate=CURRENT_DATE "
                     "and CarType=? and CarModel=? and KSCC=? FOR UPDATE";
const char kFirst[] = "insert into student_sort set CarType=?, TestSub=?, CarModel=?, TestDate=CURRENT_DATE, "
                      "MaxSequence=\"1\", KSCC=?";
const char kNext[] = "update student_sort set MaxSequence=? where id=?";

// One bare client: its own handle and its statements, prepared once.
class BareClient {
public:
    explicit BareClient(const DbSettings &s)
    {
        m_db = mysql_init(nullptr);
        const std::string host = s.server.toStdString(), user = s.user.toStdString(),
                          password = s.password.toStdString(), database = s.database.toStdString();
        if (!mysql_real_connect(m_db, host.c_str(), user.c_str(), password.c_str(), database.c_str(),
                                unsigned(s.port), nullptr, 0))
            fail(mysql_error(m_db));
        mysql_set_character_set(m_db, "utf8mb4");
        m_lock = prepare(kLock);
        m_first = prepare(kFirst);
        m_next = prepare(kNext);
    }
    ~BareClient()
    {
        for (MYSQL_STMT *st : {m_lock, m_first, m_next})
            if (st)
                mysql_stmt_close(st);
        mysql_close(m_db);
    }
    BareClient(const BareClient &) = delete;
    BareClient &operator=(const BareClient &) = delete;

    int draw()
    {
        for (;;) {
            query("SET AUTOCOMMIT = 0");
            const int n = drawLocked();
            if (n > 0) {
                query("COMMIT");
                query("SET AUTOCOMMIT = 1");
                return n;
            }
            query("ROLLBACK");   // lost the first-of-day race or a deadlock: again
            query("SET AUTOCOMMIT = 1");
        }
    }

private:
    [[noreturn]] static void fail(const char *what) { throw std::runtime_error(what); }
    void query(const char *sql)
    {
        if (mysql_query(m_db, sql) != 0)
            fail(mysql_error(m_db));
    }
    MYSQL_STMT *prepare(const char *sql)
    {
        MYSQL_STMT *st = mysql_stmt_init(m_db);
        if (mysql_stmt_prepare(st, sql, std::strlen(sql)) != 0)
            fail(mysql_stmt_error(st));
        return st;
    }
    static MYSQL_BIND intBind(long long *v)
    {
        MYSQL_BIND b;
        std::memset(&b, 0, sizeof b);
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = v;
        return b;
    }
    static MYSQL_BIND textBind(const char *s, unsigned long *len)
    {
        MYSQL_BIND b;
        std::memset(&b, 0, sizeof b);
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = const_cast<char *>(s);
        b.buffer_length = *len;
        b.length = len;
        return b;
    }
    bool run(MYSQL_STMT *st, MYSQL_BIND *params)
    {
        if (mysql_stmt_bind_param(st, params) != 0)
            fail(mysql_stmt_error(st));
        if (mysql_stmt_execute(st) == 0)
            return true;
        const unsigned code = mysql_stmt_errno(st);
        if (code == 1213 || code == 1062)
            return false;
        fail(mysql_stmt_error(st));
    }
    // The next number, or 0 when the transaction lost a race.
    int drawLocked()
    {
        long long sub = 2, model = 0, kscc = 0;
        unsigned long typeLen = 2;
        MYSQL_BIND lockParams[] = {intBind(&sub), textBind("C1", &typeLen), intBind(&model), intBind(&kscc)};
        if (!run(m_lock, lockParams))
            return 0;
        long long id = 0, next = 0;
        MYSQL_BIND out[] = {intBind(&id), intBind(&next)};
        mysql_stmt_bind_result(m_lock, out);
        mysql_stmt_store_result(m_lock);
        const bool found = mysql_stmt_fetch(m_lock) == 0;
        mysql_stmt_free_result(m_lock);
        if (!found) {
            MYSQL_BIND firstParams[] = {textBind("C1", &typeLen), intBind(&sub), intBind(&model), intBind(&kscc)};
            return run(m_first, firstParams) ? 1 : 0;
        }
        MYSQL_BIND nextParams[] = {intBind(&next), intBind(&id)};
        return run(m_next, nextParams) ? int(next) : 0;
    }

    MYSQL *m_db = nullptr;
    MYSQL_STMT *m_lock = nullptr;
    MYSQL_STMT *m_first = nullptr;
    MYSQL_STMT *m_next = nullptr;
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        const int n = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || n < 1) {
            std::fprintf(stderr, "usage: bench_counter [clients...]\n");
            return 2;
        }
        counts << n;
    }
    if (counts.isEmpty())
        counts = {1, 4, 16, 64};
    if (!vmtest::haveTestServer())
        return 2;
    vmtest::createSchemaDatabase(QStringLiteral("vmq_bench_counter"));
    const DbSettings settings = vmtest::testDbSettings();
    bool ok = true;
    for (int clients : counts) {
        const int perClient = std::max(1, (clients == 1 ? kTotalPerRound / 2 : kTotalPerRound) / clients);
        const auto suiteClient = [&](int t) {
            auto c = std::make_shared<DbConnection>(QStringLiteral("bench%1").arg(t), settings);
            c->open();
            return std::function<int()>([c] { return drawSortNumber(*c, {2, QStringLiteral("C1"), 0, 0}); });
        };
        const auto bareClient = [&](int) {
            auto c = std::make_shared<BareClient>(settings);
            return std::function<int()>([c] { return c->draw(); });
        };
        // Rounds alternate so that a busy spell of the machine does not fall on
        // one side only; each side keeps its best.
        RoundResult suite = runRound(clients, perClient, suiteClient);
        RoundResult bare = runRound(clients, perClient, bareClient);
        for (int i = 1; i < kRounds; ++i) {
            suite = better(suite, runRound(clients, perClient, suiteClient));
            bare = better(bare, runRound(clients, perClient, bareClient));
        }
        std::printf("clients %2d: suite %7.0f numbers/s (p99 %6.2f ms), bare %7.0f numbers/s (p99 %6.2f ms), "
                    "ratio %.2f, %s\n",
                    clients, suite.rate, suite.p99ms, bare.rate, bare.p99ms, suite.rate / bare.rate,
                    suite.exact && bare.exact ? "no duplicate, no gap" : "DUPLICATES OR GAPS");
        std::fflush(stdout);
        ok = ok && suite.exact && bare.exact;
    }
    return ok ? 0 : 1;
}
