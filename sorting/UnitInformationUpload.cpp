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

#include <algorithm>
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

int keptLineCount(const QStringList &lines, int maxLines, qsizetype maxChars)
{
    int kept = 0;
    qsizetype chars = 0;
    for (auto it = lines.crbegin(); it != lines.crend() && kept < maxLines; ++it) {
        chars += it->size();
        if (kept > 0 && chars > maxChars)
            break;
        ++kept;
    }
    return kept;
}

// Only the latest lines stay in memory: a new day's log starts with them
// rather than with every line since the thread started.
void InformationUpload::trimLines()
{
    const int excess = int(m_lines.size()) - keptLineCount(m_lines, kMaxLines, kMaxKeptChars);
    if (excess <= 0)
        return;
    m_lines.erase(m_lines.begin(), m_lines.begin() + excess);
    const QString info = infoLogPath();
    const QString day = dayLogPath();
    for (auto it = m_written.begin(); it != m_written.end();) {
        if (it.key() != info && it.key() != day) {
            it = m_written.erase(it);
            continue;
        }
        it.value() = qMax(0, it.value() - excess);
        ++it;
    }
}

void InformationUpload::pause(int ms)
{
    for (int left = ms; left > 0 && !isInterruptionRequested(); left -= 50)
        msleep(unsigned(qMin(left, 50)));
}

InformationUpload::Post InformationUpload::postFile(THTTP &http, const QString &file, const QString &address)
{
    Post out;
    const qint64 size = QFileInfo(file).size();
    if (size > kMaxFileBytes) {
        out.delivery = Delivery::Refused;
        out.why = QStringLiteral("%1 bytes is more than a push file holds").arg(size);
        return out;
    }
    const vm::IniFile ini(file);
    const QString typeText = ini.ReadString(kSection, QStringLiteral("type"), QStringLiteral("0"));
    bool ok = false;
    const qint64 type = typeText.toLongLong(&ok);
    if (!ok) {
        out.delivery = Delivery::Refused;
        out.why = QStringLiteral("'%1' is not a valid integer value").arg(typeText);
        return out;
    }
    const QByteArray json = PersonInfoJson(ini.ReadString(kSection, QStringLiteral("idcard")),
                                           ini.ReadString(kSection, QStringLiteral("name")), type,
                                           ini.ReadString(kSection, QStringLiteral("TesterIdPicture")),
                                           ini.ReadString(kSection, QStringLiteral("clientid")));
    http.Referer = address;
    out.reply = http.Post(address, json, THTTP::Utf8, kContentType);
    const int status = http.lastStatus();
    if (http.completed() && status >= 200 && status < 300) {
        out.delivery = Delivery::Sent;
        return out;
    }
    // These answers judge the posted bytes, which stay the same on every try:
    // the file can never be taken, and kept at the head of the folder it
    // would stop every file behind it.
    if (http.completed() && (status == 400 || status == 413 || status == 415 || status == 422)) {
        out.delivery = Delivery::Refused;
        out.why = QStringLiteral("HTTP %1 from ").arg(status) + address;
        return out;
    }
    out.delivery = Delivery::Failed;
    out.why = status == 0        ? QStringLiteral("no answer from ") + address
              : http.completed() ? QStringLiteral("HTTP %1 from ").arg(status) + address
                                 : QStringLiteral("HTTP %1 cut off from ").arg(status) + address;
    return out;
}

// A file the service can never take leaves the folder, so that it is neither
// offered nor logged again.
void InformationUpload::refuse(const QString &file, const QString &upData, const QString &why)
{
    const QString folder = upData + QLatin1Char('/') + kRefusedFolder;
    const QString target = folder + QLatin1Char('/') + QFileInfo(file).fileName();
    QDir().mkpath(folder);
    QFile::remove(target);
    if (QFile::rename(file, target)) {
        log(QStringLiteral("程序异常：") + why + QStringLiteral("，文件移至 ") + target);
    } else {
        QFile::remove(file);
        log(QStringLiteral("程序异常：") + why + QStringLiteral("，文件已删除 ") + file);
    }
}

// One pass over the folder; once the service fails the rest of the files
// wait for the next pass.
void InformationUpload::onePass(THTTP &http, const QString &upData, const QString &address)
{
    const QString refused = QDir::cleanPath(upData + QLatin1Char('/') + kRefusedFolder) + QLatin1Char('/');
    QStringList files = FindFilesByExt(upData + QLatin1Char('/'), QStringLiteral(".txt"));
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const QString &f) { return QDir::cleanPath(f).startsWith(refused); }),
                files.end());
    if (files.size() > kMaxFilesPerPass)
        files.erase(files.begin() + kMaxFilesPerPass, files.end());
    bool serviceUp = true;
    for (const QString &file : files) {
        if (isInterruptionRequested() || !serviceUp)
            break;
        if (!QFileInfo::exists(file))
            continue;
        const Post p = postFile(http, file, address);
        switch (p.delivery) {
        case Delivery::Sent:
            // Gone before anything is logged: a log that cannot be written must
            // not leave a delivered file to be posted again.
            QFile::remove(file);
            if (!m_failure.isEmpty()) {
                log(QStringLiteral("上传恢复正常：") + address);
                m_failure.clear();
            }
            if (!p.reply.isEmpty())
                AppendUpLog(QStringLiteral("tmpStr: ") + p.reply);
            break;
        case Delivery::Refused:
            refuse(file, upData, p.why);
            break;
        case Delivery::Failed:
            if (p.why != m_failure) {
                m_failure = p.why;
                log(QStringLiteral("程序异常：") + p.why);
                if (!p.reply.isEmpty())
                    AppendUpLog(QStringLiteral("tmpStr: ") + p.reply);
            }
            serviceUp = false;
            break;
        }
        pause(PostPauseMs);
        writeLog(infoLogPath());
        trimLines();
    }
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
        try {
            onePass(http, upData, address);
        } catch (const std::exception &) {
            // The log could not be written; its lines wait for the next write.
            trimLines();
        }
        pause(PassPauseMs);
    }
}

} // namespace sorting
