// N parallel clients drawing queue numbers of one counter group on the private
// test server: numbers per second through the suite's counter, and beside it
// the rate of bare libmariadb clients sending the same statements (prepared once
// per connection: the look for the group's row, its creation where missing,
// lock, update, commit; a lost race drawn again after the same pause), with
// their ratio, the 99th-percentile latency, and a check that no number was
// given twice or skipped. Each side runs three rounds, alternating, and keeps
// its best. Then a burst of first draws: 64 clients drawing at once the first
// numbers of a group without a row of today, with earlier days' rows in the
// table, over many rounds; it reports refused draws and the slowest round.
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
constexpr int kBurstClients = 64;
constexpr int kBurstEach = 2;
constexpr int kBurstRounds = 20;

struct RoundResult {
    double rate = 0;
    double p99ms = 0;
    double secs = 0;
    int refused = 0;      // draws that ended in an error
    QString firstError;
    bool exact = false;   // every client got its numbers, each of 1..n once
};

using ClientFactory = std::function<std::function<int()>(int)>;

// Runs `clients` threads, each calling draw() `perClient` times; the clock runs
// from the moment every client has connected. A draw that fails is counted,
// never the end of the run.
RoundResult runRound(int clients, int perClient, const ClientFactory &makeClient)
{
    std::mutex m;
    std::vector<int> numbers;
    std::vector<double> latencies;
    RoundResult r;
    std::vector<std::thread> threads;
    std::latch ready(clients + 1);
    std::latch go(1);
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            std::function<int()> draw;
            QString error;
            try {
                draw = makeClient(t);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            ready.count_down();
            go.wait();
            std::vector<int> mine;
            std::vector<double> lat;
            int refused = 0;
            for (int i = 0; i < perClient; ++i) {
                QElapsedTimer one;
                one.start();
                try {
                    if (!draw)
                        throw std::runtime_error(error.toStdString());
                    mine.push_back(draw());
                } catch (const DbError &e) {
                    ++refused;
                    error = e.message();
                } catch (const std::exception &e) {
                    ++refused;
                    error = QString::fromUtf8(e.what());
                }
                lat.push_back(one.nsecsElapsed() / 1e6);
            }
            std::lock_guard lock(m);
            numbers.insert(numbers.end(), mine.begin(), mine.end());
            latencies.insert(latencies.end(), lat.begin(), lat.end());
            r.refused += refused;
            if (refused > 0 && r.firstError.isEmpty())
                r.firstError = error;
        });
    }
    ready.arrive_and_wait();
    QElapsedTimer wall;
    wall.start();
    go.count_down();
    for (auto &th : threads)
        th.join();
    r.secs = wall.nsecsElapsed() / 1e9;
    std::sort(numbers.begin(), numbers.end());
    std::sort(latencies.begin(), latencies.end());
    r.rate = numbers.size() / r.secs;
    r.p99ms = latencies[size_t(latencies.size() * 0.99)];
    r.exact = r.refused == 0 && std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end()
              && numbers.size() == size_t(clients * perClient) && numbers.front() == 1
              && numbers.back() == clients * perClient;
    return r;
}

// The better of two rounds by rate; any inexact round makes the result inexact.
RoundResult better(const RoundResult &a, const RoundResult &b)
{
    RoundResult r = a.rate >= b.rate ? a : b;
    r.exact = a.exact && b.exact;
    r.refused = a.refused + b.refused;
    r.firstError = a.firstError.isEmpty() ? b.firstError : a.firstError;
    return r;
}

struct BurstResult {
    int refused = 0;
    int inexactRounds = 0;
    double worstSecs = 0;
    double totalSecs = 0;
    QString firstError;
};

// Many rounds of first draws by one side: before each, today's rows become
// rows of earlier days, so that the group is fresh and earlier days stand in
// the table as on a working site.
BurstResult runBurst(DbConnection &admin, const ClientFactory &makeClient)
{
    BurstResult b;
    for (int round = 0; round < kBurstRounds; ++round) {
        admin.exec(QStringLiteral("update student_sort set TestDate = TestDate - INTERVAL 1 DAY order by TestDate"));
        const RoundResult r = runRound(kBurstClients, kBurstEach, makeClient);
        b.refused += r.refused;
        b.inexactRounds += r.exact ? 0 : 1;
        b.worstSecs = std::max(b.worstSecs, r.secs);
        b.totalSecs += r.secs;
        if (b.firstError.isEmpty())
            b.firstError = r.firstError;
    }
    return b;
}

void printBurst(const char *side, const BurstResult &b)
{
    std::printf("  %s: %d of %d draws refused, %d of %d rounds with a duplicate or gap, mean round %.1f ms, "
                "slowest %.1f ms%s%s\n",
                side, b.refused, kBurstRounds * kBurstClients * kBurstEach, b.inexactRounds, kBurstRounds,
                b.totalSecs * 1000 / kBurstRounds, b.worstSecs * 1000, b.firstError.isEmpty() ? "" : "; first error: ",
                b.firstError.toUtf8().constData());
}

// The counter's statements for subjects 2 and 3, in positional form: the look
// for the group's row and its creation where missing (outside the transaction),
// then the locked draw.
const char kFind[] = "select id, (MaxSequence+1) as MaxSequence from student_sort where TestSub=? and "
                     "TestDate=CURRENT_DATE and CarType=? and CarModel=? and KSCC=?";
