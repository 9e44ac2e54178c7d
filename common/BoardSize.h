#pragma once
#include "ConfigValues.h"

#include <QSize>
#include <QString>

#include <optional>

namespace vm {

// A board whose configured width or height is 0 fills the whole screen.
void defaultBoardSize(int &W, int &H, QSize screen);

// A board is never smaller than this, so that a mistyped size never leaves it
// as a speck nobody finds; and never larger than its screen (a board ten
// thousand pixels square took gigabytes for its off-screen table).
inline constexpr int kMinBoardWidth = 160;
inline constexpr int kMinBoardHeight = 120;
// A table row below this height has no readable text; it bounds the rows per page.
inline constexpr int kMinTableRowHeight = 16;

// The board's width and height keys W and H: 0, missing or unusable take the
// screen's size (both of them when one is, as a 0 does).
NumberKey boardWidthKey(QSize screen);
NumberKey boardHeightKey(QSize screen);
// The rows per page L of a board `H` high whose table leaves `extraRows`
// screen rows free besides its header: at least one row, none lower than
// kMinTableRowHeight; 0 and unusable values give 10 (or the most that fit).
NumberKey boardLinesKey(int H, int extraRows);
// The font height S: 0 (derived from the row height), else from the least
// readable size up to the board's height; a smaller one counts as 0.
NumberKey boardFontKey(int H);

// Reads W and H: a value the key cannot take counts as 0, and a 0 in either
// gives both the screen's size; a missing key gives that side the screen's.
void readBoardSize(const ConfigValues &values, QSize screen, int &W, int &H);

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
