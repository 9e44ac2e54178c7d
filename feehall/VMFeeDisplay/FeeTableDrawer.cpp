/*
 * Lays out and paints one page of the fee board's queue table. tableGeometry splits the board
 * height into L table rows plus the header and the rows left free, then lets boardTableLayout
 * place the rows and the bottom line. drawFeeQueueTable uses that layout to size an off-screen
 * image and draws five headers, the grid, and up to pageRows rows of six cells each.
 */
#include "FeeTableDrawer.h"

#include "BoardPage.h"
#include "BoardTablePainter.h"
#include "ScreenText.h"

#include <QFontMetrics>

namespace feedisplay {

QFont bottomLineFont(const FeeDisplayConfig &cfg) { return vm::boardBottomLineFont(cfg.W, cfg.S); }

TableGeometry tableGeometry(const FeeDisplayConfig &cfg)
{
    TableGeometry g;
    // Example: L 10 gives 13 screen rows; with H 600 each row is 46 pixels (600/13, truncated).
    g.rows = cfg.L + kExtraRows + 1;
    vm::BoardTablePlan plan;
    plan.H = cfg.H;
    plan.titleHeight = kPanelHeight;
    plan.rowHeight = g.rows > 0 ? cfg.H / g.rows : 0;
    plan.top = plan.rowHeight <= kPanelHeight ? kPanelHeight : plan.rowHeight;
    plan.rows = cfg.L;
    // The bottom line's top is three quarters of a row above the last screen row's bottom: 13*46 -
    // 34 = 564 in the example.
    plan.bottomLineTop = g.rows * plan.rowHeight - (3 * plan.rowHeight) / 4;
    plan.bottomLineHeight = vm::boardTextLineHeight(bottomLineFont(cfg));
    const vm::BoardTableLayout l = vm::boardTableLayout(plan);
    g.h = l.rowHeight;
    // With S 0 the font is half the laid-out row height, truncated: a height of 46 gives 23.
    g.f = cfg.S != 0 ? cfg.S : (g.h * 5) / 10;
    g.bitmapHeight = l.height();
    g.drawY = l.top;
    g.labelGoOnTop = l.bottomLineTop;
    g.pageRows = l.pageRows;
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

QImage drawFeeQueueTable(const FeeDisplayConfig &cfg, const QList<FeeRow> &page)
{
    const TableGeometry g = tableGeometry(cfg);
    const int W = cfg.W;
    vm::BoardTablePainter t(W, g.bitmapHeight, g.h, g.f);
    const QFontMetrics hm = t.painter().fontMetrics();
    const int y0 = t.headerTop();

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
        // Header i spans bounds[i+1] to bounds[i+2], so the place column has no header.
        t.drawCentred(bounds[i + 1], bounds[i + 2], y0, headers[i], w);
    }

    t.drawGrid(g.pageRows + 1, bounds.mid(1, 5));

    t.beginRows();
    for (int k = 1; k <= page.size() && k <= g.pageRows; ++k) {
        const int y = t.rowTop(k);
        const QStringList cells = pageCells(page.at(k - 1), k);
        for (int c = 0; c < cells.size(); ++c)
            t.drawCentred(bounds[c], bounds[c + 1], y, cells[c]);
    }
    return t.finish();
}

} // namespace feedisplay
