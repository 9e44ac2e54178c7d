#pragma once
#include <QColor>
#include <QFont>

namespace display {

// Colours are given as 0x00BBGGRR integers, as the boards' settings name them.
inline QColor bgrColor(int v) { return QColor(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff); }

inline constexpr int kBoardColor = 6435083;   // form, header band, notice window
inline constexpr int kTitleColor = 6304010;   // title panel
inline constexpr int kGridColor = 5526612;

// "宋体" / "黑体" where the site has them, otherwise a CJK font that Debian
// installs, so that Chinese text never falls back to a font without it.
QFont songFont(int pixelHeight, bool bold);
QFont heiFont(int pixelHeight, bool bold);

} // namespace display
