#pragma once
#include <QList>
#include <QPoint>
#include <QString>

namespace desk {

inline constexpr int kLauncherButtons = 8;
inline constexpr int kButtonWidth = 174;
inline constexpr int kButtonHeight = 137;

struct LauncherEntry {
    int tag = 0;
    QString menuText;       // "考生导入" ...
    QString caption;        // the screen's caption
    bool available = false; // the screen exists in this build
};

// The eight entries in launcher order (tag 0 to 7).
const QList<LauncherEntry> &launcherEntries();

// The top-left corners of the eight launcher buttons for a window of the given
// outer size.
QList<QPoint> LayoutButtons(int width, int height);

} // namespace desk
