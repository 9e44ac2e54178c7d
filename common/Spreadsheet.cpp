/*
 * Reads a workbook's first worksheet in a separate reader program. The reader is spawned with the
 * opened file as its standard input and a pipe as its standard output, and its bytes are fed to
 * SheetWireReader until end of file or a shared deadline. The reader's exit status then decides
 * between the decoded Sheet and a SpreadsheetError. ReaderProcess ties the child's life to the
 * read: leaving early by any throw kills and reaps it. Sheet stores only the cells that were set,
 * in a hash keyed by packed row and column.
 */
#include "Spreadsheet.h"

#include "SheetWire.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vm {

// The QString is kept as well, so message() returns the text as given rather than one rebuilt from
// the std::string.
SpreadsheetError::SpreadsheetError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

namespace {
// Row goes in the high 32 bits and column in the low 32; row 2, column 3 gives 0x0000000200000003,
// which forEachCell splits back the same way.
quint64 cellKey(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
} // namespace

QString Sheet::cell(int row, int column) const
{
    // Rows past m_rowCount hold nothing, so they answer empty without a lookup; columns need no
    // upper check because an unset key simply misses.
    if (row < 1 || row > m_rowCount || column < 1)
        return {};
    return m_cells.value(cellKey(row, column));
}

void Sheet::setCell(int row, int column, const QString &text)
{
    // Coordinates below 1 are dropped silently and leave rowCount unchanged.
    if (row < 1 || column < 1)
        return;
    m_cells.insert(cellKey(row, column), text);
    // rowCount only grows; setting an empty text still stores a cell and can raise it.
    m_rowCount = qMax(m_rowCount, row);
}

void Sheet::forEachCell(const std::function<void(int, int, const QString &)> &visit) const
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        visit(int(it.key() >> 32), int(it.key() & 0xFFFFFFFFu), it.value());
}

