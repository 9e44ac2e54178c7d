#include "LauncherLayout.h"

#include <algorithm>

namespace desk {

const QList<LauncherEntry> &launcherEntries()
{
    static const QList<LauncherEntry> entries{
        {0, QStringLiteral("考生导入"), QStringLiteral("考生导入"), true},
        {1, QStringLiteral("人工排号"), QStringLiteral("人工排号"), true},
        {2, QStringLiteral("考试调度"), QStringLiteral("考试调度"), true},
        {3, QStringLiteral("信息查询"), QStringLiteral("信息查询"), true},
        {4, QStringLiteral("基础设置"), QStringLiteral("基础设置"), true},
        {5, QStringLiteral("用户管理"), QStringLiteral("用户管理"), true},
        {6, QStringLiteral("员工登记"), QStringLiteral("员工登记"), true},
        {7, QStringLiteral("通行记录"), QStringLiteral("员工通行记录"), true},
    };
    return entries;
}

QList<QPoint> LayoutButtons(int width, int height)
{
    // The window is never narrower than the screen, so c >= 1 in practice; the
    // clamp only keeps a stray tiny size from dividing by zero.
    const int c = std::max(1, width / 210 - 1);
    const int r = 11 / c + 1;
    int top = 200;
    int pitch = (height - 200) / r;
    if (pitch > 140)
        pitch = 140;
    if (pitch < 80) {
        pitch = 80;
        top = 100;
    }
    QList<QPoint> out;
    int col = 0;
    int row = 0;
    for (int i = 0; i < kLauncherButtons; ++i) {
        out.append(QPoint(col * 180 + 100, row * pitch + top));
        if (++col > c) {
            col = 0;
            ++row;
        }
    }
    return out;
}

} // namespace desk
