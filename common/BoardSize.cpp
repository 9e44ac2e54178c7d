#include "BoardSize.h"

#include "ConfigValues.h"

namespace vm {

void defaultBoardSize(int &W, int &H, QSize screen)
{
    if (W == 0 || H == 0) {
        W = screen.width();
        H = screen.height();
    }
}

void readBoardSize(const ConfigValues &values, QSize screen, int &W, int &H)
{
    bool wDefaulted = false, hDefaulted = false;
    W = values.number(boardWidthKey(screen), &wDefaulted);
    H = values.number(boardHeightKey(screen), &hDefaulted);
    if (wDefaulted || hDefaulted)
        W = H = 0;
    defaultBoardSize(W, H, screen);
}

int boardSizeField(const QString &text, const NumberKey &key, int def)
{
    if (const std::optional<int> v = numberSetting(text, qMax(1, key.min), key.max))
        return *v;
    return qBound(key.min, def, key.max);
}

} // namespace vm
