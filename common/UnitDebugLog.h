#pragma once
#include <QString>

namespace vm {

// The system's one logging call: appends "yyyy-mm-dd hh:mm:ss - program - unit -
// text" (GBK) to the day file "DebugLog<yyyy-mm-dd>.txt" in the site's Log folder,
// control characters of the texts escaped (escapeControls), so that each call
// writes exactly one line, on a line of its own even after a line that a full
// disk cut short.
// Returns 0, or -1 when the line could not be written whole; callers go on
// either way.
int WriteDebugLog(const void *owner, const QString &program, const QString &unit, const QString &text);

// The Log folder used; defaults to <site root>/Log of the running program.
QString debugLogFolder();
void setDebugLogFolder(const QString &folder);

} // namespace vm
