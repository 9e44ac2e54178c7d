#pragma once
#include "TickClock.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

namespace verify {

// A line that could not be written. It is not caught where it happens: inside a
// verification it ends that verification as a failure.
class DayLogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The station's own day log "<root>\Log\VMVerify<yyyy-mm-dd>.txt" (GBK, CRLF),
// one line "yyyy-mm-dd hh:mm:ss - text" per event. The file is named once, at
// start-up, and keeps that name across midnight. Lines are appended: a restart
// on the same day keeps the earlier lines. Control characters in a text are
// written escaped ("\x0A"), so no text can add a line of its own.
//
// The lines of one TCP request are held from beginRequest() to endRequest(), so
// that a flood of identical refusals fills no disk: a refused request whose
// lines repeat those of the refusal before it is only counted, and the count is
// written once a minute while the burst lasts and when it ends (at a request
// that differs, or at endBurst()).
class DayLog {
public:
    static constexpr std::uint32_t kRepeatSummaryMs = 60000;

    explicit DayLog(QString fileName, const vm::TickClock *clock = nullptr);

    static QString fileNameFor(const QString &siteRoot, const QDate &day);

    const QString &fileName() const { return m_fileName; }
    // Creates the Log folder and an empty day file when the file is not there yet.
    // Returns false when they could not be made.
    bool prepare() const;
    // Throws DayLogError when the line could not be written.
    void AddLog(const QString &text);

    void beginRequest();
    // Writes or counts the held lines. Throws DayLogError.
    void endRequest(bool refused);
    // A burst of repeats is over: its count, if any, is written. Throws DayLogError.
    void endBurst();
    bool inBurst() const { return !m_lastRefusal.isEmpty(); }

private:
    struct Line {
        QDateTime at;
        QString text;
    };
    void write(const Line &line);
    void writeRepeats();

    QString m_fileName;
    const vm::TickClock &m_clock;
    bool m_holding = false;
    QList<Line> m_held;
    QStringList m_lastRefusal;   // the texts of the refusal a burst repeats
    int m_repeats = 0;           // repeats counted and not written yet
    std::uint32_t m_countSince = 0;
};

} // namespace verify
