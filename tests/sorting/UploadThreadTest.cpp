#include "FileFaults.h"
#include "HttpStub.h"

#include "UnitInformationUpload.h"

#include "Gbk.h"
#include "IniFile.h"
#include "JSON.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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
    void start(int requestTimeoutMs = 30000, int postPauseMs = 10)
    {
        thread = std::make_unique<InformationUpload>(root.path());
        thread->PostPauseMs = postPauseMs;
        thread->PassPauseMs = 100;
        thread->RequestTimeoutMs = requestTimeoutMs;
        thread->start();
    }
    // The pass in which a request came, recorded by the stub's answer.
    void notePass(const HttpExchange &e)
    {
        const int pass = thread->passCount();
        QMutexLocker lock(&passLock);
        passes.append({idOf(e), pass});
    }
    QList<int> passesOf(const QByteArray &number)
    {
        QMutexLocker lock(&passLock);
        QList<int> out;
        for (const auto &[id, pass] : passes)
            if (id == number)
                out << pass;
        return out;
    }
    static QByteArray idOf(const HttpExchange &e)
    {
        const QByteArray key = "\"idcard\":\"";
        const qsizetype at = e.body.indexOf(key);
        if (at < 0)
            return {};
        const qsizetype from = at + key.size();
        return e.body.mid(from, e.body.indexOf('"', from) - from);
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
    QMutex passLock;
    QList<std::pair<QByteArray, int>> passes;
};

TEST(PersonInfoJsonTest, MembersInOrderEscapedByTheWriter)
{
    EXPECT_EQ(PersonInfoJson(QStringLiteral("1\"x"), QStringLiteral("张三"), 0, QStringLiteral("a%2Bb/c="),
                             QStringLiteral("M")),
              QByteArray("{\"idcard\":\"1\\\"x\",\"name\":\"") + QStringLiteral("张三").toUtf8()
                  + QByteArray("\",\"type\":0,\"TesterIdPicture\":\"a%2Bb\\/c=\",\"clientid\":\"M\"}"));
}

// Whether `body` is JSON as a strict reader takes it: QJsonDocument parses it,
// and no control byte stands raw (QJsonDocument lets one pass inside a
// string; RFC 8259 readers such as Python's or Go's refuse it).
bool strictJson(const QByteArray &body, QJsonDocument *doc = nullptr)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(body, &error);
    if (doc)
        *doc = parsed;
    return error.error == QJsonParseError::NoError
           && std::none_of(body.cbegin(), body.cend(), [](char c) { return quint8(c) < 0x20; });
}

struct NameCase {
    const char *name;
    QByteArray text;   // UTF-8
    friend void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }
};
class PersonInfoNameTest : public testing::TestWithParam<NameCase> {};

