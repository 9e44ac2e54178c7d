/*
 * Gives windows and labels the shared kiosk look: frameless coloured windows, frames fixed to the
 * screen, the board title panel, and white labels. The labels take either the parent's font at a
 * point size or the board font at a pixel size, and the line variants are ElidedLabel.
 * showMovingLabel applies a scrolling text's state to its label, and movingLabelWidth measures it.
 */
#include "KioskLook.h"

#include "../BoardStyle.h"
#include "ElidedLabel.h"
#include "ScreenSize.h"

#include <QLabel>

namespace vm {

namespace {
QLabel *whiteText(QLabel *l)
{
    // The transparent background lets the form's colour show through behind the white text.
    l->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    return l;
}
QLabel *sized(QLabel *l, int points, bool bold)
{
    QFont f = l->font();
    f.setPointSize(points);
    f.setBold(bold);
    l->setFont(f);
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

void keepScreenFrame(QWidget *window)
{
    const QRect screen = primaryScreenGeometry();
    window->setGeometry(screen);
    // Fixing the size pins both the minimum and the maximum to the screen, so growing label texts
    // cannot resize the window.
    window->setFixedSize(screen.size());
}

QLabel *boardTitlePanel(QWidget *parent)
{
    auto *panel = new QLabel(parent);
    // Without autoFillBackground the palette's Window colour would not be painted behind the
    // panel's text.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, bgrColor(kTitlePanelColor));
    pal.setColor(QPalette::WindowText, Qt::white);
    panel->setPalette(pal);
    panel->setFont(boardSongFont(24, true));
    panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return panel;
}

void setPointSize(std::initializer_list<QWidget *> widgets, int points)
{
    for (QWidget *w : widgets) {
        QFont f = w->font();
        // The size is clamped to at least 1, because QFont does not accept a point size of 0 or
        // less.
        f.setPointSize(qMax(1, points));
        w->setFont(f);
    }
}

QLabel *whiteLabel(QWidget *parent, int points, bool bold, const QString &text)
{
    return whiteText(sized(new QLabel(text, parent), points, bold));
}

QLabel *whiteLineLabel(QWidget *parent, int points, bool bold, const QString &text)
{
    return whiteText(sized(new ElidedLabel(text, parent), points, bold));
}

QLabel *boardLabel(QWidget *parent, int pixels, bool bold, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setFont(boardSongFont(pixels, bold));
    return whiteText(l);
}

QLabel *boardLineLabel(QWidget *parent, int pixels, bool bold, const QString &text)
{
    auto *l = new ElidedLabel(text, parent);
    l->setFont(boardSongFont(pixels, bold));
    return whiteText(l);
}

void showMovingLabel(QLabel *label, const MovingLabel &state)
{
    if (label->text() != state.text) {
        label->setText(state.text);
        // The label is resized only for a new text, so a text that does not change is not measured
        // again at every step.
        label->adjustSize();
    }
    label->move(state.left, label->y());
    // A state that is not visible never hides the label: once shown, it stays shown.
    if (state.visible)
        label->show();
}

// An empty label counts as 0 even though it keeps the width of its last text.
int movingLabelWidth(const QLabel *label) { return label->text().isEmpty() ? 0 : label->width(); }

} // namespace vm
