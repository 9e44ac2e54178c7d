#pragma once
#include <QByteArray>
#include <QString>

namespace vm {

// GBK is used only where bytes cross a boundary (card records, INI and log
// files, serial texts, request bodies); everything inside the programs is QString.
QByteArray toGbk(const QString &text);
QString fromGbk(const QByteArray &bytes);
// The text before the first zero byte of a fixed-width GBK field.
QString fromGbkField(const char *data, int width);
// Encodes `text` into at most `width` bytes without splitting a character.
QByteArray toGbkFixed(const QString &text, int width);
// Whether the database's GBK holds every character of `text`: the code page of
// the codec also has single bytes above 0x7F (the euro sign, 0xFF) and
// private-use characters that the server's GBK lacks, and the server refuses
// to compare such a text with a GBK column.
bool fitsServerGbk(const QString &text);

} // namespace vm
