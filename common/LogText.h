#pragma once
#include <QString>

namespace vm {

// A text made fit for one line of a log file: every control character (C0 such
// as CR and LF, DEL, C1) is written as "\x" and two upper-case hex digits, the
// Unicode line and paragraph separators as "\u2028" and "\u2029". A text of a
// service's or a client's choosing can then neither end a log line nor start
// one of its own.
QString escapeControls(const QString &text);

} // namespace vm
