#include "Gbk.h"
#include "SpecialEntry.h"
#include "UnitDebugLog.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vm;

namespace {
QString dayFile(const QString &folder)
{
    return folder + QStringLiteral("/DebugLog") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
           + QStringLiteral(".txt");
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An entry that tells which call wrote it, long enough that a full disk cuts
// one of them.
QString entryText(int call) { return QStringLiteral("entry %1 ").arg(call, 4, 10, QLatin1Char('0')) + QString(200, u'x'); }

// The calls whose entries stand in the file as whole lines of their own.
QList<int> wholeEntries(const QByteArray &bytes)
{
    static const QRegularExpression whole(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} - VMQueue - UnitMain - entry (\\d{4}) x{200}$"));
    QList<int> calls;
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();   // what follows the last line break: no whole line
    for (const QByteArray &line : lines) {
        const QRegularExpressionMatch m = whole.match(fromGbk(line.endsWith('\r') ? line.chopped(1) : line));
        if (m.hasMatch())
            calls << m.captured(1).toInt();
    }
    return calls;
}

// Lets this process write files only up to `bytes` long: a write that would go
// past gets short (or fails), as on a full disk, but the process goes on.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};
} // namespace

TEST(DebugLogTest, AppendsOneGbkLinePerCallAndKeepsEarlierLines)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Log");
    setDebugLogFolder(folder);
    EXPECT_EQ(WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QStringLiteral("UnitMain"), QStringLiteral("程序异常：断开")), 0);
    setDebugLogFolder(folder);   // as after a restart
    EXPECT_EQ(WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QString(), QString()), 0);

    QFile f(folder + QStringLiteral("/DebugLog") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(".txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = fromGbk(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} - "));
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - VMQueue - UnitMain - 程序异常：断开")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" - VMQueue -  - ")));
}

TEST(DebugLogTest, UnwritableFolderIsReportedNotThrown)
{
    setDebugLogFolder(QStringLiteral("/proc/vmq-no-such-folder"));
    EXPECT_EQ(WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QStringLiteral("U"), QStringLiteral("x")), -1);
}

// Whatever stands in place of the day's log file, a program neither waits on
// it nor reports lines written that went nowhere: only a regular file (of any
// size) takes lines. A pipe nobody reads would take a few lines and then stop
// the writer for good once its buffer is full.
class DebugLogEntryTest : public testing::TestWithParam<vmtest::SpecialEntry> {};

TEST_P(DebugLogEntryTest, OnlyARegularFileTakesLines)
{
    QTemporaryDir dir;
    const QString path = dayFile(dir.path());
    const QString made = vmtest::makeSpecialEntry(GetParam(), path);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    setDebugLogFolder(dir.path());
    const bool regular = GetParam() == vmtest::SpecialEntry::HugeFile;
    const QString text(2000, QLatin1Char('x'));
    vmtest::PipeWatchdog watchdog({path}, 5000, 30000);
    for (int i = 0; i < 100; ++i)   // past a pipe's buffer
        ASSERT_EQ(WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QStringLiteral("U"), text), regular ? 0 : -1) << i;
    watchdog.stop();
    EXPECT_FALSE(watchdog.late());
    if (regular)
        EXPECT_GT(QFileInfo(path).size(), (6LL << 30) + 100 * 2000) << "every line appended";
}

INSTANTIATE_TEST_SUITE_P(Table, DebugLogEntryTest, testing::ValuesIn(vmtest::kSpecialEntries),
                         testing::PrintToStringParamName());

// A text quoted from a service or a client, whatever it holds, stays on the
// entry's own line, after its time and program.
struct EscapeCase {
    const char *label;
    QString program, unit, text;
    QString written;   // the line after its time stamp
};

class DebugLogEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(DebugLogEscapeTest, OneCallWritesOneLine)
{
    const EscapeCase &c = GetParam();
    QTemporaryDir dir;
    setDebugLogFolder(dir.path());
    ASSERT_EQ(WriteDebugLog(nullptr, c.program, c.unit, c.text), 0);
    QFile f(dir.path() + QStringLiteral("/DebugLog") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(".txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.count('\n'), 1);
    EXPECT_EQ(bytes.count('\r'), 1);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(fromGbk(bytes.chopped(2)).mid(22), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DebugLogEscapeTest,
    testing::Values(
        EscapeCase{"ReplyWithLineBreaks", "VMEntrance", "StuYYCheck",
                   QStringLiteral("InData--{}; OutData--{\"code\":\"0\",\r\n\"message\":\"预约\"}\n2026-01-01 00:00:00 - 伪造"),
                   QStringLiteral("VMEntrance - StuYYCheck - InData--{}; OutData--{\"code\":\"0\",\\x0D\\x0A\"message\":"
                                  "\"预约\"}\\x0A2026-01-01 00:00:00 - 伪造")},
        EscapeCase{"LoneCarriageReturn", "VMSort", "UnitMain", QStringLiteral("a\rb"), QStringLiteral("VMSort - UnitMain - a\\x0Db")},
        EscapeCase{"OtherControls", "VMQueue", "U", QStringLiteral("\x1b[2J\t\x7f") + QChar(0x85) + QStringLiteral("x"),
                   QStringLiteral("VMQueue - U - \\x1B[2J\\x09\\x7F\\x85x")},
        EscapeCase{"UnicodeLineSeparators", "VMQueue", "U", QStringLiteral("a") + QChar(0x2028) + QChar(0x2029),
                   QStringLiteral("VMQueue - U - a\\u2028\\u2029")},
        EscapeCase{"ProgramAndUnitToo", "VM\nQueue", "Unit\r\nMain", QStringLiteral("x"),
                   QStringLiteral("VM\\x0AQueue - Unit\\x0D\\x0AMain - x")},
        EscapeCase{"PlainTextUnchanged", "VMQueue", "UnitMain", QStringLiteral("程序异常：a\\b"),
                   QStringLiteral("VMQueue - UnitMain - 程序异常：a\\b")}),
    [](const testing::TestParamInfo<EscapeCase> &i) { return std::string(i.param.label); });

// A write the file takes only in part (room for `room` more bytes): the entry
// is reported as failed, and the next one starts on a line of its own.
struct ShortWriteCase {
    const char *label;
    int room;
};

class DebugLogShortWriteTest : public testing::TestWithParam<ShortWriteCase> {};

TEST_P(DebugLogShortWriteTest, CutEntryIsReportedAndTheNextStartsOnItsOwnLine)
{
    QTemporaryDir dir;
    setDebugLogFolder(dir.path());
    const QString file = dayFile(dir.path());
    ASSERT_EQ(WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QStringLiteral("UnitMain"), entryText(1)), 0);
    const qint64 before = QFileInfo(file).size();
    {
        const FileSizeLimit limit(rlim_t(before + GetParam().room));
        EXPECT_EQ(WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QStringLiteral("UnitMain"), entryText(2)), -1);
    }
    EXPECT_EQ(QFileInfo(file).size(), before + GetParam().room) << "the file did not stop where the limit was";
    ASSERT_EQ(WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QStringLiteral("UnitMain"), entryText(3)), 0);
    const QByteArray bytes = readAll(file);
    EXPECT_EQ(wholeEntries(bytes), (QList<int>{1, 3}));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count('\n'), GetParam().room > 0 ? 3 : 2) << "a cut entry is ended once, a missing one not at all";
}

