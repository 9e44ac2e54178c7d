#pragma once
#include "Spreadsheet.h"

#include <QString>

namespace desk {

// "该文件已在其他地方打开，请关闭后再进行操作！" when another program holds the
// file: it cannot be opened for reading, another process keeps a lock on it,
// or an office suite's lock file stands beside it. Else empty.
QString busyFileMessage(const QString &path);

struct ImportSheet {
    vm::Sheet sheet;
    QString message;   // empty: the sheet is read and has a row after its header
};

// The first worksheet of a sheet import, with the checks every sheet import
// makes first: the file free, a workbook, at least one data row.
ImportSheet readImportSheet(const QString &path);

} // namespace desk
