#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vm {

// A workbook that cannot be read (missing, damaged, of another kind).
class SpreadsheetError : public std::runtime_error {
public:
    explicit SpreadsheetError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The first worksheet of a workbook, each cell as the text the sheet holds:
// strings as written, numbers as stored ("45413", "1.5"), in .xls files dates as
// "yyyy-mm-dd" (or with the time), booleans "TRUE"/"FALSE".
class Sheet {
public:
    // The last row that holds a cell (the used range starts at row 1).
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // Rows and columns from 1; the empty text outside the used range.
    QString cell(int row, int column) const;

    void setCell(int row, int column, const QString &text);

private:
    QList<QStringList> m_rows;
};

// Reads the first worksheet of an .xls (BIFF, through libfreexl) or .xlsx
// (Office Open XML) workbook, whatever the file's name says. Throws
// SpreadsheetError.
Sheet readFirstSheet(const QString &path);

} // namespace vm
