#include "Speech.h"
#include "SpeechQueue.h"

#include <QFile>
#include <QtGlobal>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vm {
namespace {

// ---- Numerals ---------------------------------------------------------------

constexpr char16_t kDigitChars[] = u"零一二三四五六七八九";
constexpr char16_t kSmallUnits[] = u" 十百千"; // index = position inside a group of four
constexpr int kLongestNumber = 12;              // up to 9999亿9999万9999

QChar digitChar(int d) { return QChar(kDigitChars[d]); }

// One group of four digits (0 < value < 10000). `leading`: the first group of the
// number, where a ten is read 十 rather than 一十 (10 -> 十, but 10010 -> 一万零一十).
QString groupText(int value, bool leading)
{
    QString out;
    bool started = false;
    bool zeroPending = false;
    for (int pos = 3, div = 1000; pos >= 0; --pos, div /= 10) {
        const int d = value / div % 10;
        if (d == 0) {
            zeroPending = started;
            continue;
        }
        if (zeroPending)
            out += digitChar(0);
        zeroPending = false;
        if (!(pos == 1 && d == 1 && leading && !started))
            out += digitChar(d);
        if (pos > 0)
            out += QChar(kSmallUnits[pos]);
        started = true;
    }
    return out;
}

QString wholeNumber(qulonglong n)
{
    if (n == 0)
        return QString(digitChar(0));
    static const QString kGroupUnits[] = {QString(), QStringLiteral("万"), QStringLiteral("亿")};
    int groups[3] = {int(n % 10000), int(n / 10000 % 10000), int(n / 100000000)};
    QString out;
    bool zeroPending = false;
    for (int g = 2; g >= 0; --g) {
        if (groups[g] == 0) {
            zeroPending = !out.isEmpty();
            continue;
        }
        // A gap of whole zero groups, or a group that lacks its thousands, is read
        // as one 零 (1005 -> 一千零五, 100000005 -> 一亿零五).
        if (!out.isEmpty() && (zeroPending || groups[g] < 1000))
            out += digitChar(0);
        out += groupText(groups[g], out.isEmpty()) + kGroupUnits[g];
        zeroPending = false;
    }
    return out;
}

// A Chinese input method in full-width mode types every ASCII character as its
// full-width form (Ｋ２－１７), and the ideographic space for a blank; the engine
// spells those out as symbol names, so they are spoken as the ASCII they stand for.
QChar asciiForm(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'\uFF01' && u <= u'\uFF5E')
        return QChar(char16_t(u - 0xFF01 + u'!'));
    if (u == u'\u3000')
        return QChar(u' ');
    return c;
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'0' && u <= u'9' ? u - u'0' : -1;
}

// `run` holds ASCII digits only.
QString digitRun(QStringView run)
{
    // A run with a leading zero is a code rather than a count (a ticket "A005" is
    // read A零零五), and a run too long to be a count (an identity or telephone
    // number) is read digit by digit as well.
    QString out;
    if (run.size() > 1 && (run.front() == u'0' || run.size() > kLongestNumber)) {
        for (const QChar c : run)
            out += digitChar(c.unicode() - u'0');
        return out;
    }
    return wholeNumber(run.toULongLong());
}

// ---- Log backend --------------------------------------------------------------

class LogVoice final : public Voice {
public:
    explicit LogVoice(const QString &path) : m_path(QFile::encodeName(path)) {}

    void speak(const QString &text, bool async) override
    {
        // One line per text, whatever the text holds.
        QString flat = text;
        flat.replace(u'\r', u' ').replace(u'\n', u' ');
        const QByteArray line = QByteArray(async ? "async\t" : "sync\t") + flat.toUtf8() + '\n';
        // One write() on an O_APPEND descriptor: lines of several processes
        // speaking into one file never interleave.
        const int fd = ::open(m_path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        qsizetype done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        ::close(fd);
    }

private:
    QByteArray m_path;
};

// ---- espeak-ng backend --------------------------------------------------------

// The library keeps one global synthesiser per process, so every voice speaks
// through this one object, one text at a time.
class EspeakEngine {
public:
    static EspeakEngine &instance()
    {
        // Never destroyed: a voice owned by a thread that outlives main() must not
        // find the engine gone.
        static EspeakEngine *const engine = new EspeakEngine;
        return *engine;
    }

    // Speaks `utf8` and returns when it has been spoken (or written into nothing on
    // a machine without sound). `abort` cuts the text short.
    void say(const QByteArray &utf8, const std::atomic_bool &abort)
    {
        const std::lock_guard lock(m_mutex);
        if (m_state == State::Fresh)
            initialise();
        if (m_state == State::Off)
            return;
        s_abort = &abort;
        const espeak_ng_STATUS st = espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0,
                                                         POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        // The sound device is opened at the first text: without one, the remaining
        // texts go to the callback and are dropped.
        if (st == ENS_AUDIO_ERROR && m_state == State::Audio)
            useRetrieval();
        s_abort = nullptr;
    }

private:
    enum class State { Fresh, Audio, Retrieval, Off };