// Whatever characters a name holds, the push is JSON a strict reader takes,
// and the name comes back as it was: a backslash or quote after a Chinese
// character whose last UTF-8 byte could lead a GBK pair is escaped too.
TEST_P(PersonInfoNameTest, StrictJsonThatGivesTheNameBack)
{
    const QString name = QString::fromUtf8(GetParam().text);
    const QByteArray body = PersonInfoJson(QStringLiteral("110101199001011234"), name, 1,
                                           QStringLiteral("Qk0%2Babc/de=="), QStringLiteral("MC01"));
    QJsonDocument doc;
    ASSERT_TRUE(strictJson(body, &doc)) << body.toStdString();
    const QJsonObject o = doc.object();
    EXPECT_EQ(o.value(QStringLiteral("name")).toString(), name) << body.toStdString();
    EXPECT_EQ(o.value(QStringLiteral("idcard")).toString(), QStringLiteral("110101199001011234"));
    EXPECT_EQ(o.value(QStringLiteral("type")).toInteger(), 1);
    EXPECT_EQ(o.value(QStringLiteral("TesterIdPicture")).toString(), QStringLiteral("Qk0%2Babc/de=="));
    EXPECT_EQ(o.value(QStringLiteral("clientid")).toString(), QStringLiteral("MC01"));
    EXPECT_EQ(o.keys().size(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PersonInfoNameTest,
    testing::Values(NameCase{"BackslashAfterWang", "王\\五"}, NameCase{"QuoteAfterLi", "李\"四"},
                    NameCase{"EscapedQuoteAfterLi", "李\\\"四"}, NameCase{"TrailingBackslash", "王\\"},
                    NameCase{"DoubleBackslash", "王\\\\五"}, NameCase{"SlashAfterZhang", "张/三"},
                    NameCase{"LineBreaks", "赵\r\n六"}, NameCase{"TabAndFormFeed", "钱\t\f七"},
                    NameCase{"OtherControls", "孙\x01\x1f\x7f八"}, NameCase{"ZeroInside", QByteArray("周\0九", sizeof("周\0九") - 1)},
                    NameCase{"Backspace", "吴\b十"}, NameCase{"BeyondGbk", "\xf0\xa0\xae\xb7\\\"𠮷"},
                    NameCase{"LineSeparator", "郑\xe2\x80\xa8\\"}, NameCase{"PlainName", "欧阳娜娜"},
                    NameCase{"Empty", ""}),
    [](const testing::TestParamInfo<NameCase> &i) { return std::string(i.param.name); });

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
    const QString failure = QStringLiteral(" - 程序异常：HTTP 500 from ") + stub.url(QStringLiteral("/api/face/personinfo"));
    EXPECT_EQ(info.count(failure + QStringLiteral("\r\n")), 1) << "logged when it starts, not per pass";
    EXPECT_EQ(info.count(failure + QStringLiteral("（又出现")), 1) << "and when it ends, with its count";
    EXPECT_EQ(info.count(QStringLiteral("已恢复）")), 1);
    EXPECT_EQ(logText(dayLog()).count(QStringLiteral("tmpStr: busy")), 1);
}

// A connection that ends without an answer keeps the file and ends the pass:
// a service that is down gets one post a pass. The thread goes on and
// delivers every file, once each, when the service answers again.
TEST_F(UploadThreadTest, NetworkErrorEndsThePassAndRetries)
{
    HttpStub stub;
    stub.answer = [this](const HttpExchange &e) {
        notePass(e);
        return QByteArray();
    };
    configure(stub.url(QStringLiteral("/p")));
    const QString a = push(QStringLiteral("110101199001011234.txt"), QStringLiteral("110101199001011234"));
    const QString b = push(QStringLiteral("220101199001011234.txt"), QStringLiteral("220101199001011234"));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stub.requests().size() >= 4; }, 20000));
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    QList<int> seen = passesOf("110101199001011234") + passesOf("220101199001011234");
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "one post a pass";
    EXPECT_FALSE(logText(QStringLiteral("InfoUpload.txt")).contains(QStringLiteral("tmpStr: ")));
    QAtomicInt taken;
    stub.answer = [&](const HttpExchange &e) {
        taken.fetchAndAddRelaxed(e.body.isEmpty() ? 0 : 1);
        return HttpStub::response(200, "ok");
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(a) && !QFile::exists(b); }, 20000));
    EXPECT_TRUE(thread->isRunning());
    stop();
    EXPECT_EQ(taken.loadRelaxed(), 2) << "each file posted once after the service came back";
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    const QString failure = QStringLiteral(" - 程序异常：no answer from ") + stub.url(QStringLiteral("/p"));
    EXPECT_EQ(info.count(failure + QStringLiteral("\r\n")), 1) << info.toStdString();
    EXPECT_EQ(info.count(failure + QStringLiteral("（又出现")), 1) << "its end";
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
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    EXPECT_EQ(info.count(QStringLiteral(" - 程序异常：HTTP 200 cut off from ") + stub.url(QStringLiteral("/p"))
                         + QStringLiteral("\r\n")),
              1);
    EXPECT_EQ(info.count(QStringLiteral("已恢复）")), 1);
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
        return e.body.contains("\"idcard\":\"1\"") ? HttpStub::response(status, "{\"code\":1,\"msg\":\"bad photo\"}")
                                                    : HttpStub::response(200, "");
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
    EXPECT_EQ(logText(dayLog()).count(QStringLiteral(" - tmpStr: {\"code\":1,\"msg\":\"bad photo\"}\r\n")), 1)
        << "the reply of a file set aside is logged";
}

INSTANTIATE_TEST_SUITE_P(Statuses, RefusedAnswerTest, testing::Values(400, 413, 415, 422));

