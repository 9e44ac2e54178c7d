#include "HttpStub.h"

#include "UnitInformationUpload.h"

#include "Gbk.h"
#include "IniFile.h"
#include "JSON.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace sorting;
using sorttest::HttpExchange;
using sorttest::HttpStub;

namespace {

class UploadThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("conf"));
        QDir(root.path()).mkpath(QStringLiteral("UpData/sub"));
    }
    void TearDown() override { stop(); }

    void configure(const QString &url)
    {
        vm::IniFile(root.filePath(QStringLiteral("conf/VMSort.conf")))
            .WriteString(QStringLiteral("default"), QStringLiteral("InformationUploadurl"), url);
    }
    QString push(const QString &rel, const QString &number, const char *type = "0")
    {
        const QString path = root.filePath(QStringLiteral("UpData/") + rel);
        vm::IniFile ini(path);
        const QString s = QStringLiteral("default");
        ini.WriteString(s, QStringLiteral("idcard"), number);
        ini.WriteString(s, QStringLiteral("name"), QStringLiteral("张三"));
        if (type)
            ini.WriteString(s, QStringLiteral("type"), QString::fromLatin1(type));
        ini.WriteString(s, QStringLiteral("TesterIdPicture"), QStringLiteral("Qk0%2Babc/de=="));
        ini.WriteString(s, QStringLiteral("clientid"), QStringLiteral("MC01"));
        return path;
    }
    void start()
    {
        thread = std::make_unique<InformationUpload>(root.path());
        thread->PostPauseMs = 10;
        thread->PassPauseMs = 100;
        thread->start();
    }
    void stop()
    {
        if (!thread)
            return;
        thread->requestInterruption();
        while (!thread->wait(20))
            QCoreApplication::processEvents();
        thread.reset();
    }
    QString logText(const QString &name) const
    {
        QFile f(root.filePath(QStringLiteral("Log/") + name));
        return f.open(QIODevice::ReadOnly) ? vm::fromGbk(f.readAll()) : QString();
    }
    static QString dayLog() { return QStringLiteral("UpLog") + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".txt"); }
    int postsOf(const HttpStub &stub, const QByteArray &number) const
    {
        int n = 0;
        for (const HttpExchange &e : stub.requests())
            n += e.body.contains("\"idcard\":\"" + number + "\"") ? 1 : 0;
        return n;
    }

    QTemporaryDir root;
    std::unique_ptr<InformationUpload> thread;
};

TEST(PersonInfoJsonTest, MembersInOrderEscapedByTheWriter)
{
    EXPECT_EQ(PersonInfoJson(QStringLiteral("1\"x"), QStringLiteral("张三"), 0, QStringLiteral("a%2Bb/c="),
                             QStringLiteral("M")),
              QByteArray("{\"idcard\":\"1\\\"x\",\"name\":\"") + QStringLiteral("张三").toUtf8()
                  + QByteArray("\",\"type\":0,\"TesterIdPicture\":\"a%2Bb\\/c=\",\"clientid\":\"M\"}"));
}

struct KeptCase {
    const char *name;
    QList<int> lineSizes;   // oldest first
    int maxLines;
    qsizetype maxChars;
    int kept;
};
void PrintTo(const KeptCase &c, std::ostream *os) { *os << c.name; }
class KeptLinesTest : public testing::TestWithParam<KeptCase> {};

