/*
 * Tests the sorting HTTP client THTTP, its cookie store TCookieMgr, HTTP date parsing and charset
 * decoding, most of them against a local HttpStub server. A stub test sets the stub's `answer`
 * callback, which returns raw reply bytes or a StubReply that resets the connection or keeps
 * sending. It then posts through a fresh THTTP and checks the returned text, lastStatus, completed
 * and tooLong, and the requests the stub recorded. Parameterized suites keep their cases in
 * tables, and each case's `name` labels its instance through PrintTo and the naming lambda. The
 * cookie tests build lists of Set-Cookie values with numbered and names, then compare which cookie
 * names are left.
 */
#include "HttpStub.h"

#include "CookieMgr.h"
#include "WinHttpClass.h"

#include "Gbk.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sorting;
using sorttest::HttpExchange;
using sorttest::HttpStub;

namespace {

struct PortCase {
    const char *address;
    bool secure;
    int port;
};
class SecurePortTest : public testing::TestWithParam<PortCase> {};

TEST_P(SecurePortTest, SecureByPortNumberOrScheme)
{
    // The flag starts as the opposite of the expected value, so the test passes only if requestUrl
    // writes the flag back.
    bool secure = !GetParam().secure;
    const QUrl url = THTTP::requestUrl(QString::fromLatin1(GetParam().address), &secure);
    EXPECT_EQ(secure, GetParam().secure);
    EXPECT_EQ(url.port(), GetParam().port);
    EXPECT_EQ(url.scheme(), GetParam().secure ? QStringLiteral("https") : QStringLiteral("http"));
}

// Both https addresses and the upper-case HTTPS one expect secure. The http addresses with port
// 8009 or 33000 also expect secure, while http with port 80 or 8080 does not, so the flag depends
// on the port as well as the scheme. An address with no port expects 443 or 80, following its
// scheme.
INSTANTIATE_TEST_SUITE_P(Ports, SecurePortTest,
                         testing::Values(PortCase{"https://face.local/api/face/personinfo", true, 443},
                                         PortCase{"http://face.local:8009/api", true, 8009},
                                         PortCase{"https://face.local:33000/api/face/personinfo", true, 33000},
                                         PortCase{"HTTPS://face.local:80/api", true, 80},
                                         PortCase{"http://face.local/api", false, 80},
                                         PortCase{"http://face.local:8080/api", false, 8080}));

// The store keeps only the name=value pair and drops path, HttpOnly, Domain and Max-Age. SID=2
// replaces sid but keeps the stored lower-case name and its place ahead of lang. An empty value
// removes a cookie, and a pair with an empty name is never added, so count stays 1.
TEST(CookieMgrTest, StoresPairsAndDropsAttributes)
{
    TCookieMgr jar;
    jar.ParseSetCookie(QStringLiteral("sid=1; path=/; HttpOnly"));
    EXPECT_EQ(jar.GetCookieHeader(), QStringLiteral("sid=1"));
    jar.ParseSetCookie(QStringLiteral("lang=zh; Domain=x; Max-Age=5"));
    jar.ParseSetCookie(QStringLiteral("SID=2"));
    EXPECT_EQ(jar.GetCookieHeader(), QStringLiteral("sid=2; lang=zh")) << "names match without regard to case";
    jar.ParseSetCookie(QStringLiteral("lang=; path=/"));
    EXPECT_EQ(jar.GetCookieHeader(), QStringLiteral("sid=2"));
    jar.ParseSetCookie(QStringLiteral("sid=3; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/"));
    EXPECT_EQ(jar.GetCookieHeader(), QString()) << "an expired cookie is removed";
    jar.ParseSetCookie(QStringLiteral("sid=4; expires=Fri, 31 Dec 2100 23:59:59 GMT"));
    EXPECT_EQ(jar.GetCookieHeader(), QStringLiteral("sid=4"));
    jar.AddCookiePair(QStringLiteral("=x"));
    EXPECT_EQ(jar.count(), 1);
}

struct ExpiryCase {
    const char *name;
    const char *header;
    // Each case starts from a stored sid=0, so a removal shows as an empty header and a rejected
    // new cookie leaves "sid=0".
    const char *stored;   // the cookie header afterwards; "sid=0" before
    friend void PrintTo(const ExpiryCase &c, std::ostream *os) { *os << c.name; }
};
class CookieExpiryTest : public testing::TestWithParam<ExpiryCase> {};

// A date the parser cannot read counts as the earliest date: the cookie
// expires. Without "GMT" there is no expiry text at all: the cookie stays.
TEST_P(CookieExpiryTest, ExpiryDecidesWhetherTheCookieStays)
{
    TCookieMgr jar;
    jar.ParseSetCookie(QStringLiteral("sid=0"));
    jar.ParseSetCookie(QString::fromLatin1(GetParam().header));
    EXPECT_EQ(jar.GetCookieHeader(), QString::fromLatin1(GetParam().stored));
}

// A new cookie with an unreadable date is not stored and leaves sid=0 alone. "expires=GMT" with no
// date removes the cookie. Lower-case "gmt" still marks expiry text, while a date with "+0000"
// instead of GMT is ignored and the cookie stays.
INSTANTIATE_TEST_SUITE_P(
    Table, CookieExpiryTest,
    testing::Values(ExpiryCase{"NoExpiry", "sid=1; path=/", "sid=1"},
                    ExpiryCase{"Future", "sid=1; expires=Fri, 31 Dec 2100 23:59:59 GMT; path=/", "sid=1"},
                    ExpiryCase{"Past", "sid=1; expires=Thu, 01-Jan-1970 00:00:01 GMT", ""},
                    ExpiryCase{"Unparseable", "sid=1; expires=someday soon GMT; path=/", ""},
                    ExpiryCase{"UnparseableNewCookie", "lang=zh; expires=31/12/2100 GMT", "sid=0"},
                    ExpiryCase{"EmptyDate", "sid=1; expires=GMT", ""},
                    ExpiryCase{"PastWithoutGmt", "sid=1; expires=Thu, 01 Jan 1970 00:00:00 +0000; path=/", "sid=1"},
                    ExpiryCase{"WordsWithoutGmt", "sid=1; expires=never", "sid=1"},
                    ExpiryCase{"LowerCaseGmtPast", "sid=1; Expires=Thu, 01-Jan-1970 00:00:01 gmt", ""}),
    [](const auto &info) { return std::string(info.param.name); });

struct CookieBoundCase {
    const char *name;
    // A function rather than a list, so the long lists are built only when their case runs.
    std::function<QStringList()> setCookies;   // Set-Cookie values, in the order they come
    QStringList kept;                          // the names left, in header order
    friend void PrintTo(const CookieBoundCase &c, std::ostream *os) { *os << c.name; }
};
class CookieBoundTest : public testing::TestWithParam<CookieBoundCase> {};

// Makes prefix+i=value for each i from `from` up to but not including `to`. For example,
// numbered("c", 0, 3) gives c0=v, c1=v and c2=v.
QStringList numbered(const QString &prefix, int from, int to, const QString &value = QStringLiteral("v"))
{
    QStringList out;
    for (int i = from; i < to; ++i)
        out << prefix + QString::number(i) + QLatin1Char('=') + value;
    return out;
}
// Same numbering as numbered, but names only, as they should appear in the kept list.
QStringList names(const QString &prefix, int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i)
        out << prefix + QString::number(i);
    return out;
}

