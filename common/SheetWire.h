#pragma once
#include "Spreadsheet.h"

#include <QByteArray>

namespace vm {

// What the workbook reader writes on its standard output: the magic
// "VMSHEET1", then records of a tag byte and little-endian 32-bit numbers:
//   'C' row, column, byte count, the cell's text (UTF-8)
//   'E' number of cells: the sheet is whole
//   'X' byte count, the message (UTF-8): the read failed with that message
// Nothing may follow an 'E' or 'X' record.
QByteArray sheetWireStart();
QByteArray sheetWireCell(int row, int column, const QString &text);
QByteArray sheetWireEnd(int cells);
QByteArray sheetWireFailure(const QString &message);

// Takes the reader's output as it arrives and holds it to the read's limits: a
// cell outside the sheet's bounds, more cells or bytes than the limits allow,
// or any other damage throws SpreadsheetError at once, so that a reader gone
// wrong cannot fill this process's memory.
class SheetWireReader {
public:
    SheetWireReader(QString path, const SpreadsheetLimits &limits);
    Q_DISABLE_COPY_MOVE(SheetWireReader)

    void feed(const char *data, qsizetype size);
    // The sheet, once the output ended after its 'E' record; the reader's own
    // failure, or damage (such as output cut short), throws SpreadsheetError.
    Sheet take();

    // All the output a read within `limits` may produce.
    static qint64 maxBytes(const SpreadsheetLimits &limits);

private:
    [[noreturn]] void damaged(const QString &why) const;
    bool parseOne();

    QString m_path;
    SpreadsheetLimits m_limits;
    QByteArray m_pending;
    qsizetype m_pos = 0;   // start of the first record not yet taken
    qint64 m_total = 0;
    bool m_started = false;
    bool m_ended = false;
    QString m_failure;
    bool m_failed = false;
    int m_cells = 0;
    Sheet m_sheet;
};

} // namespace vm
