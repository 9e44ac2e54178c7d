/*
 * Formats the clock texts and table cell texts that kiosks and boards show.
 */
#include "ScreenText.h"

#include "Gbk.h"

namespace vm {

// At 09:06:45 this gives (60-45)*1000 = 15000 ms; at second 0, a whole 60000 ms.
int firstClockInterval(const QDateTime &serverTime) { return (60 - serverTime.time().second()) * 1000; }

QString longClockText(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy年M月d日")) + QLatin1Char(' ') + t.toString(QStringLiteral("H:mm"))
           + QLatin1Char(' ');
}

QString boardClockText(const QDateTime &t, int boardWidth)
{
    // A width of 480 or more uses the long unpadded date; 479 gets a two-digit month and day.
    if (boardWidth >= 480)
        return longClockText(t);
    return t.toString(QStringLiteral("yyyy年MM月dd日")) + QLatin1Char(' ') + t.toString(QStringLiteral("H:mm"))
           + QLatin1Char(' ');
}

QString cutGbkBytes(const QString &text, int bytes) { return fromGbk(toGbkFixed(text, bytes)); }

QString boardIdCardText(const QString &value)
{
    const QString t = value.trimmed();
    if (t.size() < 11)
        return t;
    return t.left(6) + QStringLiteral("***") + value.right(4);
}

} // namespace vm