// The real thread against a service that reads its JSON strictly, as many
// do: names with a backslash or quote after a Chinese character, a slash or a
// control character are taken, none is refused with 400, and the service
// reads each name as the slip wrote it.
TEST_F(UploadThreadTest, StrictServiceTakesEveryName)
{
    const QStringList names{QString::fromUtf8("王\\五"), QString::fromUtf8("李\\\"四"), QString::fromUtf8("张/三"),
                            QString::fromUtf8("孙\x01八"), QString::fromUtf8("王\\")};
    HttpStub stub;
    QMutex lock;
    QStringList received;
    stub.answer = [&](const HttpExchange &e) {
        QJsonDocument doc;
        if (!strictJson(e.body, &doc))
            return HttpStub::response(400, "{\"code\":400}");
        QMutexLocker locked(&lock);
        received << doc.object().value(QStringLiteral("name")).toString();
        return HttpStub::response(200, "");
    };
    configure(stub.url(QStringLiteral("/api/face/personinfo")));
    QStringList files;
    for (int i = 0; i < names.size(); ++i) {
        files << push(QString::number(i) + QStringLiteral(".txt"), QString::number(i));
        vm::IniFile(files.last()).WriteString(QStringLiteral("default"), QStringLiteral("name"), names[i]);
    }
    start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::none_of(files.cbegin(), files.cend(), [](const QString &f) { return QFile::exists(f); }); },
        20000));
    stop();
    EXPECT_FALSE(QDir(root.filePath(QStringLiteral("UpData/Refused"))).exists());
    QMutexLocker locked(&lock);
    QStringList sorted = received;
    sorted.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(sorted, expected);
}

struct ServiceCase {
    const char *name;
    // Answers every request but the second file's post, which gets a 200.
    std::function<sorttest::StubReply(const HttpExchange &)> answer;
    bool delivered;        // the first file is taken in the end
    bool samePass;         // the second file goes in the pass of the first one's failure, not the next
    const char *failure;   // the failure's start line up to the address, or nullptr: none
    const char *reply;     // the reply logged once with it, or nullptr: no reply line
    const char *cookie;    // what the second file's post carries in "Cookie: ", or nullptr: not asked
    friend void PrintTo(const ServiceCase &c, std::ostream *os) { *os << c.name; }
};

sorttest::StubReply status(int code, const QByteArray &body, const QByteArray &headers = {})
{
    return HttpStub::response(code, body, headers);
}
sorttest::StubReply slow(int ms, sorttest::StubReply r)
{
    r.delayMs = ms;
    return r;
}

// The post is answered with a redirect to a page that answers a GET with a
// success: the file's data reached nobody.
template <int Code>
sorttest::StubReply redirectToPage(const HttpExchange &e)
{
    return e.method == "POST" ? status(Code, "", "Location: /result\r\n") : status(200, "{\"code\":0}");
}

class ServiceBehaviourTest : public UploadThreadTest, public testing::WithParamInterface<ServiceCase> {};

// The real thread and client against a service answering as real ones can.
// A service that answers a file with an error keeps that file and goes on
// with the next one in the same pass; a service that does not answer ends the
// pass, and the next pass begins with the file that has not failed. Every
// failure is logged once however often it recurs, and no file is posted again
// after a complete 2xx.
TEST_P(ServiceBehaviourTest, OneFileNeverHoldsBackTheNext)
{
    const ServiceCase c = GetParam();
    HttpStub stub;
    stub.answer = [this, c](const HttpExchange &e) -> sorttest::StubReply {
        if (e.method == "POST")
            notePass(e);
        if (idOf(e) == "2")
            return HttpStub::response(200, "");
        return c.answer(e);
    };
    const QString address = stub.url(QStringLiteral("/api/face/personinfo"));
    configure(address);
    const QString first = push(QStringLiteral("1first.txt"), QStringLiteral("1"));
    const QString second = push(QStringLiteral("2second.txt"), QStringLiteral("2"));
    start(2500);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !QFile::exists(second) && (c.delivered ? !QFile::exists(first) : passesOf("1").size() >= 3); },
        30000));
    stop();

    EXPECT_EQ(QFile::exists(first), !c.delivered);
    ASSERT_EQ(passesOf("2").size(), 1) << "posted once, delivered at once";
    ASSERT_FALSE(passesOf("1").isEmpty());
    EXPECT_EQ(passesOf("2").first(), passesOf("1").first() + (c.samePass ? 0 : 1));
    if (c.delivered)
        EXPECT_EQ(passesOf("1").size(), 1);

    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    if (c.failure) {
        EXPECT_EQ(info.count(QStringLiteral(" - ") + QString::fromUtf8(c.failure) + address + QStringLiteral("\r\n")), 1)
            << info.toStdString();
        EXPECT_EQ(info.count(QStringLiteral(" - 程序异常：")), 1) << "one line however often it recurred";
    } else {
        EXPECT_FALSE(info.contains(QStringLiteral("程序异常"))) << info.toStdString();
    }
    const QString day = logText(dayLog());
    if (c.reply)
        EXPECT_EQ(day.count(QStringLiteral(" - tmpStr: ") + QString::fromUtf8(c.reply) + QStringLiteral("\r\n")), 1);
    EXPECT_EQ(day.count(QStringLiteral("tmpStr: ")), c.reply ? 1 : 0);

    if (c.cookie) {
        for (const HttpExchange &e : stub.requests())
            if (idOf(e) == "2")
                EXPECT_EQ(e.headers.value("cookie"), QByteArray(c.cookie));
    }
}

