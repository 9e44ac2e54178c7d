#pragma once
#include <QList>
#include <QRect>
#include <QString>

namespace vmtest {

// What is wrong with a board's title line: two texts that overlap, or a text
// outside the panel's `width`; empty when nothing is.
inline QString titleLineFault(const QList<QRect> &rects, int width)
{
    for (int i = 0; i < rects.size(); ++i) {
        const QRect &a = rects[i];
        if (a.left() < 0 || a.left() + a.width() > width)
            return QStringLiteral("text %1 at %2..%3 leaves the panel").arg(i).arg(a.left()).arg(a.left() + a.width());
        for (int j = i + 1; j < rects.size(); ++j) {
            const QRect &b = rects[j];
            if (a.left() < b.left() + b.width() && b.left() < a.left() + a.width())
                return QStringLiteral("texts %1 (%2..%3) and %4 (%5..%6) overlap")
                    .arg(i).arg(a.left()).arg(a.left() + a.width()).arg(j).arg(b.left()).arg(b.left() + b.width());
        }
    }
    return {};
}

} // namespace vmtest
