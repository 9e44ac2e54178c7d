#pragma once
#include <QColor>
#include <QFont>

namespace vm {

// Colours as the boards' look names them: 0x00BBGGRR integers.
inline QColor bgrColor(int v) { return QColor(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff); }

inline constexpr int kBoardBackColor = 6435083;   // board form, table header band
inline constexpr int kTitlePanelColor = 6304010;  // title panels, kiosk background
inline constexpr int kBoardGridColor = 5526612;

// "宋体" / "黑体" where the machine has them, otherwise a CJK font Debian
// installs, so that Chinese text never falls back to a font without it.
QFont boardSongFont(int pixelHeight, bool bold);
QFont boardHeiFont(int pixelHeight, bool bold);

} // namespace vm