// The store keeps at most 50 cookies of at most 4 KB each in a header of at
// most 8000 bytes; when it must drop some, the cookies set longest ago go.
TEST_P(CookieBoundTest, NewestKeptWithinTheBounds)
{
    TCookieMgr jar;
    for (const QString &h : GetParam().setCookies())
        jar.ParseSetCookie(h);
    const QString header = jar.GetCookieHeader();
    EXPECT_LE(header.size(), TCookieMgr::kMaxHeaderBytes);
    EXPECT_LE(jar.count(), TCookieMgr::kMaxCookies);
    QStringList kept;
    // Takes the text before the first '=' of each pair, so a value that holds '=' does not change
    // the name.
    for (const QString &c : header.split(QStringLiteral("; "), Qt::SkipEmptyParts))
        kept << c.section(QLatin1Char('='), 0, 0);
    EXPECT_EQ(kept, GetParam().kept);
}

// FiftyOfMany sets 1300 cookies and keeps the last 50, c1250 to c1299. In HeaderBytes each pair is
// 3003 bytes: two of them plus "; " make 6008 bytes, and three would make 9013, more than 8000, so
// only b4 and b5 stay. In SetAgainIsNewest, setting SID again makes sid newer than c0, so d0
// pushes out c0, yet sid keeps first place in the header. In RemovedMakesRoom, removing c0 leaves
// 49 cookies, so d0 fits without dropping c1.
INSTANTIATE_TEST_SUITE_P(
    Table, CookieBoundTest,
    testing::Values(
        CookieBoundCase{"FiftyOfMany", [] { return numbered(QStringLiteral("c"), 0, 1300); },
                        names(QStringLiteral("c"), 1250, 1300)},
        CookieBoundCase{"HeaderBytes", [] { return numbered(QStringLiteral("b"), 0, 6, QString(3000, QLatin1Char('x'))); },
                        names(QStringLiteral("b"), 4, 6)},
        CookieBoundCase{"OversizeNotStored",
                        [] {
                            // Both 4096-character values make pairs over 4 KB. The first is not
                            // stored, and the second leaves the earlier a=1 as it was.
                            return QStringList{QStringLiteral("a=1"), QStringLiteral("big=") + QString(4096, QLatin1Char('x')),
                                               QStringLiteral("a=") + QString(4096, QLatin1Char('y'))};
                        },
                        {QStringLiteral("a")}},
        CookieBoundCase{"SetAgainIsNewest",
                        [] {
                            return QStringList{QStringLiteral("sid=1")} + numbered(QStringLiteral("c"), 0, 49)
                                   + QStringList{QStringLiteral("SID=2")} + numbered(QStringLiteral("d"), 0, 1);
                        },
                        QStringList{QStringLiteral("sid")} + names(QStringLiteral("c"), 1, 49) + QStringList{QStringLiteral("d0")}},
        CookieBoundCase{"RemovedMakesRoom",
                        [] {
                            return numbered(QStringLiteral("c"), 0, 50) + QStringList{QStringLiteral("c0=; path=/")}
                                   + numbered(QStringLiteral("d"), 0, 1);
                        },
                        names(QStringLiteral("c"), 1, 50) + QStringList{QStringLiteral("d0")}}),
    [](const testing::TestParamInfo<CookieBoundCase> &i) { return std::string(i.param.name); });

