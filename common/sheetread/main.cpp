// VMSheetRead <name> <part bytes> <cells> <rows> <seconds> < workbook: reads the
// first worksheet of the workbook on standard input (a regular file; <name> only
// names it in messages) and writes its cells to standard output (SheetWire.h).
// The programs start it for every workbook they read, so that a file that makes
// the parsing libraries crash, loop or eat memory ends only this process.
#include "SheetFile.h"
#include "SheetWire.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <new>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// A sanitizer build reserves terabytes of address space for its shadow memory:
// there the address-space limit would fail every read, and the sanitizer
// watches memory itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VMQ_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define VMQ_SHADOW_MEMORY 1
#endif
#endif

namespace {

bool writeAll(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

void lowerLimit(int resource, rlim_t value)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0)
        return;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > value)
        limit.rlim_cur = value;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
        limit.rlim_cur = limit.rlim_max;
    setrlimit(resource, &limit);
}

// Memory for the libraries and the cells, CPU time as the read may take, no core
// file of a crash, and an end together with the program that waits for it.
void confine(const vm::SpreadsheetLimits &limits)
{
#ifndef VMQ_SHADOW_MEMORY
    lowerLimit(RLIMIT_AS, rlim_t(512) * 1024 * 1024 + rlim_t(limits.partBytes) * 8);
#endif
    lowerLimit(RLIMIT_CPU, rlim_t(limits.seconds));
    lowerLimit(RLIMIT_CORE, 0);
    lowerLimit(RLIMIT_FSIZE, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        _exit(3);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    const vm::SpreadsheetLimits limits{std::atoll(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                       qMax(std::atoi(argv[5]), 1)};
    if (limits.partBytes <= 0 || limits.cells <= 0 || limits.rows <= 0)
        return 2;
    confine(limits);
    const QString path = QFile::decodeName(argv[1]);
    QByteArray out = vm::sheetWireStart();
    try {
        const vm::Sheet sheet = vm::readSheetFile(STDIN_FILENO, path, limits);
        bool ok = true;
        sheet.forEachCell([&](int row, int column, const QString &text) {
            out += vm::sheetWireCell(row, column, text);
            if (out.size() >= (1 << 16)) {
                ok = ok && writeAll(out);
                out.clear();
            }
        });
        out += vm::sheetWireEnd(sheet.cellCount());
        return ok && writeAll(out) ? 0 : 1;
    } catch (const vm::SpreadsheetError &e) {
        out += vm::sheetWireFailure(e.message());
    } catch (const std::bad_alloc &) {
        out += vm::sheetWireFailure(QStringLiteral("not enough memory to read the workbook %1").arg(path));
    }
    return writeAll(out) ? 0 : 1;
}
