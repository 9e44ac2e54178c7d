#include "BoardSize.h"

namespace vm {

void defaultBoardSize(int &W, int &H, QSize screen)
{
    if (W == 0 || H == 0) {
        W = screen.width();
        H = screen.height();
    }
}

int boardSizeField(const QString &text, int def)
{
    const int v = text.trimmed().toInt();
    return v > 0 ? v : def;
}

} // namespace vm
