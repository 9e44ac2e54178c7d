#pragma once
#include "RepeatedFailureLog.h"
#include "TickClock.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace verify {

// The station's own day log "<root>\Log\VMVerify<yyyy-mm-dd>.txt" (GBK, CRLF),
// one line "yyyy-mm-dd hh:mm:ss - text" per event. The file is named once, at
// start-up, and keeps that name across midnight. Lines are appended: a restart
// on the same day keeps the earlier lines. Control characters in a text are
// written escaped ("\x0A"), so no text can add a line of its own.
//
// A line that cannot be written (a full disk, a Log folder that cannot be
// written) is lost; nothing that logs is stopped by it. The failure goes to the
// debug log as a repeated failure: when it starts, at most once a minute with a
// count while it lasts, and when a line can be written again.
//
// The lines of one TCP request are held from beginRequest() to endRequest(), so
// that a flood fills no disk: a request that changed nothing (a refusal, or an
// acceptance the station let pass silently as a repeat) and whose lines repeat
// those of one of the last few requests written is only counted. The counts
// are written once a minute while the burst lasts, before the next request
// written in full, and when it ends (at a request that changed something, or
// at endBurst()): "以上请求又重复N次" right under the request's own lines,
// otherwise naming the request. Any other refusal the caller does not let be
// written is dropped, for the caller to count.
class DayLog {
public:
    static constexpr std::uint32_t kRepeatSummaryMs = 60000;
    // Where a line that could not be written is reported; by default the
    // station's debug log.
    using Report = std::function<void(const QString &line)>;

    explicit DayLog(QString fileName, const vm::TickClock *clock = nullptr, Report report = {});

    static QString fileNameFor(const QString &siteRoot, const QDate &day);

    const QString &fileName() const { return m_fileName; }
    // Creates the Log folder and an empty day file when the file is not there yet.
    // Returns false when they could not be made.
    bool prepare() const;
    void AddLog(const QString &text);

    // What a request did: a request that changed something is always written.
    enum class Outcome { Changed, Unchanged, Refused };
    // What became of a request's lines.
    enum class Held { Written, Counted, Dropped };
    // Requests remembered for counting their repeats.
    static constexpr qsizetype kRememberedRequests = 8;
    void beginRequest();
    // Writes or counts the held lines. `mayWrite` is asked only for a refusal
    // that repeats none remembered; false drops its lines.
    Held endRequest(Outcome outcome, const std::function<bool()> &mayWrite = {});
    // A burst of repeats is over: its counts, if any, are written.
    void endBurst();
    bool inBurst() const { return !m_remembered.isEmpty(); }

private:
    struct Line {
        QDateTime at;
        QString text;
    };
    struct Remembered {
        QStringList texts;
        int repeats = 0;   // counted and not written yet
    };
    void write(const Line &line);
    void writeRepeats();

    QString m_fileName;
    const vm::TickClock &m_clock;
    vm::RepeatedFailureLog m_writeFailures;
    bool m_holding = false;
    QList<Line> m_held;
    QList<Remembered> m_remembered;   // the last requests written that changed nothing, oldest first
    QStringList m_above;              // the texts of the request whose lines were the last written
    std::uint32_t m_countSince = 0;
};

} // namespace verify
