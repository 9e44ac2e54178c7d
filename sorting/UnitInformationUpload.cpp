#include "UnitInformationUpload.h"

#include "WinHttpClass.h"

#include "Gbk.h"
#include "IniFile.h"
#include "JSON.h"
#include "LogText.h"
#include "PlainFolder.h"
#include "SitePaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace sorting {
namespace {
const QString kSection = QStringLiteral("default");
const QString kContentType = QStringLiteral("application/json; character");
} // namespace

QStringList FindFilesByExt(const QString &folder, const QString &ext)
{
    QStringList out;
    for (const vm::PlainFile &f : vm::listPlainFiles(folder, ext).files)
        out << f.path;
    return out;
}

QByteArray PersonInfoJson(const QString &idcard, const QString &name, qint64 type, const QString &picture,
                          const QString &clientid)
{
    vm::TJSONobject o;
    o.AddString("idcard", vm::toGbk(idcard));
    o.AddUtf8String("name", name);
    o.AddInt64("type", type);
    o.AddString("TesterIdPicture", vm::toGbk(picture));
    o.AddString("clientid", vm::toGbk(clientid));
    return o.GetText();
}

InformationUpload::InformationUpload(QString root, QObject *parent)
    : QThread(parent)
    , m_root(std::move(root))
    , m_passFault(m_clock, [this](const QString &line) { log(line); })
{
}

