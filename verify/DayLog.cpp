#include "DayLog.h"

#include "VerifyConfig.h"

#include "Gbk.h"
#include "LogText.h"
#include "SitePaths.h"
#include "UnitDebugLog.h"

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
    QString error;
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

DayLog::Held DayLog::endRequest(bool refused, const std::function<bool()> &mayWrite)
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
        return Held::Counted;
    }
    endBurst();
    if (refused && mayWrite && !mayWrite())
        return Held::Dropped;
    for (const Line &l : held)
        write(l);
    if (refused) {
        m_lastRefusal = texts;
        m_countSince = m_clock.now();
    }
    return Held::Written;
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