// 07:28 GMT comes back as 15:28 local time, the same instant as the UTC value checked next. An
// empty or unreadable date gives an invalid QDateTime.
TEST(CookieMgrTest, HttpDatesAreSiteTime)
{
    const QDateTime t = HttpDateToDateTime(QStringLiteral("Wed, 21 Oct 2015 07:28:00 GMT"));
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t.time(), QTime(15, 28));
    EXPECT_EQ(t.toUTC(), QDateTime(QDate(2015, 10, 21), QTime(7, 28), Qt::UTC));
    EXPECT_FALSE(HttpDateToDateTime(QString()).isValid());
    EXPECT_FALSE(HttpDateToDateTime(QStringLiteral("not a date")).isValid());
}

struct CharsetCase {
    const char *name;
    const char *headers;
    QByteArray body;
    int mode;
    friend void PrintTo(const CharsetCase &c, std::ostream *os) { *os << c.name; }
};
class CharsetTest : public testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetTest, DetectChoosesTheMode)
{
    // The value starts at -1 so the test fails if decode does not report the mode it chose.
    int used = -1;
    THTTP::decode(GetParam().body, THTTP::Detect, QString::fromLatin1(GetParam().headers), &used);
    EXPECT_EQ(used, GetParam().mode);
}

// The header's charset wins over a meta tag in the body: GB2312 gives 1 even though the body says
// utf-8. A meta charset is used only when the header names none. Quotes around the name are
// accepted. "charset=" outside a meta tag is ignored and gives 0, as does no charset at all.
INSTANTIATE_TEST_SUITE_P(
    Modes, CharsetTest,
    testing::Values(CharsetCase{"HeaderGb2312", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GB2312\r\n",
                                "<meta charset=\"utf-8\">", 1},
                    CharsetCase{"MetaUtf8", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n",
                                "<html><meta charset=\"utf-8\"></html>", 2},
                    CharsetCase{"QuotedBig5", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset='big5'\r\n", "", 3},
                    CharsetCase{"CharsetOutsideMeta", "HTTP/1.1 200 OK\r\n", "<p>charset=utf-8</p>", 0},
                    CharsetCase{"Nothing", "HTTP/1.1 200 OK\r\n", "{}", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CharsetDecodeTest, ModesDecode)
{
    // Each mode decodes its own bytes for the same character: three UTF-8 bytes, the GBK bytes
    // from vm::toGbk with AsReceived, and two Big5 bytes.
    EXPECT_EQ(THTTP::decode(QByteArray("\xe4\xb8\xad"), THTTP::Utf8, {}), QStringLiteral("中"));
    EXPECT_EQ(THTTP::decode(vm::toGbk(QStringLiteral("中")), THTTP::AsReceived, {}), QStringLiteral("中"));
    EXPECT_EQ(THTTP::decode(QByteArray("\xa4\xa4"), THTTP::Big5, {}), QStringLiteral("中"));
}

TEST(HttpClientTest, OwnCookiesAndRelativeRedirects)
{
    HttpStub stub;
    int n = 0;
    stub.answer = [&](const HttpExchange &) -> QByteArray {
        // Three posts make five requests. Post one gets a 302 with a relative Location and a
        // cookie, and the client follows it with GET /next. Post two gets a 301 to an absolute
        // path and follows it to /abs/page, whose answer sets sid again with a past expiry. Post
        // three must therefore go out with an empty Cookie header.
        switch (n++) {
        case 0: return HttpStub::response(302, "", "Location: next\r\nSet-Cookie: sid=1; path=/; HttpOnly\r\n");
        case 1: return HttpStub::response(200, "{\"code\":0}");
        case 2: return HttpStub::response(301, "", "Location: /abs/page\r\n");
        default: return HttpStub::response(200, "x", "Set-Cookie: sid=9; expires=Thu, 01-Jan-1970 00:00:01 GMT\r\n");
        }
    };
    THTTP http;
    http.Referer = stub.url(QStringLiteral("/api/face/personinfo"));
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/api/face/personinfo")), "{}", THTTP::Utf8,
                        QStringLiteral("application/json; character")),
              QStringLiteral("{\"code\":0}"));
    EXPECT_EQ(http.lastStatus(), 200);
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/api/x")), "b", THTTP::Utf8, {}), QStringLiteral("x"));
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/api/y")), "c", THTTP::Utf8, {}), QStringLiteral("x"));

    const QList<HttpExchange> r = stub.requests();
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r[0].method, "POST");
    EXPECT_EQ(r[0].headers.value("content-type"), "application/json; character");
    EXPECT_EQ(r[0].headers.value("accept"), "*/*");
    EXPECT_EQ(r[0].headers.value("accept-language"), "zh-cn");
    EXPECT_EQ(r[0].headers.value("referer"), stub.url(QStringLiteral("/api/face/personinfo")).toUtf8());
    EXPECT_EQ(r[0].headers.value("user-agent"), THTTP::kDefaultUserAgent);
    EXPECT_EQ(r[0].headerNames, (QList<QByteArray>{"Accept", "Accept-Language", "Content-Type", "Referer", "User-Agent",
                                                   "Host", "Content-Length", "Connection"}))
        << "exactly the client's own headers: no Accept-Encoding, no Keep-Alive";
    // The Host header uses the numeric address and the stub's port, taken from the URL the stub
    // built.
    EXPECT_EQ(r[0].headers.value("host"), "127.0.0.1:" + QByteArray::number(stub.port()));
    EXPECT_EQ(r[0].headers.value("connection"), "close");
    EXPECT_EQ(r[1].method, "GET");
    EXPECT_EQ(r[1].path, "/next") << "relative to the base address";
    EXPECT_EQ(r[1].headers.value("cookie"), "sid=1");
    // Post two passed an empty content type, so the client falls back to form encoding.
    EXPECT_EQ(r[2].headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r[3].path, "/abs/page");
    EXPECT_EQ(r[4].headers.value("cookie"), "") << "the expired cookie was removed";
}

