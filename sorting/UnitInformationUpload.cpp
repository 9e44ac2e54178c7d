#include "UnitInformationUpload.h"

#include "WinHttpClass.h"

#include "Gbk.h"
#include "IniFile.h"
#include "JSON.h"
#include "SitePaths.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace sorting {
namespace {
const QString kSection = QStringLiteral("default");
const QString kContentType = QStringLiteral("application/json; character");
} // namespace

QStringList FindFilesByExt(const QString &folder, const QString &ext)
{
    QStringList out;
    QDir dir(folder.trimmed());
    if (!dir.exists())
        return out;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entries) {
        if (fi.isDir()) {
            out += FindFilesByExt(fi.absoluteFilePath(), ext);
            continue;
        }
        const QString suffix = QLatin1Char('.') + fi.suffix();
        if (ext == QLatin1String(".*") || (!fi.suffix().isEmpty() && suffix.compare(ext, Qt::CaseInsensitive) == 0))
            out << fi.absoluteFilePath();
    }
    return out;
}

QByteArray PersonInfoJson(const QString &idcard, const QString &name, qint64 type, const QString &picture,
                          const QString &clientid)
{
    vm::TJSONobject o;
    o.AddString("idcard", vm::toGbk(idcard));
    o.AddString("name", name.toUtf8());
    o.AddInt64("type", type);
    o.AddString("TesterIdPicture", vm::toGbk(picture));
    o.AddString("clientid", vm::toGbk(clientid));
    return o.GetText();
}

InformationUpload::InformationUpload(QString root, QObject *parent)
    : QThread(parent)
    , m_root(std::move(root))
{
}

QString InformationUpload::infoLogPath() const
{
    return vm::resolveSitePath(m_root, QStringLiteral("Log/InfoUpload.txt"));
}

QString InformationUpload::dayLogPath() const
{
    return vm::resolveSitePath(m_root, QStringLiteral("Log/UpLog") + QDate::currentDate().toString(Qt::ISODate)
                                           + QStringLiteral(".txt"));
}

void InformationUpload::log(const QString &text)
{
    m_lines << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" - ") + text;
}

// Appends the lines the file has not had yet: a restart never erases what an
// earlier run wrote, and a new day's file starts with the whole run.
void InformationUpload::writeLog(const QString &path)
{
    int &written = m_written[path];
    if (written >= m_lines.size())
        return;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(("cannot write " + path).toStdString());
    QByteArray bytes;
    for (int i = written; i < m_lines.size(); ++i)
        bytes += vm::toGbk(m_lines[i]) + "\r\n";
    if (f.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
    written = int(m_lines.size());
}

void InformationUpload::AppendUpLog(const QString &text)
{
    log(text);
    writeLog(dayLogPath());
}

void InformationUpload::pause(int ms)
{
    for (int left = ms; left > 0 && !isInterruptionRequested(); left -= 50)
        msleep(unsigned(qMin(left, 50)));
}

void InformationUpload::postFile(THTTP &http, const QString &file, const QString &address)
{
    const vm::IniFile ini(file);
    const QString typeText = ini.ReadString(kSection, QStringLiteral("type"), QStringLiteral("0"));
    bool ok = false;
    const qint64 type = typeText.toLongLong(&ok);
    if (!ok)
        throw std::runtime_error(("'" + typeText + "' is not a valid integer value in " + file).toStdString());
    const QByteArray json = PersonInfoJson(ini.ReadString(kSection, QStringLiteral("idcard")),
                                           ini.ReadString(kSection, QStringLiteral("name")), type,
                                           ini.ReadString(kSection, QStringLiteral("TesterIdPicture")),
                                           ini.ReadString(kSection, QStringLiteral("clientid")));
    http.Referer = address;
    const QString reply = http.Post(address, json, THTTP::Utf8, kContentType);
    if (!reply.isEmpty())
        AppendUpLog(QStringLiteral("tmpStr: ") + reply);
    const int status = http.lastStatus();
    if (status >= 200 && status < 300) {
        QFile::remove(file);
        return;
    }
    // Not delivered: the file waits for the next pass.
    throw std::runtime_error(status == 0 ? ("no answer from " + address + " for " + file).toStdString()
                                         : ("HTTP " + QString::number(status) + " for " + file).toStdString());
}

void InformationUpload::run()
{
    THTTP http;
    QDir().mkpath(vm::resolveSitePath(m_root, QStringLiteral("UpData")));
    QDir().mkpath(vm::resolveSitePath(m_root, QStringLiteral("Log")));
    const QString upData = vm::resolveSitePath(m_root, QStringLiteral("UpData"));

    QString address;
    try {
        log(QStringLiteral("线程启动"));
        writeLog(infoLogPath());
        const QString conf = vm::resolveSitePath(m_root, QStringLiteral("conf/VMSort.conf"));
        if (!QFileInfo::exists(conf))
            return;
        address = vm::IniFile(conf).ReadString(kSection, QStringLiteral("InformationUploadurl"));
        if (address.isEmpty()) {
            log(QStringLiteral("上传地址为空"));
            writeLog(infoLogPath());
            return;
        }
        AppendUpLog(QStringLiteral("url: ") + address);
    } catch (const std::exception &) {
        return;   // the Log folder cannot be written: there is nowhere to tell
    }

    while (!isInterruptionRequested()) {
        const QStringList files = FindFilesByExt(upData + QLatin1Char('/'), QStringLiteral(".txt"));
        for (const QString &file : files) {
            if (isInterruptionRequested())
                break;
            if (!QFileInfo::exists(file))
                continue;
            try {
                postFile(http, file, address);
            } catch (const std::exception &e) {
                log(QStringLiteral("程序异常：") + QString::fromLocal8Bit(e.what()));
            }
            pause(PostPauseMs);
            try {
                writeLog(infoLogPath());
            } catch (const std::exception &) {
                // the next pass tries the log again
            }
        }
        pause(PassPauseMs);
    }
}

} // namespace sorting