INSTANTIATE_TEST_SUITE_P(Table, DebugLogShortWriteTest,
                         testing::Values(ShortWriteCase{"CutInTheMiddle", 25}, ShortWriteCase{"OnlyTheDate", 4},
                                         ShortWriteCase{"NothingWritten", 0}),
                         [](const testing::TestParamInfo<ShortWriteCase> &i) { return std::string(i.param.label); });

namespace {
// Runs `check` in a child process with a small file system of its own mounted
// on `dir` (a private mount, gone with the child). Its text comes back: empty
// when all held, "SKIP: ..." where no such file system can be made here.
QString inSmallFileSystem(const QString &dir, const std::function<QString()> &check)
{
    int out[2];
    if (::pipe(out) != 0)
        return QStringLiteral("SKIP: no pipe");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return QStringLiteral("SKIP: no child process");
    }
    if (child == 0) {
        ::close(out[0]);
        auto report = [&](const QString &text) {
            const QByteArray bytes = text.toUtf8();
            [[maybe_unused]] const ssize_t n = ::write(out[1], bytes.constData(), size_t(bytes.size()));
            ::_exit(0);
        };
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWNS) != 0) {
            // Not root: a user namespace of our own may mount a tmpfs.
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                report(QStringLiteral("SKIP: no mount namespace"));
            auto put = [](const char *path, const QByteArray &text) {
                QFile f(QString::fromLatin1(path));
                return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
            };
            put("/proc/self/setgroups", "deny");
            if (!put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
                || !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
                report(QStringLiteral("SKIP: no user mapping"));
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=64k") != 0)
            report(QStringLiteral("SKIP: tmpfs cannot be mounted here"));
        report(check());
    }
    ::close(out[1]);
    QByteArray text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buf, n);
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the child process ended abnormally: ") + QString::fromUtf8(text);
    return QString::fromUtf8(text);
}
} // namespace

// The log folder's file system fills up: only the calls whose entry stands
// whole report success, and once space is back the next entry starts on a line
// of its own after the cut one.
TEST(DebugLogTest, FullDiskReportsEveryEntryNotWrittenWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mount = dir.path();
    const QString result = inSmallFileSystem(mount, [&]() -> QString {
        const QString filler = mount + QStringLiteral("/filler");
        QFile f(filler);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(16 * 1024, '\0')) != 16 * 1024 || !f.flush())
            return QStringLiteral("the filler could not be written");
        f.close();
        const QString folder = mount + QStringLiteral("/Log");
        setDebugLogFolder(folder);
        QList<int> reported;
        int failed = 0;
        for (int call = 0; call < 400; ++call) {
            if (WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QStringLiteral("UnitMain"), entryText(call)) == 0)
                reported << call;
            else
                ++failed;
        }
        const QList<int> stored = wholeEntries(readAll(dayFile(folder)));
        if (failed == 0 || reported.isEmpty())
            return QStringLiteral("the file system never filled up (%1 failed)").arg(failed);
        if (stored != reported)
            return QStringLiteral("%1 calls reported success, %2 entries stored whole").arg(reported.size()).arg(stored.size());
        QFile::remove(filler);
        if (WriteDebugLog(nullptr, QStringLiteral("VMQueue"), QStringLiteral("UnitMain"), entryText(9999)) != 0)
            return QStringLiteral("no entry written once space was back");
        const QList<int> after = wholeEntries(readAll(dayFile(folder)));
        if (after != reported + QList<int>{9999})
            return QStringLiteral("the entry after the cut line does not stand on a line of its own");
        return {};
    });
    if (result.startsWith(QStringLiteral("SKIP: ")))
        GTEST_SKIP() << result.toStdString();
    EXPECT_EQ(result, QString()) << result.toStdString();
}