// Redirects are counted for each request: a service that answers every
// post with a redirect works for the client's whole life.
TEST(HttpClientTest, AtMostEightRedirectsForEachRequest)
{
    HttpStub stub;
    // Every request, followed redirects included, is answered with another relative redirect.
    stub.answer = [](const HttpExchange &) { return HttpStub::response(302, "", "Location: again\r\n"); };
    THTTP http;
    for (int post = 1; post <= 3; ++post) {
        EXPECT_EQ(http.Post(stub.url(QStringLiteral("/start")), "x", THTTP::Utf8, {}), QString());
        // Each post makes 1 request plus 8 redirects, so the recorded total after post n is 9n: 9,
        // 18, 27. Post three still following all eight shows that the count starts again for each
        // post.
        EXPECT_EQ(stub.requests().size(), 9 * post) << "one post and eight redirects, post " << post;
        EXPECT_EQ(http.lastStatus(), 302);
        // The redirect limit ends the exchange with the last 302 read in full, so the exchange
        // still counts as completed.
        EXPECT_TRUE(http.completed());
    }
}

struct RedirectCase {
    int status;
    bool followed;
};
class RedirectTest : public testing::TestWithParam<RedirectCase> {};

// A redirect is followed with a GET; one that asks for the same method again
// (307, 308) is not, since a GET would drop the posted body and its answer
// would look like a delivery.
TEST_P(RedirectTest, FollowedWithAGetUnlessTheMethodMustStay)
{
    HttpStub stub;
    const int status = GetParam().status;
    // Only /p redirects. Any other path answers 200 "ok", so a followed redirect shows as exactly
    // two requests.
    stub.answer = [status](const HttpExchange &e) {
        return e.path == "/p" ? HttpStub::response(status, "", "Location: /next\r\n") : HttpStub::response(200, "ok");
    };
    THTTP http;
    const QString reply = http.Post(stub.url(QStringLiteral("/p")), "x", THTTP::Utf8, {});
    const QList<HttpExchange> r = stub.requests();
    if (GetParam().followed) {
        EXPECT_EQ(reply, QStringLiteral("ok"));
        EXPECT_EQ(http.lastStatus(), 200);
        ASSERT_EQ(r.size(), 2);
        EXPECT_EQ(r[1].method, "GET");
        EXPECT_EQ(r[1].path, "/next");
    } else {
        EXPECT_EQ(http.lastStatus(), status);
        EXPECT_EQ(r.size(), 1);
    }
}