namespace {
using Clock = std::chrono::steady_clock;

// The file name looked for in each candidate folder.
constexpr const char *kReaderName = "VMSheetRead";

// The reader beside the running program, else in the site's Bin folder that
// VMQ_SITE_BIN names (test programs live outside it).
QString readerProgram()
{
    // The running binary's folder comes first, so a reader beside the program wins over one in the
    // site's Bin folder.
    const QString own = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    QStringList folders{own};
    const QString siteBin = qEnvironmentVariable("VMQ_SITE_BIN");
    if (!siteBin.isEmpty())
        folders << siteBin;
    for (const QString &folder : folders) {
        const QFileInfo reader(folder + QLatin1Char('/') + QLatin1String(kReaderName));
        if (reader.isFile() && reader.isExecutable())
            return reader.absoluteFilePath();
    }
    return {};
}

// The reader's process: killed and reaped when the read is left early, so that
// no reader outlives the read that started it.
class ReaderProcess {
public:
    // The reader's arguments are path, partBytes, cells, rows and seconds, in that order.
    ReaderProcess(const QString &program, const RegularFile &file, const QString &path, const SpreadsheetLimits &limits)
    {
        int fds[2];
        // Both ends are close-on-exec; the dup2 onto standard output gives the child its own copy
        // without that flag.
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw SpreadsheetError(QStringLiteral("cannot start the workbook reader: no pipe"));
        m_fd = fds[0];
        // posix_spawn does no PATH search, so this needs the absolute path that readerProgram
        // returns.
        const QByteArray exe = QFile::encodeName(program);
        QList<QByteArray> args{exe, QFile::encodeName(path), QByteArray::number(limits.partBytes),
                               QByteArray::number(limits.cells), QByteArray::number(limits.rows),
                               QByteArray::number(limits.seconds)};
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Standard input is the workbook as it was opened here, standard output
        // the pipe; no other descriptor of this program (database sockets, open
        // files) goes along.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, file.fd(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        // Descriptors from 3 upward are closed in the child, while standard error stays shared
        // with this program.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        const int rc = posix_spawn(&m_pid, exe.constData(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end must go; otherwise read would never see end of file
        // and every read would run to the deadline.
        close(fds[1]);
        if (rc != 0) {
            // A constructor that throws never runs the destructor, so the read end is closed by
            // hand here.
            m_pid = -1;
            close(m_fd);
            throw SpreadsheetError(QStringLiteral("cannot start the workbook reader %1: %2")
                                       .arg(program, QString::fromLocal8Bit(strerror(rc))));
        }
    }
    ~ReaderProcess()
    {
        // m_pid is positive only until waitUntil reaps the child, so an exited reader's pid is
        // never killed again.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (m_fd >= 0)
            close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(ReaderProcess)

    int fd() const { return m_fd; }

    // The exit status once the reader ended by itself before the deadline.
    std::optional<int> waitUntil(Clock::time_point deadline)
    {
        // Polling waitpid with WNOHANG every 2 ms keeps the deadline, which a blocking waitpid
        // could not.
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_pid = -1;
                return status;
            }
            // r == 0 means still running; a failure such as ECHILD gives no status, which the
            // caller reports as overtime.
            if (r < 0 && errno != EINTR)
                return std::nullopt;
            if (Clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

Sheet readThroughReader(const RegularFile &file, const QString &path, const SpreadsheetLimits &limits)
{
    const QString program = readerProgram();
    if (program.isEmpty())
        throw SpreadsheetError(QStringLiteral("cannot read the workbook %1: the workbook reader %2 is missing")
                                   .arg(path, QLatin1String(kReaderName)));
    // The deadline is at least one second; seconds of 0 or less give 1 s.
    const auto deadline = Clock::now() + std::chrono::seconds(qMax(limits.seconds, 1));
    const auto overtime = [&] {
        return SpreadsheetError(
            QStringLiteral("the workbook %1 could not be read within %2 s").arg(path).arg(qMax(limits.seconds, 1)));
    };
    // answer is declared before reader, so on any throw the reader process is killed before the
    // decoder is destroyed.
    SheetWireReader answer(path, limits);
    ReaderProcess reader(program, file, path, limits);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            throw overtime();
        pollfd p{reader.fd(), POLLIN, 0};
        // The wait is capped at 1000 ms, so the int conversion cannot overflow and the deadline is
        // checked again at least every second.
        const int ready = poll(&p, 1, int(qMin<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            throw SpreadsheetError(QStringLiteral("cannot read the workbook %1: the reader cannot be heard").arg(path));
        // A timeout or an interrupted poll loops back to the deadline check.
        if (ready <= 0)
            continue;
        const ssize_t n = read(reader.fd(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the reader closed its output; any other read error also ends the loop, and
        // the exit status then decides.
        if (n <= 0)
            break;
        answer.feed(buffer.data(), n);
    }
    // The same deadline covers the wait for the reader to exit after its output closed.
    const std::optional<int> status = reader.waitUntil(deadline);
    if (!status)
        throw overtime();
    // The reader's CPU time ran out: a workbook that keeps the parser busy.
    if (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGXCPU)
        throw overtime();
    // Any other signal, such as a crash in the parsing library, reads as a damaged workbook.
    if (WIFSIGNALED(*status))
        throw SpreadsheetError(QStringLiteral("the workbook %1 is damaged: its reader ended on signal %2")
                                   .arg(path)
                                   .arg(WTERMSIG(*status)));
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        throw SpreadsheetError(QStringLiteral("the workbook %1 could not be read: its reader failed (%2)")
                                   .arg(path)
                                   .arg(WEXITSTATUS(*status)));
    return answer.take();
}
} // namespace

RegularFile openWorkbook(const QString &path)
{
    // A refused file (not regular, or too large) gets its own message, apart from an open that
    // failed.
    RegularFile file = RegularFile::open(path, kMaxWorkbookFileBytes);
    if (file.status() == RegularFile::Status::Refused)
        throw SpreadsheetError(QStringLiteral("%1 is not a workbook: %2").arg(path, file.why()));
    if (!file.isOpen())
        throw SpreadsheetError(QStringLiteral("cannot open %1: %2").arg(path, file.why()));
    return file;
}

Sheet readFirstSheet(const RegularFile &file, const QString &path, const SpreadsheetLimits &limits)
{
    if (!file.isOpen())
        throw SpreadsheetError(QStringLiteral("cannot open %1: %2").arg(path, file.why()));
    try {
        return readThroughReader(file, path, limits);
    } catch (const std::bad_alloc &) {
        throw SpreadsheetError(QStringLiteral("not enough memory to read the workbook %1").arg(path));
    }
}

Sheet readFirstSheet(const QString &path, const SpreadsheetLimits &limits)
{
    // The temporary RegularFile lives to the end of this statement, so its descriptor stays open
    // for the whole read.
    return readFirstSheet(openWorkbook(path), path, limits);
}

} // namespace vm
