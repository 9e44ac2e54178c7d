#pragma once
#include "ElidedLabel.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace vmtest {

// What keeps a label's text from being read on `window`: a label hidden, out
// of the window, or lower than the lines its text takes at its width (a
// wrapped text in a label one line high shows half of each line). Empty when
// every line stands whole.
inline QString labelLinesFault(const QLabel *label, const QWidget *window)
{
    if (!label->isVisibleTo(window))
        return QStringLiteral("hidden");
    const QRect at(label->mapTo(window, QPoint()), label->size());
    if (!window->rect().contains(at))
        return QStringLiteral("at %1,%2 %3x%4 outside the window").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
    const auto *elided = qobject_cast<const vm::ElidedLabel *>(label);
    const QString shown = elided ? elided->shownText() : label->text();
    const QRect room = label->contentsRect();
    // Less than a pixel short is the rounding of a text's fractional height.
    const int flags = int(label->alignment() & Qt::AlignHorizontal_Mask) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRectF need = QFontMetricsF(label->font()).boundingRect(QRectF(0, 0, room.width(), 100000), flags, shown);
    if (need.height() >= room.height() + 1 || (!label->wordWrap() && need.width() >= room.width() + 1))
        return QStringLiteral("its text takes %1x%2, the label holds %3x%4")
            .arg(need.width()).arg(need.height()).arg(room.width()).arg(room.height());
    return {};
}

} // namespace vmtest
