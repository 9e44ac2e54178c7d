#pragma once
#include <QSize>
#include <QString>

#include <optional>

namespace vm {

// A board whose configured width or height is 0 fills the whole screen.
void defaultBoardSize(int &W, int &H, QSize screen);

// A size typed into a board's settings dialog (digits only): its value, or
// `def` where it is empty or 0.
int boardSizeField(const QString &text, int def);

// Boards narrower than this draw their title, site and bottom texts at the
// configured size S instead of the form's own.
inline constexpr int kNarrowBoardWidth = 480;
// Below this a text cannot be read from across a hall; S 0 means "derived"
// and would draw them at 1 point.
inline constexpr int kMinReadableTextSize = 8;

// The size a board's top and bottom texts take: nothing where they keep the
// form's default font (a wide board, or a size too small to read).
inline std::optional<int> narrowBoardTextSize(int W, int S)
{
    if (W >= kNarrowBoardWidth || S < kMinReadableTextSize)
        return std::nullopt;
    return S;
}

} // namespace vm
