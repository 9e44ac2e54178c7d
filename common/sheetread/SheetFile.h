#pragma once
#include "Spreadsheet.h"

namespace vm {

// Reads the first worksheet of the open regular file `fd` in the calling
// process, with the libraries that parse the file; `path` names it in messages.
// Only the workbook reader VMSheetRead calls it: libfreexl can read out of
// bounds on a damaged .xls, and that must happen where it cannot take a program
// down. Throws SpreadsheetError.
Sheet readSheetFile(int fd, const QString &path, const SpreadsheetLimits &limits);

} // namespace vm
