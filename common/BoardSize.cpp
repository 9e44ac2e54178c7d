/*
 * Builds the bounded number keys for the W, H, L and S settings and turns stored or typed values
 * into a board size. Sizes default to the screen's, and W and H always default together.
 */
#include "BoardSize.h"


namespace vm {

namespace {
constexpr int kDefaultLines = 10;
} // namespace

NumberKey boardWidthKey(QSize screen)
{
    const int w = screen.width();
    return {QStringLiteral("W"), w, qMin(kMinBoardWidth, w), w, true};
}

NumberKey boardHeightKey(QSize screen)
{
    const int h = screen.height();
    return {QStringLiteral("H"), h, qMin(kMinBoardHeight, h), h, true};
}

NumberKey boardLinesKey(int H, int extraRows)
{
    // The rows that fit at the minimum row height, less the extra rows and the header, but never
    // fewer than one.
    const int most = qMax(1, H / kMinTableRowHeight - extraRows - 1);
    return {QStringLiteral("L"), qMin(kDefaultLines, most), 1, most, true};
}

NumberKey boardFontKey(int H)
{
    // Default 0 means a derived font; the upper bound grows with H.
    return {QStringLiteral("S"), 0, kMinReadableTextSize, qMax(kMinReadableTextSize, H), true};
}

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
    // One missing value drops the other as well, so a stored width is never paired with the
    // screen's height.
    if (wDefaulted || hDefaulted)
        W = H = 0;
    defaultBoardSize(W, H, screen);
}

int boardSizeField(const QString &text, const NumberKey &key, int def)
{
    // A typed value counts only within 1 (or the key's minimum) to the maximum; otherwise `def` is
    // clamped, so 800 on a 640-wide screen gives 640.
    if (const std::optional<int> v = numberSetting(text, qMax(1, key.min), key.max))
        return *v;
    return qBound(key.min, def, key.max);
}

} // namespace vm
