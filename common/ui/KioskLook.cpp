#include "KioskLook.h"

#include "../BoardStyle.h"

#include <QLabel>

namespace vm {

namespace {
QLabel *whiteText(QLabel *l)
{
    l->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    return l;
}
} // namespace

void kioskFrame(QWidget *window, int bgr)
{
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, bgrColor(bgr));
    window->setPalette(pal);
}

QLabel *whiteLabel(QWidget *parent, int points, bool bold, const QString &text)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSize(points);
    f.setBold(bold);
    l->setFont(f);
    return whiteText(l);
}

QLabel *boardLabel(QWidget *parent, int pixels, bool bold, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setFont(boardSongFont(pixels, bold));
    return whiteText(l);
}

} // namespace vm
