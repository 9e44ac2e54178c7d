#include "FeeTableDrawer.h"

#include "BoardStyle.h"
#include "ScreenText.h"

#include <QFontMetrics>
#include <QPainter>

namespace feedisplay {

TableGeometry tableGeometry(const FeeDisplayConfig &cfg)
{
    TableGeometry g;
    g.rows = cfg.L + kExtraRows + 1;
    g.h = g.rows > 0 ? cfg.H / g.rows : 0;
    g.f = cfg.S != 0 ? cfg.S : (g.h * 5) / 10;
    g.bitmapHeight = (cfg.L + 1) * g.h + 1;
    g.drawY = g.h <= 26 ? 26 : g.h;
    g.labelGoOnTop = g.rows * g.h - (3 * g.h) / 4;
    return g;
}

QStringList pageCells(const FeeRow &row, int place)
{
    return {QString::number(place),
            (row.subject + row.SortSequence).left(12),
            vm::cutGbkBytes(row.Name, 8),
            vm::boardIdCardText(row.IDCardNum),
            row.WindowNum > 0 ? QString::number(row.WindowNum) + QStringLiteral("号") : QString(),
            row.StatusStr};
}

namespace {
void drawAt(QPainter &p, int x, int top, const QString &text)
{
    p.drawText(x, top + p.fontMetrics().ascent(), text);
}

int centred(int left, int right, int width) { return left + (right - left - width) / 2; }
} // namespace

QImage drawFeeQueueTable(const FeeDisplayConfig &cfg, const QList<FeeRow> &page)
{
    const TableGeometry g = tableGeometry(cfg);
    const int W = cfg.W;
    QImage img(qMax(1, W), qMax(1, g.bitmapHeight), QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);

    p.fillRect(0, 0, W, g.h, vm::bgrColor(vm::kBoardBackColor));
    p.setFont(vm::boardHeiFont(g.f, false));
    p.setPen(Qt::white);
    const QFontMetrics hm = p.fontMetrics();
    const int y0 = g.h / 2 - g.f / 2;

    // The board sits at the screen's left edge.
    const int formLeft = 0;
    const int u = (W - formLeft) / 5;
    const int c0 = hm.horizontalAdvance(QStringLiteral("100"));
    const QList<int> bounds = {0, c0, u + c0 - 20, 2 * u + c0 - 10, 3 * u + c0 + 30, 4 * u + c0, W};

    const int headerWidth = hm.horizontalAdvance(QStringLiteral("列名宽度"));
    const QStringList headers = {QStringLiteral("排队序号"), QStringLiteral("学员姓名"), QStringLiteral("证件号码"),
                                 QStringLiteral("办理窗口"), QStringLiteral("当前状态")};
    for (int i = 0; i < headers.size(); ++i) {
        const int w = i == 3 ? hm.horizontalAdvance(headers[i]) : headerWidth;
        drawAt(p, centred(bounds[i + 1], bounds[i + 2], w), y0, headers[i]);
    }

    p.setPen(vm::bgrColor(vm::kBoardGridColor));
    for (int k = 0; k <= cfg.L + 1; ++k)
        p.drawLine(0, k * g.h, W - 1, k * g.h);
    for (int i = 1; i <= 5; ++i)
        p.drawLine(bounds[i], 0, bounds[i], g.bitmapHeight);

    p.setFont(vm::boardSongFont(g.f, true));
    p.setPen(Qt::white);
    const QFontMetrics bm = p.fontMetrics();
    const int oneHeight = bm.height();
    for (int k = 1; k <= page.size() && k <= cfg.L; ++k) {
        const int y = (3 * g.h) / 2 - oneHeight / 2 + (k - 1) * g.h;
        const QStringList cells = pageCells(page.at(k - 1), k);
        for (int c = 0; c < cells.size(); ++c)
            drawAt(p, centred(bounds[c], bounds[c + 1], bm.horizontalAdvance(cells[c])), y, cells[c]);
    }
    return img;
}

} // namespace feedisplay