const QByteArray kCutOff = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"co";

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceBehaviourTest,
    testing::Values(
        ServiceCase{"Status500WithBody", [](auto &) { return status(500, "busy"); }, false, true,
                    "程序异常：HTTP 500 from ", "busy", nullptr},
        ServiceCase{"Status500Empty", [](auto &) { return status(500, ""); }, false, true, "程序异常：HTTP 500 from ",
                    nullptr, nullptr},
        ServiceCase{"Status502WithBody", [](auto &) { return status(502, "<html>Bad Gateway</html>"); }, false, true,
                    "程序异常：HTTP 502 from ", "<html>Bad Gateway</html>", nullptr},
        ServiceCase{"Status502Empty", [](auto &) { return status(502, ""); }, false, true, "程序异常：HTTP 502 from ",
                    nullptr, nullptr},
        ServiceCase{"Status503WithBody", [](auto &) { return status(503, "{\"msg\":\"维护中\"}", "Retry-After: 120\r\n"); },
                    false, true, "程序异常：HTTP 503 from ", "{\"msg\":\"维护中\"}", nullptr},
        ServiceCase{"Status503Empty", [](auto &) { return status(503, ""); }, false, true, "程序异常：HTTP 503 from ",
                    nullptr, nullptr},
        ServiceCase{"RedirectEveryRequest", [](auto &) { return status(302, "", "Location: /loop\r\n"); }, false, true,
                    "程序异常：HTTP 302 from ", nullptr, nullptr},
        ServiceCase{"Redirect301ToAPage", redirectToPage<301>, false, true, "程序异常：HTTP 301 from ",
                    "{\"code\":0}", nullptr},
        ServiceCase{"Redirect302ToAPage", redirectToPage<302>, false, true, "程序异常：HTTP 302 from ",
                    "{\"code\":0}", nullptr},
        ServiceCase{"Redirect303ToAPage", redirectToPage<303>, false, true, "程序异常：HTTP 303 from ",
                    "{\"code\":0}", nullptr},
        ServiceCase{"Redirect307ToAPage", redirectToPage<307>, false, true, "程序异常：HTTP 307 from ",
                    nullptr, nullptr},
        ServiceCase{"Redirect308ToAPage", redirectToPage<308>, false, true, "程序异常：HTTP 308 from ",
                    nullptr, nullptr},
        ServiceCase{"SlowAnswer", [](auto &) { return slow(200, status(200, "")); }, true, true, nullptr, nullptr,
                    nullptr},
        ServiceCase{"NoAnswerInTime", [](auto &) { return slow(8000, status(200, "")); }, false, false,
                    "程序异常：no answer from ", nullptr, nullptr},
        ServiceCase{"DroppedConnection", [](auto &) { return sorttest::StubReply(); }, false, false,
                    "程序异常：no answer from ", nullptr, nullptr},
        ServiceCase{"CutOffReply", [](auto &) { return sorttest::StubReply(kCutOff); }, false, false,
                    "程序异常：HTTP 200 cut off from ", nullptr, nullptr},
        ServiceCase{"EndlessReply",
                    [](auto &) {
                        sorttest::StubReply r("HTTP/1.1 200 OK\r\n\r\n");
                        r.endless = QByteArray(8192, 'a');
                        return r;
                    },
                    false, false, "程序异常：reply too long from ", nullptr, nullptr},
        ServiceCase{"CookieExpiresWithoutGmt",
                    [](auto &) { return status(200, "", "Set-Cookie: sid=1; expires=Thu, 01 Jan 1970 00:00:00 +0000\r\n"); },
                    true, true, nullptr, nullptr, "sid=1"},
        ServiceCase{"CookieExpiresInThePast",
                    [](auto &) { return status(200, "", "Set-Cookie: sid=1; expires=Thu, 01-Jan-1970 00:00:01 GMT\r\n"); },
                    true, true, nullptr, nullptr, ""},
        ServiceCase{"CookieExpiresUnreadable",
                    [](auto &) { return status(200, "", "Set-Cookie: sid=1; expires=next week GMT; path=/\r\n"); }, true,
                    true, nullptr, nullptr, ""},
        ServiceCase{"CookieExpiresLater",
                    [](auto &) {
                        return status(200, "", "Set-Cookie: sid=1; Expires=Fri, 31 Dec 2100 23:59:59 GMT; HttpOnly\r\n");
                    },
                    true, true, nullptr, nullptr, "sid=1"}),
    [](const testing::TestParamInfo<ServiceCase> &i) { return std::string(i.param.name); });

