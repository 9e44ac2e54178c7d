/*
 * Checks the speech layer from four sides: a table of texts whose digit runs chineseNumerals must
 * rewrite as spoken Chinese numbers, the log a voice writes when VMQ_SPEECH_LOG names a file at
 * its creation, the espeak voice returning from speaking and from destruction, and
 * makeRoomForAsync trimming a pending queue. The espeak tests run inside failIfHung, so a voice
 * that blocks ends the binary after two minutes instead of stalling it. The queue tests build
 * deques from short codes with queueOf and read them back with waiting, so each case is two
 * strings and a limit.
 */
#include "Speech.h"
#include "SpeechQueue.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <future>
#include <thread>

using namespace vm;

struct NumeralCase {
    QString in, out;
};
// Gives gtest the quoted input as the printed parameter, so a failing case names its text instead
// of dumping the struct's bytes.
void PrintTo(const NumeralCase &c, std::ostream *os) { *os << '"' << c.in.toStdString() << '"'; }

class ChineseNumeralsTest : public testing::TestWithParam<NumeralCase> {};

TEST_P(ChineseNumeralsTest, ReadsDigitRunsAsOneNumber)
{
    EXPECT_EQ(chineseNumerals(GetParam().in), GetParam().out) << GetParam().in.toStdString();
}

// Digits group in fours from the right under 万 and 亿, with one 零 per gap: 123456789012 splits as
// 1234|5678|9012 and reads 一千二百三十四亿五千六百七十八万九千零一十二. A005 and 11010119900101123X are read digit by
// digit, full-width digits, letters and punctuation fold to ASCII even inside a run such as 1０5,
// while 。 stays.
INSTANTIATE_TEST_SUITE_P(Table, ChineseNumeralsTest, testing::Values(
    NumeralCase{"0", "零"},
    NumeralCase{"7", "七"},
    NumeralCase{"10", "十"},
    NumeralCase{"20", "二十"},
    NumeralCase{"110", "一百一十"},
    NumeralCase{"105", "一百零五"},
    NumeralCase{"1005", "一千零五"},
    NumeralCase{"1050", "一千零五十"},
    NumeralCase{"10010", "一万零一十"},
    NumeralCase{"10500", "一万零五百"},
    NumeralCase{"100000", "十万"},
    NumeralCase{"99999", "九万九千九百九十九"},
    NumeralCase{"100000005", "一亿零五"},
    NumeralCase{"100010000", "一亿零一万"},
    NumeralCase{"123456789012", "一千二百三十四亿五千六百七十八万九千零一十二"},
    NumeralCase{"A005", "A零零五"},
    NumeralCase{"11010119900101123X", "一一零一零一一九九零零一零一一二三X"},
    NumeralCase{"您的考试续号围，105，号)", "您的考试续号围,一百零五,号)"},
    NumeralCase{" 寝K2-17号,张三,到 3 浩窗口办理业务", " 寝K二-十七号,张三,到 三 浩窗口办理业务"},
    NumeralCase{"请C1第3场", "请C一第三场"},
    NumeralCase{"请１０５号", "请一百零五号"},
    NumeralCase{"Ａ００５", "A零零五"},
    NumeralCase{"Ｋ２－１７号", "K二-十七号"},
    NumeralCase{"寝Ｃ１（新）到３　号窗口！", "寝C一(新)到三 号窗口!"},
    NumeralCase{"ｋ１－Ａ１０５", "k一-A一百零五"},
    NumeralCase{"！～", "!~"},
    NumeralCase{"请到考场。", "请到考场。"},
    NumeralCase{"1０5", "一百零五"},
    NumeralCase{"９９９９９", "九万九千九百九十九"},
    NumeralCase{"", ""}));

namespace {
QStringList readLines(const QString &path)
{
    QFile f(path);
    // A log that was never created gives an empty list, so the comparison fails instead of the
    // test crashing; SkipEmptyParts drops the piece after the final newline.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Runs `work` and fails the whole binary if it never returns: a hung voice would
// otherwise stall the test run without a word.
template <typename F>
void failIfHung(F work)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread t([&] {
        work();
        done.set_value();
    });
    if (finished.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "speaking never returned";
        // _Exit ends the process without unwinding, because returning would destroy the
        // still-joinable thread, which calls std::terminate, and joining would hang.
        std::_Exit(1);
    }
    t.join();
}
} // namespace