// 301, 302 and 303 are followed; 307 and 308 are not, and their status stays in lastStatus.
INSTANTIATE_TEST_SUITE_P(Statuses, RedirectTest,
                         testing::Values(RedirectCase{301, true}, RedirectCase{302, true}, RedirectCase{303, true},
                                         RedirectCase{307, false}, RedirectCase{308, false}),
                         [](const auto &info) { return "Status" + std::to_string(info.param.status); });

TEST(HttpClientTest, LongBodyReadInPiecesAndCutAtAZeroByte)
{
    HttpStub stub;
    // The body is 5000 'A', one zero byte, then 10 'B': 5011 bytes. The decoded text stops at the
    // zero byte and keeps 5000 'A'.
    const QByteArray body = QByteArray(5000, 'A') + QByteArray(1, '\0') + QByteArray(10, 'B');
    stub.answer = [&](const HttpExchange &) { return HttpStub::response(200, body); };
    THTTP http;
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/")), "x", THTTP::AsReceived, {}), QString(5000, QLatin1Char('A')));
}

// A connection the server drops after reading the request is one failed
// exchange: the request is never sent a second time.
TEST(HttpClientTest, DroppedConnectionGivesOnePost)
{
    HttpStub stub;
    // An empty answer means the stub closes after reading the request, with no reply.
    stub.answer = [](const HttpExchange &) { return QByteArray(); };
    THTTP http;
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/api/face/personinfo")), "{\"a\":1}", THTTP::Utf8,
                        QStringLiteral("application/json; character")),
              QString());
    EXPECT_EQ(http.lastStatus(), 0);
    ASSERT_EQ(stub.requests().size(), 1);
    EXPECT_EQ(stub.requests()[0].body, "{\"a\":1}");

    // Changing the callback between posts is enough. The stub's request record grows across both
    // posts, so 2 means the failed post was not sent again.
    stub.answer = [](const HttpExchange &) { return HttpStub::response(200, "ok"); };
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/api/face/personinfo")), "x", THTTP::Utf8, {}), QStringLiteral("ok"))
        << "the next exchange works";
    EXPECT_EQ(stub.requests().size(), 2);
}

