#pragma once
#include <QSize>
#include <QString>

namespace vm {

// A board whose configured width or height is 0 fills the whole screen.
void defaultBoardSize(int &W, int &H, QSize screen);

// A size typed into a board's settings dialog (digits only): its value, or
// `def` where it is empty or 0.
int boardSizeField(const QString &text, int def);

} // namespace vm