InformationUpload::~InformationUpload() = default;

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
// earlier run wrote, and a new day's file starts with the lines kept. A file
// that cannot be written keeps its lines for the next write; it never stops
// a delivery.
bool InformationUpload::writeLog(const QString &path)
{
    int &written = m_written[path];
    if (written >= m_lines.size())
        return true;
    QByteArray bytes;
    for (int i = written; i < m_lines.size(); ++i)
        bytes += vm::toGbk(m_lines[i]) + "\r\n";
    if (!vm::appendLogLines(path, bytes))
        return false;
    written = int(m_lines.size());
    return true;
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

namespace {
QString replyLine(const QString &reply)
{
    return QStringLiteral("tmpStr: ")
           + (reply.size() > InformationUpload::kMaxLoggedReplyChars
                  ? reply.left(InformationUpload::kMaxLoggedReplyChars) + QStringLiteral("…")
                  : reply);
}
} // namespace

InformationUpload::Post InformationUpload::postFile(THTTP &http, const QString &upData, const vm::PlainFile &file,
                                                   const QString &address)
{
    Post out;
    if (file.identity.size > kMaxFileBytes) {
        out.delivery = Delivery::Refused;
        out.why = QStringLiteral("%1 bytes is more than a push file holds").arg(file.identity.size);
        return out;
    }
    QByteArray bytes;
    const vm::FileResult read = vm::readPlainFile(upData, file.relative, kMaxFileBytes, &bytes, &out.identity, &out.why);
    if (read != vm::FileResult::Done) {
        out.delivery = Delivery::Unread;
        if (read == vm::FileResult::Gone)
            out.why = QStringLiteral("gone before it was read");
        return out;
    }
    const vm::IniFile ini = vm::IniFile::fromBytes(bytes);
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
    out.status = http.postStatus();
    // A redirect is the service's answer to the post, whatever the page it
    // leads to says: that page never had the file's data, so the file waits.
    const bool redirected = out.status >= 300 && out.status < 400;
    if (!http.completed() && !redirected) {
        out.delivery = Delivery::Down;
        out.why = http.secureFailed() ? QStringLiteral("no secure connection to ") + address
                  : http.tooLong()    ? QStringLiteral("reply too long from ") + address
                  : out.status == 0   ? QStringLiteral("no answer from ") + address
                                      : QStringLiteral("HTTP %1 cut off from ").arg(out.status) + address;
        return out;
    }
    out.why = QStringLiteral("HTTP %1 from ").arg(out.status) + address;
    if (out.status >= 200 && out.status < 300)
        out.delivery = Delivery::Sent;
    // These answers judge the posted bytes, which stay the same on every try:
    // the file can never be taken.
    else if (out.status == 400 || out.status == 413 || out.status == 415 || out.status == 422)
        out.delivery = Delivery::Refused;
    else
        out.delivery = Delivery::Answered;
    return out;
}

// A file the service can never take leaves the folder, so that it is neither
// offered nor logged again.
void InformationUpload::refuse(const QString &upData, const vm::PlainFile &file, const Post &p)
{
    const vm::FileIdentity identity = p.identity.inode ? p.identity : file.identity;
    QString why;
    const vm::FileResult moved = vm::movePlainFile(upData, file.relative, identity, kRefusedFolder, &why);
    if (moved == vm::FileResult::Done) {
        log(QStringLiteral("程序异常：") + p.why + QStringLiteral("，文件移至 ") + upData + QLatin1Char('/')
            + kRefusedFolder + QLatin1Char('/') + QFileInfo(file.relative).fileName());
    } else if (moved == vm::FileResult::Failed
               && vm::removePlainFile(upData, file.relative, identity, &why) == vm::FileResult::Done) {
        log(QStringLiteral("程序异常：") + p.why + QStringLiteral("，文件已删除 ") + file.path);
    } else if (moved == vm::FileResult::Failed) {
        kept(file, identity, p.why + QStringLiteral("，") + why);
    }
    if (!p.reply.isEmpty())
        AppendUpLog(replyLine(p.reply));
}

// A file that stays although it should have gone (delivered or refused, in a
// folder where it cannot be deleted) is logged once and not offered again
// while it is the same file: a new push file for the person is.
void InformationUpload::kept(const vm::PlainFile &file, const vm::FileIdentity &identity, const QString &why)
{
    m_kept.insert(file.path, identity);
    log(QStringLiteral("程序异常：") + file.path + QStringLiteral(" cannot be deleted: ") + why
        + QStringLiteral("; it is not sent again while it is unchanged"));
}

// Anything the folder holds that is not a push file the thread may take is
// logged once while it lies there.
void InformationUpload::passOver(const QString &path, const QString &why)
{
    auto it = m_passedOver.find(path);
    if (it != m_passedOver.end() && it.value() == why)
        return;
    m_passedOver.insert(path, why);
    log(QStringLiteral("程序异常：") + path + QStringLiteral(" passed over: ") + why);
}

// The files of one pass: those that have not failed first, in folder order,
// then those that did, the longest waiting first.
QList<vm::PlainFile> InformationUpload::passFiles(const QString &upData)
{
    const QString refused = kRefusedFolder + QLatin1Char('/');
    vm::FolderListing listing = vm::listPlainFiles(upData, QStringLiteral(".txt"));
    QSet<QString> present;
    for (const vm::PassedOver &p : std::as_const(listing.passedOver)) {
        present.insert(p.path);
        passOver(p.path, p.why);
    }
    QList<vm::PlainFile> files;
    for (const vm::PlainFile &f : std::as_const(listing.files)) {
        present.insert(f.path);
        const auto keptAt = m_kept.constFind(f.path);
        if (f.relative.startsWith(refused) || (keptAt != m_kept.cend() && keptAt.value() == f.identity))
            continue;
        files << f;
    }
    for (auto it = m_passedOver.begin(); it != m_passedOver.end();)
        it = present.contains(it.key()) ? std::next(it) : m_passedOver.erase(it);
    for (auto it = m_kept.begin(); it != m_kept.end();)
        it = present.contains(it.key()) ? std::next(it) : m_kept.erase(it);
    for (auto it = m_failedFiles.begin(); it != m_failedFiles.end();)
        it = present.contains(it.key()) ? std::next(it) : m_failedFiles.erase(it);
    std::stable_sort(files.begin(), files.end(), [this](const vm::PlainFile &a, const vm::PlainFile &b) {
        return m_failedFiles.value(a.path).pass < m_failedFiles.value(b.path).pass;
    });
    if (files.size() > kMaxFilesPerPass)
        files.erase(files.begin() + kMaxFilesPerPass, files.end());
    return files;
}

// The failure's lines carry the service's answer as a reply line.
void InformationUpload::failed(const QString &file, int pass, const QString &why, const QString &reply)
{
    m_failedFiles.insert(file, {pass, why});
    auto rule = m_failures.find(why);
    if (rule == m_failures.end()) {
        rule = m_failures
                   .try_emplace(why, m_clock,
                                [this](const QString &line) {
                                    log(line);
                                    if (!m_failureReply.isEmpty())
                                        AppendUpLog(replyLine(m_failureReply));
                                })
                   .first;
    }
    m_failureReply = reply;
    rule->second.failure(QStringLiteral("程序异常：") + why);
    m_failureReply.clear();
}

// A failure has ended once no file waits that last failed that way.
void InformationUpload::endFailures()
{
    QSet<QString> waiting;
    for (const FailedFile &f : std::as_const(m_failedFiles))
        waiting.insert(f.why);
    for (auto &[why, rule] : m_failures) {
        if (rule.failing() && !waiting.contains(why))
            rule.success();
    }
}

void InformationUpload::onePass(THTTP &http, const QString &upData, const QString &address)
{
    const int pass = m_passes.fetchAndAddRelaxed(1) + 1;
    for (const vm::PlainFile &file : passFiles(upData)) {
        if (isInterruptionRequested())
            break;
        const Post p = postFile(http, upData, file, address);
        switch (p.delivery) {
        case Delivery::Unread:
            m_failedFiles.remove(file.path);
            passOver(file.path, p.why);
            continue;
        case Delivery::Sent:
            // Gone before anything is logged: nothing that follows may leave a
            // delivered file to be posted again.
            delivered(upData, file, p);
            if (!p.reply.isEmpty())
                AppendUpLog(replyLine(p.reply));
            break;
        case Delivery::Refused:
            m_failedFiles.remove(file.path);
            refuse(upData, file, p);
            break;
        case Delivery::Answered:
        case Delivery::Down:
            failed(file.path, pass, p.why, p.reply);
            break;
        }
        pause(PostPauseMs);
        writeLog(infoLogPath());
        trimLines();
        if (p.delivery == Delivery::Down)
            break;   // the service is not answering: the others wait for the next pass
    }
    endFailures();
}

void InformationUpload::delivered(const QString &upData, const vm::PlainFile &file, const Post &p)
{
    m_failedFiles.remove(file.path);
    QString why;
    // A file the slip replaced while it was posted is a new push: it stays.
    if (vm::removePlainFile(upData, file.relative, p.identity, &why) == vm::FileResult::Failed)
        kept(file, p.identity, why);
}

void InformationUpload::run()
{
    THTTP http;
    http.RequestTimeoutMs = RequestTimeoutMs;
    QDir().mkpath(vm::resolveSitePath(m_root, QStringLiteral("UpData")));
    QDir().mkpath(vm::resolveSitePath(m_root, QStringLiteral("Log")));
    const QString upData = vm::resolveSitePath(m_root, QStringLiteral("UpData"));

    log(QStringLiteral("线程启动"));
    writeLog(infoLogPath());
    const QString conf = vm::resolveSitePath(m_root, QStringLiteral("conf/VMSort.conf"));
    if (!QFileInfo::exists(conf))
        return;
    const QString address = vm::IniFile(conf).ReadString(kSection, QStringLiteral("InformationUploadurl"));
    if (address.isEmpty()) {
        log(QStringLiteral("上传地址为空"));
        writeLog(infoLogPath());
        return;
    }
    AppendUpLog(QStringLiteral("url: ") + address);

    while (!isInterruptionRequested()) {
        try {
            onePass(http, upData, address);
            m_passFault.success();
        } catch (const std::exception &e) {
            m_passFault.failure(QStringLiteral("程序异常：") + QString::fromLocal8Bit(e.what()));
        }
        writeLog(infoLogPath());
        trimLines();
        pause(PassPauseMs);
    }
}

} // namespace sorting
