/*
 * Builds the boards' Chinese fonts: each public function passes its preferred families to one
 * helper, which appends two CJK fallback families and sets the pixel size and weight.
 */
#include "BoardStyle.h"

#include <QStringList>

namespace vm {

namespace {
QFont cjkFont(const QStringList &families, int pixelHeight, bool bold)
{
    QFont f;
    f.setFamilies(families + QStringList{QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    // Heights below 1 become 1, so the font always gets a positive pixel size.
    f.setPixelSize(qMax(1, pixelHeight));
    f.setBold(bold);
    return f;
}
} // namespace

QFont boardSongFont(int pixelHeight, bool bold)
{
    return cjkFont({QStringLiteral("宋体"), QStringLiteral("SimSun")}, pixelHeight, bold);
}

QFont boardHeiFont(int pixelHeight, bool bold)
{
    return cjkFont({QStringLiteral("黑体"), QStringLiteral("SimHei")}, pixelHeight, bold);
}

} // namespace vm