// What the thread keeps of its log lines is bounded by their count and by
// their characters, since one line may carry a whole reply.
TEST_P(KeptLinesTest, NewestLinesWithinBothBounds)
{
    QStringList lines;
    for (int size : GetParam().lineSizes)
        lines << QString(size, QLatin1Char('x'));
    EXPECT_EQ(sorting::keptLineCount(lines, GetParam().maxLines, GetParam().maxChars), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Table, KeptLinesTest,
                         testing::Values(KeptCase{"AllFit", {10, 10, 10}, 5, 100, 3},
                                         KeptCase{"CountBound", {10, 10, 10, 10}, 2, 100, 2},
                                         KeptCase{"CharsBound", {10, 50, 30, 30}, 5, 70, 2},
                                         KeptCase{"HugeNewestStays", {10, 10, 500}, 5, 100, 1},
                                         KeptCase{"HugeOlderGoes", {500, 10, 10}, 5, 100, 2},
                                         KeptCase{"Empty", {}, 5, 100, 0}),
                         [](const testing::TestParamInfo<KeptCase> &i) { return std::string(i.param.name); });

TEST(FindFilesByExtTest, SubfoldersAndExtensionWithoutCase)
{
    QTemporaryDir d;
    QDir(d.path()).mkpath(QStringLiteral("a/b"));
    for (const char *f : {"x.txt", "y.TXT", "a/b/z.txt", "a/w.dat"}) {
        QFile file(d.filePath(QString::fromLatin1(f)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList found = FindFilesByExt(d.path(), QStringLiteral(".txt"));
    for (QString &f : found)
        f = QDir(d.path()).relativeFilePath(f);
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("a/b/z.txt"), QStringLiteral("x.txt"), QStringLiteral("y.TXT")}));
    EXPECT_EQ(FindFilesByExt(d.path(), QStringLiteral(".*")).size(), 4);
    EXPECT_TRUE(FindFilesByExt(d.filePath(QStringLiteral("none")), QStringLiteral(".txt")).isEmpty());
}

// A 2xx answer deletes the file; files in subfolders go too, other extensions stay.
TEST_F(UploadThreadTest, DeliveredFilesAreDeleted)
{
    HttpStub stub;
    stub.answer = [](const HttpExchange &) { return HttpStub::response(200, "{\"code\":\"0\"}"); };
    configure(stub.url(QStringLiteral("/api/face/personinfo")));
    const QString a = push(QStringLiteral("110101199001011234.txt"), QStringLiteral("110101199001011234"));
    const QString b = push(QStringLiteral("sub/220101199001011234.txt"), QStringLiteral("220101199001011234"), nullptr);
    const QString other = push(QStringLiteral("keep.dat"), QStringLiteral("330101199001011234"));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(a) && !QFile::exists(b); }, 20000));
    stop();
    EXPECT_TRUE(QFile::exists(other));
    const QList<HttpExchange> r = stub.requests();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].path, "/api/face/personinfo");
    EXPECT_EQ(r[0].headers.value("content-type"), "application/json; character");
    EXPECT_EQ(r[0].body, QByteArray("{\"idcard\":\"110101199001011234\",\"name\":\"") + QStringLiteral("张三").toUtf8()
                             + QByteArray("\",\"type\":0,\"TesterIdPicture\":\"Qk0%2Babc\\/de==\",\"clientid\":\"MC01\"}"));
    EXPECT_TRUE(r[1].body.contains("\"type\":0")) << "a missing type is sent as 0";
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    EXPECT_TRUE(info.contains(QStringLiteral(" - 线程启动")));
    EXPECT_TRUE(info.contains(QStringLiteral(" - url: ") + stub.url(QStringLiteral("/api/face/personinfo"))));
    EXPECT_EQ(info.count(QStringLiteral(" - tmpStr: {\"code\":\"0\"}")), 2);
    EXPECT_EQ(info.count(QStringLiteral("线程启动")), 1) << "lines are written once";
    EXPECT_EQ(logText(dayLog()).count(QStringLiteral("tmpStr: ")), 2);
}

// A refused post keeps the file; it is offered again on the next passes.
TEST_F(UploadThreadTest, ServerErrorKeepsTheFile)
{
    HttpStub stub;
    stub.answer = [](const HttpExchange &) { return HttpStub::response(500, "busy"); };
    configure(stub.url(QStringLiteral("/api/face/personinfo")));
    const QString a = push(QStringLiteral("110101199001011234.txt"), QStringLiteral("110101199001011234"));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return postsOf(stub, "110101199001011234") >= 2; }, 20000));
    EXPECT_TRUE(QFile::exists(a));
    stub.answer = [](const HttpExchange &) { return HttpStub::response(201, ""); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(a); }, 20000));
    stop();
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    EXPECT_EQ(info.count(QStringLiteral(" - 程序异常：HTTP 500 from ")), 1) << "logged when it starts, not per pass";
    EXPECT_EQ(info.count(QStringLiteral(" - 上传恢复正常：")), 1) << "and when it ends";
    EXPECT_EQ(logText(dayLog()).count(QStringLiteral("tmpStr: busy")), 1);
}

// A connection that ends without an answer keeps the file, the thread goes on
// and delivers it once the service answers.
TEST_F(UploadThreadTest, NetworkErrorKeepsTheFileAndRetries)
{
    HttpStub stub;
    stub.answer = [](const HttpExchange &) { return QByteArray(); };
    configure(stub.url(QStringLiteral("/p")));
    const QString a = push(QStringLiteral("110101199001011234.txt"), QStringLiteral("110101199001011234"));
    const QString b = push(QStringLiteral("220101199001011234.txt"), QStringLiteral("220101199001011234"));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stub.requests().size() >= 3; }, 20000));
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_EQ(postsOf(stub, "220101199001011234"), 0) << "a pass ends at the first failed exchange";
    EXPECT_FALSE(logText(QStringLiteral("InfoUpload.txt")).contains(QStringLiteral("tmpStr: ")));
    stub.answer = [](const HttpExchange &) { return HttpStub::response(200, "ok"); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(a) && !QFile::exists(b); }, 20000));
    EXPECT_TRUE(thread->isRunning());
    stop();
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    EXPECT_EQ(info.count(QStringLiteral(" - 程序异常：no answer from ")), 1) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral(" - 上传恢复正常：")), 1);
    EXPECT_EQ(postsOf(stub, "110101199001011234"), stub.requests().size() - 1) << "each dropped post went out once";
}

