// Parse and write rates of the JSON unit beside QJsonDocument on the same text:
// a 1 MB document and a 300-byte booking reply. Ours should stay within three
// times Qt's time. Run by hand: json_bench [rounds-of-1MB] [reply-rounds]
#include "JSON.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {

QByteArray megabyteText()
{
    QByteArray text = "[";
    for (int i = 0; text.size() < 1024 * 1024; ++i) {
        if (i > 0)
            text += ',';
        // score is i × 0.25 with two decimals (i = 3 gives "0.75"), and pass is false for even i
        // and true for odd i.
        text += "{\"id\":" + QByteArray::number(i) + ",\"sfzmhm\":\"1101011990" + QByteArray::number(10000000 + i)
                + "\",\"name\":\"\\u5f20\\u4e09\",\"score\":" + QByteArray::number(i * 0.25, 'f', 2)
                + ",\"pass\":" + (i % 2 ? "true" : "false")
                + ",\"note\":null,\"slots\":[1,2,3,{\"k\":\"v\\/w\"}],\"text\":\"line\\nnext \\\"quoted\\\"\"}";
    }
    return text + "]";
}

const QByteArray kReply =
    "{\"code\":\"1\",\"message\":\"\\u9884\\u7ea6\\u6838\\u67e5\\u6210\\u529f\",\"data\":{\"sfzmhm\":"
    "\"110101199001011234\",\"lsh\":\"2400000123456\",\"kcdm\":\"4401001\",\"kskm\":\"2\",\"yyrq\":\"2024-05-06\","
    "\"kscc\":\"1\",\"zt\":\"A\",\"bz\":\"\",\"kcmc\":\"\\u7b2c\\u4e00\\u8003\\u573a\",\"ksdd\":\"4401001001\"},"
    "\"count\":1,\"ok\":true,\"score\":95.5,\"time\":\"2024-05-06 08:30:00\"}";

// Runs `work` `rounds` times and returns the elapsed wall time in seconds, taken from the timer's
// nanoseconds.
double seconds(int rounds, const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        work();
    return timer.nsecsElapsed() / 1e9;
}

void report(const char *what, const QByteArray &text, int rounds)
{
    // Each result is folded into a volatile sink so that no parse or write can be dropped as
    // unused work.
    volatile qsizetype sink = 0;
    const double oursParse = seconds(rounds, [&] { sink = sink + vm::ParseJSON(text)->GetCount(); });
    const double qtParse = seconds(rounds, [&] { sink = sink + QJsonDocument::fromJson(text).isNull(); });
    // Parse then write back to text; Qt writes in compact form so both sides produce text without
    // added whitespace.
    const double ours = seconds(rounds, [&] { sink = sink + vm::ParseJSON(text)->GetText().size(); });
    const double qt = seconds(rounds, [&] {
        sink = sink + QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact).size();
    });
    // Measured in MiB. For example, 20 rounds of a 1.05 MiB text is 21 MiB.
    const double mb = double(text.size()) * rounds / (1024.0 * 1024.0);
    std::printf("%s: %d x %lld bytes\n", what, rounds, static_cast<long long>(text.size()));
    // The time ratio is ours divided by Qt's; above 1 means ParseJSON took longer.
    std::printf("  parse          ParseJSON %8.1f MB/s   QJsonDocument %8.1f MB/s   time ratio %.2f\n", mb / oursParse,
                mb / qtParse, oursParse / qtParse);
    std::printf("  parse + write  ParseJSON %8.1f MB/s   QJsonDocument %8.1f MB/s   time ratio %.2f\n", mb / ours,
                mb / qt, ours / qt);
}

} // namespace

int main(int argc, char **argv)
{
    // atoi turns a non-numeric argument into 0 rounds, and the printed rates are then meaningless.
    const int bigRounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int replyRounds = argc > 2 ? std::atoi(argv[2]) : 100000;
    report("1 MB document", megabyteText(), bigRounds);
    report("booking reply", kReply, replyRounds);
    return 0;
}
