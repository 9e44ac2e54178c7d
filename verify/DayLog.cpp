#include "DayLog.h"

#include "Gbk.h"
#include "LogText.h"
#include "SitePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace verify {

namespace {
const vm::TickClock &systemClock()
{
    static const vm::SystemTickClock clock;
    return clock;
}
} // namespace

DayLog::DayLog(QString fileName, const vm::TickClock *clock)
    : m_fileName(std::move(fileName))
    , m_clock(clock ? *clock : systemClock())
{
}

QString DayLog::fileNameFor(const QString &siteRoot, const QDate &day)
{
    return vm::resolveSitePath(siteRoot, QStringLiteral("Log/VMVerify") + day.toString(QStringLiteral("yyyy-MM-dd"))
                                             + QStringLiteral(".txt"));
}

bool DayLog::prepare() const
{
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
    const QString text = line.at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" - ")
                         + vm::escapeControls(line.text);
    QFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw DayLogError(("cannot write " + m_fileName + ": " + f.errorString()).toStdString());
    const QByteArray bytes = vm::toGbk(text) + "\r\n";
    if (f.write(bytes) != bytes.size())
        throw DayLogError(("cannot write " + m_fileName + ": " + f.errorString()).toStdString());
}

void DayLog::beginRequest()
{
    m_holding = true;
    m_held.clear();
}

void DayLog::endRequest(bool refused)
{
    m_holding = false;
    const QList<Line> held = std::exchange(m_held, {});
    QStringList texts;
    for (const Line &l : held)
        texts << l.text;
    if (refused && inBurst() && texts == m_lastRefusal) {
        ++m_repeats;
        if (vm::ticksSince(m_countSince, m_clock.now()) >= kRepeatSummaryMs)
            writeRepeats();
        return;
    }
    endBurst();
    for (const Line &l : held)
        write(l);
    if (refused) {
        m_lastRefusal = texts;
        m_countSince = m_clock.now();
    }
}

void DayLog::endBurst()
{
    writeRepeats();
    m_lastRefusal.clear();
}

void DayLog::writeRepeats()
{
    if (m_repeats == 0)
        return;
    const int n = std::exchange(m_repeats, 0);
    m_countSince = m_clock.now();
    write({QDateTime::currentDateTime(), QStringLiteral("以上请求又重复%1次").arg(n)});
}

} // namespace verify
