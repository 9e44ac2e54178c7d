#pragma once
#include "../MovingLabel.h"

#include <QString>

#include <initializer_list>

class QLabel;
class QWidget;

namespace vm {

// The look the kiosks, stations and boards share: frameless windows on a
// coloured background, white texts.

// No frame; the background in `bgr` (0x00BBGGRR, see BoardStyle.h).
void kioskFrame(QWidget *window, int bgr);
// The window takes the primary screen's place and size and keeps them whatever
// its labels come to show: names, numbers and texts from cards, rows and web
// services never push it past the screen's edge. Set before it is shown, the
// frame also holds where no window manager grants full screen (a dialog would
// otherwise centre itself by its own size).
void keepScreenFrame(QWidget *window);
// A board's title panel: white bold "宋体" 24 on the title colour, its text
// (the clock) at the right.
QLabel *boardTitlePanel(QWidget *parent);
// Narrow boards shrink their top and bottom texts to the configured size.
void setPointSize(std::initializer_list<QWidget *> widgets, int points);

// White text on the form's own background, in the parent's font at `points`
// (the stations' and the fee kiosk's texts).
QLabel *whiteLabel(QWidget *parent, int points, bool bold, const QString &text = {});
// The same on one line that asks for no more width than its layout gives it:
// a text too long for it ends in "…" (names and numbers from cards and rows).
QLabel *whiteLineLabel(QWidget *parent, int points, bool bold, const QString &text = {});
// The same in the boards' "宋体" at `pixels` (the boards' and the sorting
// kiosk's texts).
QLabel *boardLabel(QWidget *parent, int pixels, bool bold = true, const QString &text = {});
// The same on one line that ends in "…" where its layout's width runs out.
QLabel *boardLineLabel(QWidget *parent, int pixels, bool bold = true, const QString &text = {});

// A scrolling text's state on its label: a new text is measured again; the
// label shows from the first step on.
void showMovingLabel(QLabel *label, const MovingLabel &state);
// What the label's text takes on the board now: 0 while it holds none.
int movingLabelWidth(const QLabel *label);

} // namespace vm