    static int onSamples(short *, int, espeak_EVENT *)
    {
        return (s_abort && s_abort->load()) ? 1 : 0;
    }

    void initialise()
    {
        m_state = State::Off;
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        if (espeak_ng_Initialize(&context) != ENS_OK) {
            espeak_ng_ClearErrorContext(&context);
            return;
        }
        espeak_SetSynthCallback(&EspeakEngine::onSamples);
        const auto audio = espeak_ng_OUTPUT_MODE(ENOUTPUT_MODE_SYNCHRONOUS | ENOUTPUT_MODE_SPEAK_AUDIO);
        if (espeak_ng_InitializeOutput(audio, 0, nullptr) == ENS_OK) {
            m_state = State::Audio;
            chooseVoice();
        } else {
            useRetrieval();
        }
    }

    void useRetrieval()
    {
        m_state = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) == ENS_OK ? State::Retrieval
                                                                                             : State::Off;
        if (m_state == State::Retrieval)
            chooseVoice();
    }

    // Debian's plain "cmn" voice reads many characters as English letters; the
    // pinyin variant reads them as Mandarin.
    static void chooseVoice()
    {
        if (espeak_ng_SetVoiceByName("cmn-latn-pinyin") != ENS_OK)
            espeak_ng_SetVoiceByName("cmn");
    }

    std::mutex m_mutex;
    State m_state = State::Fresh;
    static inline const std::atomic_bool *s_abort = nullptr;
};

// Texts queue on the voice's own thread; a synchronous caller waits on a
// condition variable for its turn to be over, never in an event loop.
class EspeakVoice final : public Voice {
public:
    explicit EspeakVoice(std::size_t maxPending) : m_maxPending(maxPending) {}
    Q_DISABLE_COPY_MOVE(EspeakVoice)

    ~EspeakVoice() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_queue.clear();
        }
        m_abort = true;
        m_wake.notify_all();
        m_done.notify_all();
        m_worker.join();
    }

    void speak(const QString &text, bool async) override
    {
        QByteArray utf8 = chineseNumerals(text).toUtf8();
        std::unique_lock lock(m_mutex);
        const quint64 ticket = ++m_queued;
        if (async)
            makeRoomForAsync(m_queue, m_maxPending);
        m_queue.push_back({std::move(utf8), async, ticket});
        m_wake.notify_all();
        if (!async)
            m_done.wait(lock, [&] { return m_spoken >= ticket || m_stopping; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            const PendingText next = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            if (!next.text.isEmpty())
                EspeakEngine::instance().say(next.text, m_abort);
            lock.lock();
            // Texts leave in ticket order; dropped ones count as done with the next.
            m_spoken = next.ticket;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::size_t m_maxPending;
    std::deque<PendingText> m_queue;
    quint64 m_queued = 0;
    quint64 m_spoken = 0;
    bool m_stopping = false;
    std::atomic_bool m_abort = false;
    std::thread m_worker{[this] { run(); }}; // last: starts once the members above exist
};

} // namespace

// Full-width forms become their ASCII characters first. Then each run of digits
// becomes one Chinese number: 105 -> 一百零五, 1005 -> 一千零五, 20 -> 二十,
// 10 -> 十, 10010 -> 一万零一十, 0 -> 零. Runs that start with 0 (other than "0"
// itself) or are longer than twelve digits are read digit by digit: "A005" ->
// "A零零五". Every other character stays as it is.
QString chineseNumerals(const QString &shown)
{
    QString text = shown;
    for (QChar &c : text)
        c = asciiForm(c);
    QString out;
    out.reserve(text.size() * 2);
    qsizetype i = 0;
    while (i < text.size()) {
        if (digitValue(text.at(i)) < 0) {
            out += text.at(i++);
            continue;
        }
        QString run;
        for (int d; i < text.size() && (d = digitValue(text.at(i))) >= 0; ++i)
            run += QChar(u'0' + d);
        out += digitRun(run);
    }
    return out;
}

std::unique_ptr<Voice> createLogVoice(const QString &path) { return std::make_unique<LogVoice>(path); }

std::unique_ptr<Voice> createEspeakVoice(std::size_t maxPending) { return std::make_unique<EspeakVoice>(maxPending); }

std::unique_ptr<Voice> createVoice(std::size_t maxPending)
{
    const QString log = qEnvironmentVariable("VMQ_SPEECH_LOG");
    if (!log.isEmpty())
        return createLogVoice(log);
    return createEspeakVoice(maxPending);
}

} // namespace vm
