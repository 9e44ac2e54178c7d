#include "DayLog.h"

#include "Gbk.h"
#include "SitePaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace verify {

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
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                         + QStringLiteral(" - ") + text;
    QFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw DayLogError(("cannot write " + m_fileName + ": " + f.errorString()).toStdString());
    const QByteArray bytes = vm::toGbk(line) + "\r\n";
    if (f.write(bytes) != bytes.size())
        throw DayLogError(("cannot write " + m_fileName + ": " + f.errorString()).toStdString());
}

} // namespace verify