// A folder of many files whose first always fails: the others are delivered
// in the same pass or the next, each posted once, and the failure that repeats
// on every pass writes one line with its reply, not one a pass.
TEST_F(UploadThreadTest, FirstFileFailingForeverHoldsBackNone)
{
    constexpr int kFiles = 300;
    HttpStub stub;
    stub.answer = [this](const HttpExchange &e) {
        notePass(e);
        return idOf(e) == "000" ? HttpStub::response(500, "busy") : HttpStub::response(200, "");
    };
    configure(stub.url(QStringLiteral("/p")));
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        const QString id = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        files << push(id + QStringLiteral(".txt"), id);
    }
    start(30000, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::none_of(files.cbegin() + 1, files.cend(), [](const QString &f) { return QFile::exists(f); }); },
        60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return passesOf("000").size() >= 4; }, 20000));
    stop();

    EXPECT_TRUE(QFile::exists(files.first()));
    for (int i = 1; i < kFiles; ++i) {
        const QList<int> seen = passesOf(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1());
        ASSERT_EQ(seen.size(), 1) << "file " << i;
        EXPECT_LE(seen.first(), 2) << "file " << i;
    }
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    EXPECT_EQ(info.count(QStringLiteral("程序异常：HTTP 500 from ")), 1) << info.toStdString();
    EXPECT_EQ(logText(dayLog()).count(QStringLiteral("tmpStr: busy")), 1);
    EXPECT_LE(info.count(QStringLiteral("\r\n")), 4) << "start, address, failure; nothing per pass or per file";
}

// A service that answers each post with a redirect to a result page has
// taken none of them, however well the page answers: every file stays, each
// is posted once a pass (the ninth and later ones too, for the client never
// runs out of redirects), and the failure writes one line.
TEST_F(UploadThreadTest, RedirectedPushesAllStay)
{
    HttpStub stub;
    stub.answer = [this](const HttpExchange &e) {
        if (e.method != "POST")
            return HttpStub::response(200, "{\"code\":0}");
        notePass(e);
        return HttpStub::response(302, "", "Location: /result\r\n");
    };
    const QString address = stub.url(QStringLiteral("/p"));
    configure(address);
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << push(QStringLiteral("%1.txt").arg(i + 10), QString::number(i + 10));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return passesOf("21").size() >= 2; }, 30000));
    stop();
    EXPECT_TRUE(std::all_of(files.cbegin(), files.cend(), [](const QString &f) { return QFile::exists(f); }));
    for (int i = 10; i < 22; ++i) {
        const QList<int> seen = passesOf(QByteArray::number(i));
        ASSERT_GE(seen.size(), 1) << "file " << i;
        EXPECT_EQ(QSet<int>(seen.cbegin(), seen.cend()).size(), seen.size()) << "file " << i << " twice in a pass";
    }
    const QList<HttpExchange> r = stub.requests();
    EXPECT_EQ(std::count_if(r.cbegin(), r.cend(), [](const HttpExchange &e) { return e.method == "POST"; }),
              std::count_if(r.cbegin(), r.cend(), [](const HttpExchange &e) { return e.path == "/result"; }))
        << "every redirect followed";
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    EXPECT_EQ(info.count(QStringLiteral(" - 程序异常：HTTP 302 from ") + address + QStringLiteral("\r\n")), 1)
        << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("程序异常：")), 1) << info.toStdString();
}

