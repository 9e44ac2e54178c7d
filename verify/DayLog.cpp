/*
 * Writes the station's day log and, around each TCP request, holds that request's lines so that
 * repeats of recent requests that changed nothing are counted instead of written. AddLog either
 * writes at once or buffers into m_held between beginRequest and endRequest. endRequest compares
 * the held texts with m_remembered and either counts a match or writes the lines and remembers
 * them, while writeRepeats flushes the pending counts. Write failures go to m_writeFailures.
 */
#include "DayLog.h"

#include "VerifyConfig.h"

#include "Gbk.h"
#include "LogText.h"
#include "SitePaths.h"
#include "UnitDebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace verify {

namespace {
// A single shared default clock, made on first use.
const vm::TickClock &systemClock()
{
    static const vm::SystemTickClock clock;
    return clock;
}
} // namespace

// m_clock is a reference, so a supplied clock must outlive the log.
DayLog::DayLog(QString fileName, const vm::TickClock *clock, Report report)
    : m_fileName(std::move(fileName))
    , m_clock(clock ? *clock : systemClock())
    , m_writeFailures(m_clock, report ? std::move(report) : [](const QString &line) {
          vm::WriteDebugLog(nullptr, QString::fromLatin1(kProgram), QStringLiteral("AddLog"), line);
      })
{
}

QString DayLog::fileNameFor(const QString &siteRoot, const QDate &day)
{
    return vm::resolveSitePath(siteRoot, QStringLiteral("Log/VMVerify") + day.toString(QStringLiteral("yyyy-MM-dd"))
                                             + QStringLiteral(".txt"));
}

bool DayLog::prepare() const
{
    // An existing file is left untouched.
    if (QFileInfo::exists(m_fileName))
        return true;
    if (!QDir().mkpath(QFileInfo(m_fileName).absolutePath()))
        return false;
    QFile f(m_fileName);
    return f.open(QIODevice::WriteOnly | QIODevice::Append);
}

void DayLog::AddLog(const QString &text)
{
    const Line line{QDateTime::currentDateTime(), text};
    if (m_holding)
        m_held.append(line);
    else
        write(line);
}

void DayLog::write(const Line &line)
{
    // Every write resets m_above; writeRepeats restores it after its own count line.
    m_above.clear();
    const QString text = line.at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" - ")
                         + vm::escapeControls(line.text);
    QString error;
    // On failure the line is lost and the failure reported.
    if (!vm::appendLogLines(m_fileName, vm::toGbk(text) + "\r\n", &error)) {
        m_writeFailures.failure(QStringLiteral("写日志失败：") + m_fileName + QStringLiteral("，") + error);
        return;
    }
    m_writeFailures.success();
}

void DayLog::beginRequest()
{
    m_holding = true;
    m_held.clear();
}

DayLog::Held DayLog::endRequest(Outcome outcome, const std::function<bool()> &mayWrite)
{
    m_holding = false;
    // Requests are compared by their texts alone; the times are ignored.
    const QList<Line> held = std::exchange(m_held, {});
    QStringList texts;
    for (const Line &l : held)
        texts << l.text;
    if (outcome != Outcome::Changed) {
        for (Remembered &r : m_remembered) {
            if (r.texts != texts)
                continue;
            ++r.repeats;
            // Pending counts are written at most once per kRepeatSummaryMs since m_countSince.
            if (vm::ticksSince(m_countSince, m_clock.now()) >= kRepeatSummaryMs)
                writeRepeats();
            return Held::Counted;
        }
    }
    // A request that did something (a gate opened) starts anew: what repeats
    // it later is counted under it, not under what came before.
    if (outcome == Outcome::Changed)
        endBurst();
    // mayWrite is asked only for a refusal that matched no remembered request.
    if (outcome == Outcome::Refused && mayWrite && !mayWrite())
        return Held::Dropped;
    writeRepeats();
    for (const Line &l : held)
        write(l);
    m_above = texts;
    if (m_remembered.isEmpty())
        m_countSince = m_clock.now();
    // With 8 remembered, the oldest is evicted; writeRepeats just above already wrote its count.
    if (m_remembered.size() >= kRememberedRequests)
        m_remembered.removeFirst();   // its count was written just now
    m_remembered.append({texts, 0});
    return Held::Written;
}

void DayLog::endBurst()
{
    writeRepeats();
    m_remembered.clear();
}

// The request whose lines stand right above (or above its own counts) goes
// first, so that its count follows them; the others name their request.
void DayLog::writeRepeats()
{
    QList<Remembered *> counted;
    for (Remembered &r : m_remembered)
        if (r.repeats > 0)
            counted.append(&r);
    // The request matching m_above moves first and the others keep their order.
    std::stable_partition(counted.begin(), counted.end(), [this](const Remembered *r) { return r->texts == m_above; });
    for (Remembered *r : counted) {
        const int n = std::exchange(r->repeats, 0);
        // Copied because write() clears m_above.
        const QStringList above = m_above;
        if (r->texts == above) {
            write({QDateTime::currentDateTime(), QStringLiteral("以上请求又重复%1次").arg(n)});
            m_above = above;
        } else {
            write({QDateTime::currentDateTime(),
                   QStringLiteral("请求（%1）又重复%2次").arg(r->texts.join(QStringLiteral("；"))).arg(n)});
        }
    }
    // The timer restarts even when nothing was counted.
    m_countSince = m_clock.now();
}

} // namespace verify