TEST(SpeechLogTest, WritesEachTextAsGivenInCallOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("speech.log"));
    qputenv("VMQ_SPEECH_LOG", path.toUtf8());
    const auto voice = createVoice();
    const auto other = createVoice();
    // The path is taken when each voice is created: both voices log to it although the variable is
    // gone before any speaking.
    qunsetenv("VMQ_SPEECH_LOG");

    voice->speak(QStringLiteral("您的考试续号围，105，号)"), true);
    voice->speak(QStringLiteral("验证成功"), false);
    other->speak(QStringLiteral("请通行"), true);
    voice->speak(QStringLiteral("第一行\r\n第二行"), false);

    // Each line is the mode, async for a true second argument, a tab and the text as given with no
    // numeral rewriting; the \r\n becomes two spaces so one call stays one line.
    EXPECT_EQ(readLines(path), (QStringList{QStringLiteral("async\t您的考试续号围，105，号)"),
                                            QStringLiteral("sync\t验证成功"), QStringLiteral("async\t请通行"),
                                            QStringLiteral("sync\t第一行  第二行")}));
}

TEST(EspeakVoiceTest, SyncSpeakReturnsEvenWithoutSoundDevice)
{
    failIfHung([] {
        const auto voice = createEspeakVoice();
        voice->speak(QStringLiteral("请105号"), true);
        voice->speak(QStringLiteral("验证成功"), false);
        voice->speak(QString(), false);
    });
}

TEST(EspeakVoiceTest, DestroyingVoiceWithQueuedTextsReturns)
{
    failIfHung([] {
        const auto voice = createEspeakVoice();
        // Twenty asynchronous texts are still queued when the voice is destroyed at the lambda's
        // end, and only that destruction's return is checked.
        for (int i = 0; i < 20; ++i)
            voice->speak(QStringLiteral("请第%1号考生到考场").arg(i + 1), true);
    });
}

namespace {

// The waiting texts as "a1" (asynchronous, ticket 1) or "s2" (synchronous).
QStringList waiting(const std::deque<vm::PendingText> &queue)
{
    QStringList out;
    for (const vm::PendingText &p : queue)
        out << (p.async ? QStringLiteral("a") : QStringLiteral("s")) + QString::number(p.ticket);
    return out;
}

std::deque<vm::PendingText> queueOf(const QString &items)
{
    std::deque<vm::PendingText> queue;
    // An item becomes a text of its own bytes, asynchronous when it starts with a, with the digits
    // after the first letter as ticket.
    for (const QString &item : items.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        queue.push_back({item.toUtf8(), item.startsWith(QLatin1Char('a')), item.mid(1).toULongLong()});
    return queue;
}

struct RoomCase {
    const char *name;
    const char *before;
    std::size_t maxPending;
    const char *after;
};
void PrintTo(const RoomCase &c, std::ostream *os) { *os << c.name; }
class SpeechQueueTest : public testing::TestWithParam<RoomCase> {};

TEST_P(SpeechQueueTest, OldestAsynchronousTextsMakeRoom)
{
    std::deque<vm::PendingText> queue = queueOf(QString::fromLatin1(GetParam().before));
    // From the table: a limit of 0 drops nothing; otherwise the oldest asynchronous texts go while
    // the whole queue, synchronous texts counted, holds at least the limit, so six asynchronous
    // texts under 3 end as a5 a6, and synchronous texts stay even past it.
    vm::makeRoomForAsync(queue, GetParam().maxPending);
    EXPECT_EQ(waiting(queue).join(QLatin1Char(' ')), QString::fromLatin1(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeechQueueTest,
    testing::Values(RoomCase{"Unbounded", "a1 a2 a3 a4 a5", 0, "a1 a2 a3 a4 a5"},
                    RoomCase{"RoomLeft", "a1 a2", 3, "a1 a2"},
                    RoomCase{"FullDropsTheOldest", "a1 a2 a3", 3, "a2 a3"},
                    RoomCase{"FloodKeepsTheNewest", "a1 a2 a3 a4 a5 a6", 3, "a5 a6"},
                    RoomCase{"SynchronousTextsStay", "s1 a2 s3 a4", 3, "s1 s3"},
                    RoomCase{"OnlySynchronousWaiting", "s1 s2 s3", 2, "s1 s2 s3"}),
    [](const testing::TestParamInfo<RoomCase> &i) { return std::string(i.param.name); });

} // namespace