struct TlsCase {
    const char *name;
    bool trusted;   // the kiosk trusts the service's certificate
    const char *certifiedName = "IP:127.0.0.1";   // the name the certificate is for
    int days = 2;   // of validity from now; fewer than none: expired
    // A certificate the kiosk trusts for the service's address, still valid.
    bool good() const { return trusted && QByteArray(certifiedName) == "IP:127.0.0.1" && days > 0; }
};
void PrintTo(const TlsCase &c, std::ostream *os) { *os << c.name; }

// The kiosk's trusted certificates as the test leaves them: as it found them.
class TlsTest : public UploadThreadTest {
protected:
    void TearDown() override
    {
        UploadThreadTest::TearDown();
        QSslConfiguration::setDefaultConfiguration(m_default);
    }
    void trust(const QSslCertificate &certificate)
    {
        QSslConfiguration client = m_default;
        client.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(client);
    }
    const QSslConfiguration m_default = QSslConfiguration::defaultConfiguration();
};

class TlsServiceTest : public TlsTest, public testing::WithParamInterface<TlsCase> {};

// An https address on the service's own port is sent over TLS: the service
// reads the file only after a handshake with its certificate. A certificate
// the kiosk does not trust, one for another name or one expired, though
// trusted, gets nothing; the file waits, logged once.
TEST_P(TlsServiceTest, HttpsAddressOnItsOwnPortIsEncrypted)
{
    QTemporaryDir certDir;
    const sorttest::TestCertificate cert = sorttest::makeTestCertificate(
        certDir.path(), QString::fromLatin1(GetParam().certifiedName), GetParam().days);
    ASSERT_TRUE(cert.error.isEmpty()) << cert.error.toStdString();
    if (GetParam().trusted)
        trust(cert.certificate);
    HttpStub stub(QHostAddress(QHostAddress::LocalHost), cert.server);
    ASSERT_NE(stub.port(), 443);
    ASSERT_NE(stub.port(), 8009);
    const QString address = stub.url(QStringLiteral("/api/face/personinfo"));
    ASSERT_TRUE(address.startsWith(QStringLiteral("https://127.0.0.1:")));
    configure(address);
    const QString file = push(QStringLiteral("110101199001011234.txt"), QStringLiteral("110101199001011234"));
    start();
    const QString info = [&] {
        if (GetParam().good())
            EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(file); }, 20000));
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return thread->passCount() >= 4; }, 20000));
        stop();
        return logText(QStringLiteral("InfoUpload.txt"));
    }();

    const QList<HttpExchange> r = stub.requests();
    if (GetParam().good()) {
        ASSERT_EQ(r.size(), 1);
        EXPECT_TRUE(r[0].encrypted);
        EXPECT_EQ(r[0].method, "POST");
        EXPECT_EQ(idOf(r[0]), "110101199001011234");
        EXPECT_FALSE(info.contains(QStringLiteral("程序异常"))) << info.toStdString();
    } else {
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_TRUE(r.isEmpty()) << "nothing read past a refused handshake";
        EXPECT_EQ(info.count(QStringLiteral(" - 程序异常：no secure connection to ") + address + QStringLiteral("\r\n")), 1)
            << info.toStdString();
        EXPECT_EQ(info.count(QStringLiteral("程序异常：")), 1) << info.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Certificates, TlsServiceTest,
                         testing::Values(TlsCase{"Trusted", true}, TlsCase{"Untrusted", false},
                                         TlsCase{"TrustedForAnotherName", true, "DNS:face.example"},
                                         TlsCase{"TrustedButExpired", true, "IP:127.0.0.1", -1}),
                         [](const testing::TestParamInfo<TlsCase> &i) { return std::string(i.param.name); });