TEST(HttpClientTest, ChunkedReplyIsJoined)
{
    HttpStub stub;
    stub.answer = [](const HttpExchange &) -> QByteArray {
        // Chunk sizes are hex 5, 1 and 6: "hello", "," and " world". The ";ext=1" after a size is
        // skipped, and the 0 chunk ends the body.
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
               "5\r\nhello\r\n1;ext=1\r\n,\r\n6\r\n world\r\n0\r\n\r\n";
    };
    THTTP http;
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/")), "x", THTTP::Utf8, {}), QStringLiteral("hello, world"));
}

struct ReplyCase {
    const char *name;
    QByteArray raw;      // the server's whole answer, then it closes
    const char *reply;
    int status;
    bool completed;
    friend void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.name; }
};
class ReplyTest : public testing::TestWithParam<ReplyCase> {};

// A reply cut off before its end is a failed exchange (no text, not completed),
// whatever its status line said; one request goes out in every case.
TEST_P(ReplyTest, ReplyReadToItsEndOrFailed)
{
    HttpStub stub;
    // A copy of the case's bytes is captured, since the callback runs after this line.
    const QByteArray raw = GetParam().raw;
    stub.answer = [raw](const HttpExchange &) { return raw; };
    THTTP http;
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/p")), "x", THTTP::Utf8, {}), QString::fromLatin1(GetParam().reply));
    EXPECT_EQ(http.lastStatus(), GetParam().status);
    EXPECT_EQ(http.completed(), GetParam().completed);
    EXPECT_EQ(stub.requests().size(), 1);
}