// A file that can never be sent leaves UpData with one log line; the others
// still go, and later passes neither offer nor log it again.
TEST_F(UploadThreadTest, NeverSendableFileIsMovedAsideWithOneLine)
{
    HttpStub stub;
    configure(stub.url(QStringLiteral("/p")));
    const QString bad = push(QStringLiteral("sub/1bad.txt"), QStringLiteral("1"), "x");
    const QString good = push(QStringLiteral("2good.txt"), QStringLiteral("2"));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(good); }, 20000));
    const QString later = root.filePath(QStringLiteral("UpData/3later.txt"));
    ASSERT_TRUE(QFile::rename(push(QStringLiteral("3later.dat"), QStringLiteral("3")), later));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(later); }, 20000)) << "a later pass";
    EXPECT_TRUE(thread->isRunning());
    stop();
    EXPECT_FALSE(QFile::exists(bad));
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("UpData/Refused/1bad.txt"))));
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    EXPECT_EQ(info.count(QStringLiteral("程序异常：'x' is not a valid integer value，文件移至 ")), 1) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("程序异常：")), 1);
    EXPECT_EQ(postsOf(stub, "1"), 0);
    EXPECT_EQ(stub.requests().size(), 2);
}

// A 2xx whose reply breaks off is no delivery: the file stays until an
// exchange completes.
TEST_F(UploadThreadTest, CutOffReplyKeepsTheFile)
{
    HttpStub stub;
    stub.answer = [](const HttpExchange &) -> QByteArray { return "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"co"; };
    configure(stub.url(QStringLiteral("/p")));
    const QString a = push(QStringLiteral("110101199001011234.txt"), QStringLiteral("110101199001011234"));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return postsOf(stub, "110101199001011234") >= 2; }, 20000));
    EXPECT_TRUE(QFile::exists(a));
    stub.answer = [](const HttpExchange &) { return HttpStub::response(200, "ok"); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(a); }, 20000));
    stop();
    EXPECT_EQ(logText(QStringLiteral("InfoUpload.txt")).count(QStringLiteral(" - 程序异常：")), 1);
}

// A log that cannot be written after a delivery must not bring the delivered
// file back: it is deleted and posted once.
TEST_F(UploadThreadTest, UnwritableLogDoesNotResendADeliveredFile)
{
    HttpStub stub;
    configure(stub.url(QStringLiteral("/p")));
    start();
    const QString day = root.filePath(QStringLiteral("Log/") + dayLog());
    ASSERT_TRUE(QTest::qWaitFor([&] { return logText(dayLog()).contains(QStringLiteral("url: ")); }, 20000));
    ASSERT_TRUE(QFile::remove(day));
    ASSERT_TRUE(QDir().mkpath(day));   // the day log can no longer be opened
    const QString a = push(QStringLiteral("110101199001011234.txt"), QStringLiteral("110101199001011234"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(a); }, 20000));
    const QString b = push(QStringLiteral("220101199001011234.txt"), QStringLiteral("220101199001011234"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(b); }, 20000)) << "later passes go on";
    stop();
    EXPECT_EQ(postsOf(stub, "110101199001011234"), 1);
}

class RefusedAnswerTest : public UploadThreadTest, public testing::WithParamInterface<int> {};

// An answer that rejects the file itself moves it aside with one line, so the
// files behind it still go.
TEST_P(RefusedAnswerTest, RejectedFileMovesAsideAndTheRestGo)
{
    HttpStub stub;
    const int status = GetParam();
    stub.answer = [status](const HttpExchange &e) {
        return HttpStub::response(e.body.contains("\"idcard\":\"1\"") ? status : 200, "{}");
    };
    configure(stub.url(QStringLiteral("/p")));
    const QString bad = push(QStringLiteral("1bad.txt"), QStringLiteral("1"));
    const QString good = push(QStringLiteral("2good.txt"), QStringLiteral("2"));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(good); }, 20000));
    stop();
    EXPECT_FALSE(QFile::exists(bad));
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("UpData/Refused/1bad.txt"))));
    EXPECT_EQ(postsOf(stub, "1"), 1);
    EXPECT_EQ(logText(QStringLiteral("InfoUpload.txt")).count(QStringLiteral(" - 程序异常：HTTP %1 from ").arg(status)), 1);
}

INSTANTIATE_TEST_SUITE_P(Statuses, RefusedAnswerTest, testing::Values(400, 413, 415, 422));

TEST_F(UploadThreadTest, EmptyAddressSendsNothing)
{
    configure(QString());
    push(QStringLiteral("110101199001011234.txt"), QStringLiteral("110101199001011234"));
    start();
    ASSERT_TRUE(thread->wait(10000));
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    EXPECT_TRUE(info.contains(QStringLiteral(" - 线程启动\r\n")));
    EXPECT_TRUE(info.contains(QStringLiteral(" - 上传地址为空\r\n")));
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("UpData/110101199001011234.txt"))));
}

} // namespace