// A post over TLS that the service redirects to a plain address is not
// followed there: the exchange never goes on in clear text (with the cookies
// the service set). The file stays, logged once.
TEST_F(TlsTest, RedirectFromTlsToPlainTextIsNotFollowed)
{
    QTemporaryDir certDir;
    const sorttest::TestCertificate cert = sorttest::makeTestCertificate(certDir.path());
    ASSERT_TRUE(cert.error.isEmpty()) << cert.error.toStdString();
    trust(cert.certificate);
    HttpStub plain;
    plain.answer = [](const HttpExchange &) { return HttpStub::response(200, "{\"code\":0}"); };
    HttpStub stub(QHostAddress(QHostAddress::LocalHost), cert.server);
    const QByteArray page = plain.url(QStringLiteral("/result")).toLatin1();
    stub.answer = [this, page](const HttpExchange &e) {
        notePass(e);
        return HttpStub::response(302, "", "Set-Cookie: sid=secret\r\nLocation: " + page + "\r\n");
    };
    const QString address = stub.url(QStringLiteral("/api/face/personinfo"));
    configure(address);
    const QString file = push(QStringLiteral("110101199001011234.txt"), QStringLiteral("110101199001011234"));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return passesOf("110101199001011234").size() >= 2; }, 20000));
    stop();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(plain.requests().isEmpty()) << "nothing in clear text";
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    EXPECT_EQ(info.count(QStringLiteral(" - 程序异常：HTTP 302 from ") + address + QStringLiteral("\r\n")), 1)
        << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("程序异常：")), 1) << info.toStdString();
}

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


struct SpecialCase {
    const char *name;
    // Makes the entries in `upData` (an `outside` folder holds a push file
    // "9.txt" for number 9); returns the names it made there.
    std::function<QStringList(const QString &upData, const QString &outside)> make;
    friend void PrintTo(const SpecialCase &c, std::ostream *os) { *os << c.name; }
};

bool symlinkTo(const QString &target, const QString &at)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

class SpecialEntryTest : public UploadThreadTest, public testing::WithParamInterface<SpecialCase> {
protected:
    // The socket stays bound while the thread runs.
    int socketFd = -1;
    void TearDown() override
    {
        UploadThreadTest::TearDown();
        if (socketFd >= 0)
            ::close(socketFd);
    }
};

// What a shared folder can hold beside a push file: the thread takes only the
// push file, posts it once, touches nothing outside the folder, logs each
// entry it passes over once (not at every pass), and still answers a stop.
TEST_P(SpecialEntryTest, OnlyThePushFileGoesAndNothingOutsideIsTouched)
{
    HttpStub stub;
    configure(stub.url(QStringLiteral("/p")));
    const QString upData = root.filePath(QStringLiteral("UpData"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    {
        vm::IniFile ini(outside + QStringLiteral("/9.txt"));
        ASSERT_TRUE(ini.WriteString(QStringLiteral("default"), QStringLiteral("idcard"), QStringLiteral("9")));
    }
    const QByteArray outsideBytes = [&] {
        QFile f(outside + QStringLiteral("/9.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QStringList made;
    if (QLatin1String(GetParam().name) == QLatin1String("Socket")) {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(upData + QStringLiteral("/sock.txt"));
        ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(socketFd, 1), 0);
        made << QStringLiteral("sock.txt");
    } else {
        made = GetParam().make(upData, outside);
    }
    ASSERT_FALSE(made.isEmpty());
    const QString good = push(QStringLiteral("zgood.txt"), QStringLiteral("1"));

    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(good); }, 20000));
    const int after = thread->passCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->passCount() >= after + 3; }, 20000));
    thread->requestInterruption();
    ASSERT_TRUE(thread->wait(30000)) << "the thread answers a stop";
    thread.reset();

    EXPECT_EQ(postsOf(stub, "1"), 1);
    EXPECT_EQ(postsOf(stub, "9"), 0) << "nothing outside is read";
    EXPECT_EQ(stub.requests().size(), 1);
    QFile o(outside + QStringLiteral("/9.txt"));
    ASSERT_TRUE(o.open(QIODevice::ReadOnly)) << "nothing outside is deleted";
    EXPECT_EQ(o.readAll(), outsideBytes);
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    for (const QString &name : made) {
        EXPECT_TRUE(QFileInfo(upData + QLatin1Char('/') + name).isSymLink()
                    || QFileInfo::exists(upData + QLatin1Char('/') + name))
            << "left in place: " << name.toStdString();
        EXPECT_EQ(info.count(QStringLiteral(" - 程序异常：") + upData + QLatin1Char('/') + name + QStringLiteral(" passed over: ")), 1)
            << name.toStdString() << "\n" << info.toStdString();
    }
    EXPECT_EQ(info.count(QStringLiteral("程序异常：")), made.size()) << info.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpecialEntryTest,
    testing::Values(
        SpecialCase{"NamedPipe",
                    [](const QString &up, const QString &) {
                        return ::mkfifo(QFile::encodeName(up + QStringLiteral("/pipe.txt")).constData(), 0644) == 0
                                   ? QStringList{QStringLiteral("pipe.txt")}
                                   : QStringList();
                    }},
        SpecialCase{"Socket", nullptr},
        SpecialCase{"LinksBackToTheFolder",
                    [](const QString &up, const QString &) {
                        return symlinkTo(QStringLiteral("."), up + QStringLiteral("/a"))
                                       && symlinkTo(QStringLiteral("."), up + QStringLiteral("/sub/b"))
                                       && symlinkTo(QStringLiteral(".."), up + QStringLiteral("/c"))
                                   ? QStringList{QStringLiteral("a"), QStringLiteral("sub/b"), QStringLiteral("c")}
                                   : QStringList();
                    }},
        SpecialCase{"LinkToAnOutsideFolder",
                    [](const QString &up, const QString &outside) {
                        return symlinkTo(outside, up + QStringLiteral("/out")) ? QStringList{QStringLiteral("out")}
                                                                               : QStringList();
                    }},
        SpecialCase{"LinkToAnOutsideFile",
                    [](const QString &up, const QString &outside) {
                        return symlinkTo(outside + QStringLiteral("/9.txt"), up + QStringLiteral("/9.txt"))
                                   ? QStringList{QStringLiteral("9.txt")}
                                   : QStringList();
                    }},
        SpecialCase{"DanglingLink",
                    [](const QString &up, const QString &outside) {
                        return symlinkTo(outside + QStringLiteral("/none.txt"), up + QStringLiteral("/gone.txt"))
                                   ? QStringList{QStringLiteral("gone.txt")}
                                   : QStringList();
                    }}),
    [](const testing::TestParamInfo<SpecialCase> &i) { return std::string(i.param.name); });

