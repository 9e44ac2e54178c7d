/*
 * Lets a QLabel shrink below its text: the minimum width is one ellipsis plus the margins, and
 * paintEvent draws the text elided to the contents width.
 */
#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace vm {

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin();
    return {width, QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width() - 2 * margin());
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    // A text that fits keeps QLabel's own painting; only a cut text is drawn here, as plain item
    // text.
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&p, r, QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace vm
