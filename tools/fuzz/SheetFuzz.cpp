// libFuzzer target over the workbook read: any file must end in a sheet or a
// SpreadsheetError, never a crash, a leak or a hang of the program, whatever the
// reader process makes of it; and any answer of the reader must be taken apart
// within the read's limits.
#include "SheetWire.h"
#include "Spreadsheet.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace {
// Small limits, so that the fuzzer meets them often.
constexpr vm::SpreadsheetLimits kLimits{qint64(1) << 20, 20000, 5000, 10};

const QString &workbookPath()
{
    static const QString path = QDir::tempPath() + QStringLiteral("/sheet-fuzz-%1.xls").arg(getpid());
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        vm::SheetWireReader answer(QStringLiteral("answer"), kLimits);
        answer.feed(reinterpret_cast<const char *>(data), qsizetype(size));
        answer.take();
    } catch (const vm::SpreadsheetError &) {
    }

    QFile file(workbookPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char *>(data), qsizetype(size)) != qsizetype(size))
        return 0;
    file.close();
    try {
        const vm::Sheet sheet = vm::readFirstSheet(workbookPath(), kLimits);
        if (sheet.cellCount() > kLimits.cells || sheet.rowCount() > kLimits.rows)
            __builtin_trap();
        sheet.forEachCell([](int row, int column, const QString &) {
            if (row < 1 || column < 1)
                __builtin_trap();
        });
    } catch (const vm::SpreadsheetError &) {
    }
    return 0;
}
