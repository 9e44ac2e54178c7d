#pragma once
#include "RegularFile.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace vm {

// A workbook that cannot be read (missing, damaged, of another kind, past a
// limit, or more than the memory left).
class SpreadsheetError : public std::runtime_error {
public:
    explicit SpreadsheetError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The first worksheet of a workbook, each cell as the text the sheet holds:
// strings as written, numbers as stored ("45413", "1.5"), in .xls files dates as
// "yyyy-mm-dd" (or with the time), booleans "TRUE"/"FALSE". Only cells that hold
// something take memory, wherever they stand.
class Sheet {
public:
    // The last row that holds a cell (the used range starts at row 1).
    int rowCount() const { return m_rowCount; }
    int cellCount() const { return static_cast<int>(m_cells.size()); }
    // Rows and columns from 1; the empty text outside the used range.
    QString cell(int row, int column) const;

    void setCell(int row, int column, const QString &text);
    // Every cell that holds something, in no particular order.
    void forEachCell(const std::function<void(int row, int column, const QString &text)> &visit) const;

private:
    QHash<quint64, QString> m_cells;
    int m_rowCount = 0;
};

// What reading one workbook may cost. A file past a limit is refused whole, as
// a damaged one is.
struct SpreadsheetLimits {
    qint64 partBytes;   // an .xlsx part (zip entry) inflated; an .xls or data packet file
    int cells;          // cells that hold something; values of a data packet
    int rows;           // the last row that holds a cell; records of a data packet
    int seconds = 30;   // wall-clock time for one workbook, and the reader's CPU time
};

// A day's booking sheet at a busy site has a few thousand rows of about a dozen
// columns: some 50,000 cells in a worksheet part of 2 to 3 MB. The limits stand
// far above that: 64 MiB per part or file, a million cells, and 65,536 rows (all
// an .xls sheet can hold, the format the office's sheets come in).
inline constexpr SpreadsheetLimits kSpreadsheetLimits{qint64(64) << 20, 1000000, 65536};

// The largest workbook file a program opens at all. A booking workbook is some
// hundreds of kilobytes; a gigabyte-sized file (or a device or pipe that never
// ends) is no workbook, and is refused before the reader sees it.
inline constexpr qint64 kMaxWorkbookFileBytes = qint64(256) << 20;

// Opens the workbook at `path` for reading (RegularFile: without blocking,
// only a regular file of at most kMaxWorkbookFileBytes). Anything else throws
// SpreadsheetError.
RegularFile openWorkbook(const QString &path);

// Reads the first worksheet of an .xls (BIFF, through libfreexl) or .xlsx
// (Office Open XML) workbook, whatever the file's name says. Throws
// SpreadsheetError, also for a workbook past `limits` and when memory runs out.
//
// The file is parsed by the workbook reader VMSheetRead, a program of its own
// beside the running one (or in the folder VMQ_SITE_BIN names), under limits of
// memory and CPU time, and its cells come back through a pipe: a workbook that
// crashes the parsing library, makes it loop or eat memory only ends the reader,
// and the read fails like any damaged workbook. The caller blocks (no event
// loop) for at most `limits.seconds`.
Sheet readFirstSheet(const QString &path, const SpreadsheetLimits &limits = kSpreadsheetLimits);
// The same for a workbook the caller opened already: the reader reads this very
// file, not whatever `path` names by then; `path` only names it in messages.
Sheet readFirstSheet(const RegularFile &file, const QString &path,
                     const SpreadsheetLimits &limits = kSpreadsheetLimits);

} // namespace vm
