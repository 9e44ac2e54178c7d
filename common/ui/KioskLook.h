#pragma once
#include <QString>

class QLabel;
class QWidget;

namespace vm {

// The look the kiosks, stations and boards share: frameless windows on a
// coloured background, white texts.

// No frame; the background in `bgr` (0x00BBGGRR, see BoardStyle.h).
void kioskFrame(QWidget *window, int bgr);

// White text on the form's own background, in the parent's font at `points`
// (the stations' and the fee kiosk's texts).
QLabel *whiteLabel(QWidget *parent, int points, bool bold, const QString &text = {});
// The same in the boards' "宋体" at `pixels` (the boards' and the sorting
// kiosk's texts).
QLabel *boardLabel(QWidget *parent, int pixels, bool bold = true, const QString &text = {});

} // namespace vm