class UndeletableTest : public UploadThreadTest, public testing::WithParamInterface<bool> {};

// A delivered file in a folder where it cannot be deleted: posted once,
// logged once with the reason, and offered again only when the slip leaves a
// new one. The folder is made read-only by a bind mount where the test may
// mount, and through the file layer always.
TEST_P(UndeletableTest, DeliveredOnceAndLoggedOnce)
{
    HttpStub stub;
    configure(stub.url(QStringLiteral("/p")));
    const QString upData = root.filePath(QStringLiteral("UpData"));
    const QString file = push(QStringLiteral("110101199001011234.txt"), QStringLiteral("110101199001011234"));
    std::optional<vmtest::ScopedMount> mount;
    std::optional<vmtest::FileFaults> faults;
    if (GetParam()) {
        mount.emplace(vmtest::ScopedMount::readOnly(upData));
        if (!mount->mounted())
            GTEST_SKIP() << "no read-only mount here: " << mount->error().toStdString();
    } else {
        faults.emplace();
        faults->unlinkError = EROFS;
    }
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return postsOf(stub, "110101199001011234") >= 1; }, 20000));
    const int after = thread->passCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->passCount() >= after + 4; }, 20000));
    stop();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(postsOf(stub, "110101199001011234"), 1);
    const QString info = logText(QStringLiteral("InfoUpload.txt"));
    EXPECT_EQ(info.count(QStringLiteral(" - 程序异常：") + file + QStringLiteral(" cannot be deleted: Read-only file system")), 1)
        << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("程序异常：")), 1) << info.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Folder, UndeletableTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "ReadOnlyMount" : "UnlinkFailsInTheFileLayer");
                         });

// A new push file for the same person after an undeletable delivery is sent.
TEST_F(UploadThreadTest, ANewFileInPlaceOfAnUndeletableOneIsSent)
{
    HttpStub stub;
    configure(stub.url(QStringLiteral("/p")));
    vmtest::FileFaults faults;
    faults.unlinkError = EACCES;
    const QString file = push(QStringLiteral("1.txt"), QStringLiteral("1"));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return postsOf(stub, "1") >= 1; }, 20000));
    const QString fresh = push(QStringLiteral("1.new"), QStringLiteral("1"));
    vm::IniFile(fresh).WriteString(QStringLiteral("default"), QStringLiteral("name"), QStringLiteral("李四"));
    ASSERT_TRUE(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()) == 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return postsOf(stub, "1") >= 2; }, 20000));
    const int after = thread->passCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->passCount() >= after + 3; }, 20000));
    stop();
    EXPECT_EQ(postsOf(stub, "1"), 2);
}

} // namespace
