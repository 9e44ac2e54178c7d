#pragma once
#include "BoardStyle.h"

#include <QImage>

namespace vmtest {

// The grid a board drew into its table image: the horizontal lines down the
// right edge and the vertical lines across the top of the header band, above
// its texts.
struct BoardGrid {
    int horizontal = 0;
    int vertical = 0;
};

inline BoardGrid boardGrid(const QImage &image)
{
    const QRgb grid = vm::bgrColor(vm::kBoardGridColor).rgb() & 0xFFFFFF;
    auto runs = [&](int n, auto pixel) {
        int count = 0;
        bool inLine = false;
        for (int i = 0; i < n; ++i) {
            const bool on = pixel(i) == grid;
            count += on && !inLine ? 1 : 0;
            inLine = on;
        }
        return count;
    };
    const int x = image.width() - 2;
    const int y = 2;
    BoardGrid g;
    g.horizontal = runs(image.height(), [&](int i) { return image.pixel(x, i) & 0xFFFFFF; });
    g.vertical = runs(image.width(), [&](int i) { return image.pixel(i, y) & 0xFFFFFF; });
    return g;
}

} // namespace vmtest
