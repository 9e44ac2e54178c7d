#include "ImportFile.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace desk {
namespace {
// The lock files office suites keep beside an open document: LibreOffice's
// ".~lock.<name>#", and MS Office's "~$<name>" (Word cuts the first two
// characters of a longer name to make room).
bool officeLockFileBeside(const QFileInfo &file)
{
    const QString dir = file.absolutePath() + QLatin1Char('/');
    const QString name = file.fileName();
    QStringList candidates{QStringLiteral(".~lock.") + name + QLatin1Char('#'), QStringLiteral("~$") + name};
    if (name.size() > 2)
        candidates << QStringLiteral("~$") + name.mid(2);
    for (const QString &c : candidates) {
        if (QFileInfo::exists(dir + c))
            return true;
    }
    return false;
}

// A record lock (fcntl) or a whole-file lock (flock) that another process
// holds: what a program that keeps the file for itself takes on Linux.
bool lockedByAnother(int fd)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    flock(fd, LOCK_UN);
    return false;
}
} // namespace

QString notAWorkbookMessage() { return QStringLiteral("请选择EXCEL电子表格！"); }

ChosenFile openChosenFile(const QString &path)
{
    ChosenFile out;
    out.file = vm::RegularFile::open(path, vm::kMaxWorkbookFileBytes);
    if (out.file.status() == vm::RegularFile::Status::Refused) {
        out.message = notAWorkbookMessage();
        return out;
    }
    if (!out.file.isOpen() || lockedByAnother(out.file.fd()) || officeLockFileBeside(QFileInfo(path))) {
        out.file = {};
        out.message = QStringLiteral("该文件已在其他地方打开，请关闭后再进行操作！");
    }
    return out;
}

QString busyFileMessage(const QString &path) { return openChosenFile(path).message; }

ImportSheet readImportSheet(const QString &path)
{
    ImportSheet out;
    const ChosenFile chosen = openChosenFile(path);
    out.message = chosen.message;
    if (!out.message.isEmpty())
        return out;
    try {
        out.sheet = vm::readFirstSheet(chosen.file, path);
    } catch (const vm::SpreadsheetError &) {
        out.message = notAWorkbookMessage();
        return out;
    }
    if (out.sheet.rowCount() < 2)
        out.message = QStringLiteral("选择的文件中无可导入的数据！");
    return out;
}

} // namespace desk
