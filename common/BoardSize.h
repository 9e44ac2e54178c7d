#pragma once
#include <QSize>
#include <QString>

#include <optional>

namespace vm {

// A board whose configured width or height is 0 fills the whole screen.
void defaultBoardSize(int &W, int &H, QSize screen);

class ConfigValues;
// Reads W and H: a value the key cannot take counts as 0, and a 0 in either
// gives both the screen's size; a missing key gives that side the screen's.
void readBoardSize(const ConfigValues &values, QSize screen, int &W, int &H);

struct NumberKey;
// A size typed into a board's settings dialog (digits only): its value where
// `key` can take it, or `def` (brought within the key's range) where it is
// empty, 0 or beyond what the key takes.
int boardSizeField(const QString &text, const NumberKey &key, int def);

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