// ClosedAfterHeaders and ShortBody promise 50 bytes and close early. EndedByClose has no length,
// so the close ends the body, which then counts as completed. InterimThenFinal skips the 100 head
// and matches the header name without regard to case. EndlessHead sends 20000 ten-byte lines of
// head with no status kept. In FoldedField the line starting with a space continues X-Note, so its
// content-length is not a header. InterimHeadsPastTheBound repeats forty heads of over 1000 bytes
// each and leaves 100 as the last status.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyTest,
    testing::Values(
        ReplyCase{"ClosedAfterHeaders", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n", "", 200, false},
        ReplyCase{"ShortBody", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nabc", "", 200, false},
        ReplyCase{"ChunksCutOff", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", "", 200, false},
        ReplyCase{"EndedByClose", "HTTP/1.1 200 OK\r\n\r\nabc", "abc", 200, true},
        ReplyCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", "", 204, true},
        ReplyCase{"InterimThenFinal",
                  "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\ncontent-LENGTH: 2\r\n\r\nok", "ok", 200, true},
        ReplyCase{"ChunkTrailer",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", "abc", 200,
                  true},
        ReplyCase{"EndlessHead", QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray("X-Pad: y\r\n").repeated(20000), "", 0,
                  false},
        ReplyCase{"FoldedField", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Note: a\r\n content-length: 9\r\n\r\nok", "ok",
                  200, true},
        ReplyCase{"CreatedWithLocation", "HTTP/1.1 201 Created\r\nLocation: /p/1\r\nContent-Length: 2\r\n\r\nok", "ok",
                  201, true},
        ReplyCase{"AnnouncedPastTheBound",
                  "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(THTTP::kMaxReplyBytes + 1) + "\r\n\r\nabc",
                  "", 200, false},
        ReplyCase{"ClosedPastTheBound", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(THTTP::kMaxReplyBytes + 1, 'a'), "",
                  200, false},
        ReplyCase{"InterimHeadsPastTheBound",
                  (QByteArray("HTTP/1.1 100 Continue\r\nX-Pad: ") + QByteArray(1000, 'y') + "\r\n\r\n").repeated(40),
                  "", 100, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Only the server closing in order ends a reply read to the end of the
// connection: a reset may come after any part of it.
TEST(HttpClientTest, ResetConnectionEndsNoReply)
{
    HttpStub stub;
    stub.answer = [](const HttpExchange &) {
        // The full reply is sent, then the connection is reset instead of closed. The body has no
        // length, so only an orderly close could end it.
        sorttest::StubReply r("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"code\":0}");
        r.reset = true;
        return r;
    };
    THTTP http;
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/p")), "x", THTTP::Utf8, {}), QString());
    EXPECT_EQ(http.lastStatus(), 200);
    EXPECT_FALSE(http.completed());
    // Failing through a reset is different from passing the size bound.
    EXPECT_FALSE(http.tooLong());
}

TEST(HttpClientTest, ReplyWithinTheBoundIsReadWhole)
{
    HttpStub stub;
    // Exactly kMaxReplyBytes is accepted; one byte more fails, as ClosedPastTheBound shows.
    const QByteArray body(THTTP::kMaxReplyBytes, 'a');
    stub.answer = [&](const HttpExchange &) { return HttpStub::response(200, body); };
    THTTP http;
    // AsReceived with ASCII 'a' makes the decoded length equal the byte count.
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/p")), "x", THTTP::AsReceived, {}).size(), body.size());
    EXPECT_TRUE(http.completed());
}

struct EndlessCase {
    const char *name;
    QByteArray head;
    QByteArray piece;   // sent again and again
    friend void PrintTo(const EndlessCase &c, std::ostream *os) { *os << c.name; }
};
class EndlessReplyTest : public testing::TestWithParam<EndlessCase> {};

// A server that never stops sending is a failed exchange once the reply
// passes its bound; the client stops reading there instead of until its
// deadline, so what it holds stays within the bound.
TEST_P(EndlessReplyTest, FailsAtTheBound)
{
    HttpStub stub;
    const EndlessCase c = GetParam();
    // The case is copied into the callback; the stub sends head, then piece over and over.
    stub.answer = [c](const HttpExchange &) {
        sorttest::StubReply r(c.head);
        r.endless = c.piece;
        return r;
    };
    THTTP http;
    http.RequestTimeoutMs = 600000;   // only the bound can end this exchange
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/p")), "x", THTTP::Utf8, {}), QString());
    EXPECT_FALSE(http.completed());
    EXPECT_TRUE(http.tooLong());
    EXPECT_EQ(stub.requests().size(), 1);
}

// Body sends 8192-byte pieces after a head with no length. In Chunks each piece is one whole chunk
// of hex 1000, that is 4096 bytes, so the chunk framing stays valid. Head sends header lines
// forever, so the head never ends.
INSTANTIATE_TEST_SUITE_P(
    Table, EndlessReplyTest,
    testing::Values(EndlessCase{"Body", "HTTP/1.1 200 OK\r\n\r\n", QByteArray(8192, 'a')},
                    EndlessCase{"Chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                "1000\r\n" + QByteArray(4096, 'a') + "\r\n"},
                    EndlessCase{"Head", "HTTP/1.1 200 OK\r\n", "X-Pad: yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// A cookie goes back with the very bytes the server set, whatever they are.
TEST(HttpClientTest, CookieSentBackByteForByte)
{
    HttpStub stub;
    // The two pairs are joined by "; " with path dropped; the second keeps the '=' inside its
    // value.
    const QByteArray cookie = "name=\xe5\xbc\xa0\xe4\xb8\x89; token=a=b";
    stub.answer = [&](const HttpExchange &) {
        return HttpStub::response(200, "ok", "Set-Cookie: name=\xe5\xbc\xa0\xe4\xb8\x89; path=/\r\n"
                                             "Set-Cookie: token=a=b\r\n");
    };
    THTTP http;
    http.Post(stub.url(QStringLiteral("/p")), "x", THTTP::Utf8, {});
    // Post one receives the cookies; post two sends them back.
    http.Post(stub.url(QStringLiteral("/p")), "x", THTTP::Utf8, {});
    ASSERT_EQ(stub.requests().size(), 2);
    EXPECT_EQ(stub.requests()[1].headers.value("cookie"), cookie);
}

struct FloodCase {
    const char *name;
    int perAnswer;     // new cookies set by each answer
    int valueBytes;    // of each
    friend void PrintTo(const FloodCase &c, std::ostream *os) { *os << c.name; }
};
class CookieFloodTest : public testing::TestWithParam<FloodCase> {};

// A service that sets new cookies on every answer: each request's Cookie
// header stays within its bound and carries the newest cookies, those of the
// answer just before it.
TEST_P(CookieFloodTest, HeaderStaysBoundedAndNewestKept)
{
    constexpr int kPosts = 15;
    const FloodCase c = GetParam();
    HttpStub stub;
    int answers = 0;
    // Cookie names are p<answer>c<index>, so cookie k across all answers is answer*perAnswer +
    // index. The counter is shared by reference and goes up once per answer.
    stub.answer = [&](const HttpExchange &) {
        QByteArray headers;
        for (int i = 0; i < c.perAnswer; ++i)
            headers += "Set-Cookie: p" + QByteArray::number(answers) + "c" + QByteArray::number(i) + "="
                       + QByteArray(c.valueBytes, 'v') + "; path=/\r\n";
        ++answers;
        return HttpStub::response(200, "ok", headers);
    };
    THTTP http;
    for (int i = 0; i < kPosts; ++i)
        EXPECT_EQ(http.Post(stub.url(QStringLiteral("/p")), "x", THTTP::Utf8, {}), QStringLiteral("ok")) << i;
    const QList<HttpExchange> r = stub.requests();
    ASSERT_EQ(r.size(), kPosts);
    for (int i = 1; i < kPosts; ++i) {
        const QByteArray cookie = r[i].headers.value("cookie");
        EXPECT_LE(cookie.size(), TCookieMgr::kMaxHeaderBytes) << i;
        const QList<QByteArray> sent = cookie.split(';');
        EXPECT_LE(sent.size(), TCookieMgr::kMaxCookies) << i;
        // The header holds the newest cookies as they were set, up to the
        // last one the answer before this request set, and as many as the
        // bounds allow.
        qint64 expected = qint64(i) * c.perAnswer - sent.size();
        for (const QByteArray &one : sent) {
            const QByteArray pair = one.trimmed();
            const QByteArray name = pair.left(pair.indexOf('='));
            const qsizetype at = name.indexOf('c');
            // The answer number is read from the digits between 'p' and 'c', and the index from
            // the digits after 'c'.
            EXPECT_EQ(name.mid(1, at - 1).toLongLong() * c.perAnswer + name.mid(at + 1).toLongLong(), expected)
                << i << ": " << name.toStdString();
            ++expected;
        }
        // Full means either every cookie set so far, up to kMaxCookies, was kept, or one more pair
        // as long as the oldest kept one, plus "; ", would pass the header bound. Values in a case
        // all have the same length, so the oldest pair stands for the next older one.
        const bool full = sent.size() == std::min(TCookieMgr::kMaxCookies, i * c.perAnswer)
                          || cookie.size() + 2 + sent.first().trimmed().size() > TCookieMgr::kMaxHeaderBytes;
        EXPECT_TRUE(full) << i << ": only " << sent.size() << " cookies kept";
    }
    EXPECT_LE(http.cookies().count(), TCookieMgr::kMaxCookies);
    EXPECT_LE(http.cookies().GetCookieHeader().size(), TCookieMgr::kMaxHeaderBytes);
}

// ThousandPerAnswer sets 800 cookies per answer, far over the cookie count. FewLarge sets six
// 3000-byte values, far over the header bytes. OneAtATime grows the store by one cookie per
// answer.
INSTANTIATE_TEST_SUITE_P(Table, CookieFloodTest,
                         testing::Values(FloodCase{"HundredsOfSmall", 100, 20}, FloodCase{"ThousandPerAnswer", 800, 4},
                                         FloodCase{"FewLarge", 6, 3000}, FloodCase{"OneAtATime", 1, 200}),
                         [](const testing::TestParamInfo<FloodCase> &i) { return std::string(i.param.name); });

TEST(HttpClientTest, Ipv6LiteralAddress)
{
    // The stub listens on the IPv6 loopback.
    HttpStub stub{QHostAddress(QHostAddress::LocalHostIPv6)};
    THTTP http;
    EXPECT_EQ(http.Post(stub.url(QStringLiteral("/p?a=1")), "x", THTTP::Utf8, {}), QStringLiteral("ok"));
    ASSERT_EQ(stub.requests().size(), 1);
    EXPECT_EQ(stub.requests()[0].path, "/p?a=1");
    // The IPv6 literal goes in brackets in Host, and the query string stays in the request path.
    EXPECT_EQ(stub.requests()[0].headers.value("host"), "[::1]:" + QByteArray::number(stub.port()));
}

TEST(HttpClientTest, NoServerGivesAnEmptyReply)
{
    // The stub is destroyed at the end of the block. Its port is then used with no stub serving
    // it, and the post gives empty text and status 0.
    quint16 port;
    {
        HttpStub gone;
        port = gone.port();
    }
    THTTP http;
    EXPECT_EQ(http.Post(QStringLiteral("http://127.0.0.1:%1/x").arg(port), "x", THTTP::Utf8, {}), QString());
    EXPECT_EQ(http.lastStatus(), 0);
}

} // namespace
