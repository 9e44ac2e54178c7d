#pragma once
#include <QDateTime>
#include <QString>

namespace vm {

// Clocks on kiosks and boards show the server time read once, moved on by one
// minute per tick; the first tick comes at the server's next full minute.
int firstClockInterval(const QDateTime &serverTime);
// The long date, a blank, the short time and a blank ("2024年3月5日 9:07 ").
QString longClockText(const QDateTime &t);
// Boards narrower than 480 pixels have no room for the long date and show
// "2024年03月05日 9:07 " instead.
QString boardClockText(const QDateTime &t, int boardWidth);

// Cell texts of the boards' tables.
// The first `bytes` GBK bytes of `text`, never half a character.
QString cutGbkBytes(const QString &text, int bytes);
// The trimmed number; from 11 characters on, its first 6 characters, "***" and
// the last 4 characters of the value as stored.
QString boardIdCardText(const QString &value);

} // namespace vm
