#pragma once
#include "Spreadsheet.h"

#include <QString>

namespace desk {

// "请选择EXCEL电子表格！": the refusal of a chosen file that is no document at all.
QString notAWorkbookMessage();

struct ChosenFile {
    vm::RegularFile file;   // open when `message` is empty
    QString message;
};

// Opens a file the operator chose for an import, never blocking the desk
// (a named pipe, a device, a socket or a folder can be chosen like any file):
// "请选择EXCEL电子表格！" unless it is a regular file of at most a workbook's size
// (vm::kMaxWorkbookFileBytes); "该文件已在其他地方打开，请关闭后再进行操作！" when
// another program holds it: it cannot be opened for reading, another process
// keeps a lock on it, or an office suite's lock file stands beside it.
ChosenFile openChosenFile(const QString &path);

// The message of openChosenFile; empty when the file is free to import.
QString busyFileMessage(const QString &path);

struct ImportSheet {
    vm::Sheet sheet;
    QString message;   // empty: the sheet is read and has a row after its header
};

// The first worksheet of a sheet import, with the checks every sheet import
// makes first: the file free, a workbook, at least one data row. The sheet is
// read from the file that was checked.
ImportSheet readImportSheet(const QString &path);

} // namespace desk
