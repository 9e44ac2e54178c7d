#pragma once
#include <QByteArray>
#include <QString>

namespace vm {

// A text made fit for one line of a log file: every control character (C0 such
// as CR and LF, DEL, C1) is written as "\x" and two upper-case hex digits, the
// Unicode line and paragraph separators as "\u2028" and "\u2029". A text of a
// service's or a client's choosing can then neither end a log line nor start
// one of its own.
QString escapeControls(const QString &text);

// Appends `lines` (whole lines, each ended by "\r\n") to the file at `path`,
// creating the file, in one write on an append-only descriptor, so that lines of
// several processes never interleave. A line that an earlier append left cut
// short (a full disk) is ended first: what is appended always starts on a line
// of its own. False unless every byte was written; `error` then says why.
bool appendLogLines(const QString &path, const QByteArray &lines, QString *error = nullptr);

} // namespace vm
