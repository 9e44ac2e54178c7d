// libFuzzer target over the reader's own .xlsx parsing (QuaZip and the XML of
// the parts), in process so that the fuzzer sees what it reaches: any file must
// end in a sheet within the limits or a SpreadsheetError, never a crash, a leak
// or a hang. .xls files are left out: libfreexl is not ours to mend, and the
// reader process takes its crashes (SheetFuzz.cpp covers that path).
#include "SheetFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace {
constexpr vm::SpreadsheetLimits kLimits{qint64(1) << 20, 20000, 5000, 10};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/sheet-file-fuzz-%1.xlsx").arg(getpid());
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith("\xD0\xCF\x11\xE0"))
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 0;
    file.close();
    try {
        const vm::RegularFile workbook = vm::openWorkbook(path);
        const vm::Sheet sheet = vm::readSheetFile(workbook.fd(), path, kLimits);
        if (sheet.cellCount() > kLimits.cells || sheet.rowCount() > kLimits.rows)
            __builtin_trap();
    } catch (const vm::SpreadsheetError &) {
    }
    return 0;
}