const char kCreate[] = "insert into student_sort set CarType=?, TestSub=?, CarModel=?, TestDate=CURRENT_DATE, "
                       "MaxSequence=0, KSCC=? on duplicate key update id=id";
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
        query("SET SESSION innodb_lock_wait_timeout = 10");
        m_find = prepare(kFind);
        m_create = prepare(kCreate);
        m_lock = prepare(kLock);
        m_first = prepare(kFirst);
        m_next = prepare(kNext);
    }
    ~BareClient()
    {
        for (MYSQL_STMT *st : {m_find, m_create, m_lock, m_first, m_next})
            if (st)
                mysql_stmt_close(st);
        mysql_close(m_db);
    }
    BareClient(const BareClient &) = delete;
    BareClient &operator=(const BareClient &) = delete;

    // As the suite draws: a lost race (a deadlock, a row created meanwhile) is
    // drawn again after a short random pause, at most ten times; any other
    // error throws.
    int draw()
    {
        constexpr int kAttempts = 10;
        for (int attempt = 1;; ++attempt) {
            int n = ensureRow() ? 0 : -1;
            if (n == 0) {
                query("SET AUTOCOMMIT = 0");
                try {
                    n = drawLocked();
                } catch (const std::exception &) {
                    // The next draw of this client must not find the transaction open.
                    mysql_query(m_db, "ROLLBACK");
                    mysql_query(m_db, "SET AUTOCOMMIT = 1");
                    throw;
                }
                query(n > 0 ? "COMMIT" : "ROLLBACK");
                query("SET AUTOCOMMIT = 1");
            }
            if (n > 0)
                return n;
            if (attempt == kAttempts)
                fail("a race lost ten times");
            pauseBeforeRetry(attempt);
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
    // Creates the group's row of today where it is missing; false when that
    // lost a race.
    bool ensureRow()
    {
        long long sub = 2, model = 0, kscc = 0;
        unsigned long typeLen = 2;
        MYSQL_BIND findParams[] = {intBind(&sub), textBind("C1", &typeLen), intBind(&model), intBind(&kscc)};
        if (!run(m_find, findParams))
            return false;
        mysql_stmt_store_result(m_find);
        const bool found = mysql_stmt_num_rows(m_find) > 0;
        mysql_stmt_free_result(m_find);
        if (found)
            return true;
        MYSQL_BIND createParams[] = {textBind("C1", &typeLen), intBind(&sub), intBind(&model), intBind(&kscc)};
        return run(m_create, createParams);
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
    MYSQL_STMT *m_find = nullptr;
    MYSQL_STMT *m_create = nullptr;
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
    DbConnection admin(QStringLiteral("bench_admin"), settings);
    const auto suiteClient = [&](int t) {
        auto c = std::make_shared<DbConnection>(QStringLiteral("bench%1").arg(t), settings);
        c->open();
        return std::function<int()>([c] { return drawSortNumber(*c, {2, QStringLiteral("C1"), 0, 0}); });
    };
    const auto bareClient = [&](int) {
        auto c = std::make_shared<BareClient>(settings);
        return std::function<int()>([c] { return c->draw(); });
    };
    const auto fresh = [&] { admin.exec(QStringLiteral("delete from student_sort")); };
    bool ok = true;
    for (int clients : counts) {
        const int perClient = std::max(1, (clients == 1 ? kTotalPerRound / 2 : kTotalPerRound) / clients);
        // Rounds alternate so that a busy spell of the machine does not fall on
        // one side only; each side keeps its best.
        fresh();
        RoundResult suite = runRound(clients, perClient, suiteClient);
        fresh();
        RoundResult bare = runRound(clients, perClient, bareClient);
        for (int i = 1; i < kRounds; ++i) {
            fresh();
            suite = better(suite, runRound(clients, perClient, suiteClient));
            fresh();
            bare = better(bare, runRound(clients, perClient, bareClient));
        }
        std::printf("clients %2d: suite %7.0f numbers/s (p99 %6.2f ms), bare %7.0f numbers/s (p99 %6.2f ms), "
                    "ratio %.2f, %s\n",
                    clients, suite.rate, suite.p99ms, bare.rate, bare.p99ms, suite.rate / bare.rate,
                    suite.exact && bare.exact ? "no duplicate, no gap" : "DUPLICATES, GAPS OR REFUSALS");
        for (const auto &[side, r] : {std::pair{"suite", suite}, std::pair{"bare", bare}})
            if (r.refused > 0)
                std::printf("  %s: %d draws refused; first error: %s\n", side, r.refused, r.firstError.toUtf8().constData());
        std::fflush(stdout);
        ok = ok && suite.exact && bare.exact;
    }

    std::printf("burst of first draws: %d clients x %d numbers of a fresh group, %d rounds\n", kBurstClients,
                kBurstEach, kBurstRounds);
    std::fflush(stdout);
    fresh();
    const BurstResult suiteBurst = runBurst(admin, suiteClient);
    printBurst("suite", suiteBurst);
    std::fflush(stdout);
    fresh();
    const BurstResult bareBurst = runBurst(admin, bareClient);
    printBurst("bare ", bareBurst);
    std::fflush(stdout);
    ok = ok && suiteBurst.refused == 0 && suiteBurst.inexactRounds == 0 && bareBurst.refused == 0
         && bareBurst.inexactRounds == 0;
    return ok ? 0 : 1;
}
