/*
 * Derives the table's layout from the board settings and paints one page of candidate rows.
 * tableGeometry turns the screen height, the line count L and ShowTop into a vm::BoardTablePlan.
 * It then reads back the row height, the bitmap height and the page size from
 * vm::boardTableLayout. draw recomputes that geometry and lays out five columns, or four when
 * HideColumn is 1. It writes the headers, then the grid, then each row's cells from pageCells,
 * centred between the column edges.
 */
#include "CallTableDrawer.h"

#include "BoardPage.h"
#include "BoardTablePainter.h"
#include "ScreenText.h"

#include <QFontMetrics>

namespace display {

QFont bottomLineFont(const DisplayConfig &cfg) { return vm::boardBottomLineFont(cfg.W, cfg.S); }

TableGeometry tableGeometry(const DisplayConfig &cfg)
{
    TableGeometry g;
    // L 10 with ShowTop 1 gives 10 + 3 + 1 = 14 rows; with H 1080 the row height is 1080 / 14 =
    // 77.
    g.rows = cfg.L + kExtraRows + 1 - (cfg.ShowTop == 0 ? 1 : 0);
    vm::BoardTablePlan plan;
    plan.H = cfg.H;
    plan.titleHeight = kPanelHeight;
    plan.rowHeight = cfg.H / g.rows;
    // With a row height of 77 the top is 77. A row height of 60 or less under ShowTop is lifted to
    // 60.
    plan.top = (cfg.ShowTop == 1 && plan.rowHeight <= 60) ? 60 : plan.rowHeight;
    plan.rows = cfg.L;
    // Continuing the example: 14 × 77 − (3 × 77) / 4 = 1078 − 57 = 1021.
    plan.bottomLineTop = g.rows * plan.rowHeight - (3 * plan.rowHeight) / 4;
    plan.bottomLineHeight = vm::boardTextLineHeight(bottomLineFont(cfg));
    const vm::BoardTableLayout l = vm::boardTableLayout(plan);
    g.h = l.rowHeight;
    // S 0 means half the row height: 77 × 5 / 10 = 38.
    g.f = cfg.S != 0 ? cfg.S : (g.h * 5) / 10;
    g.bitmapHeight = l.height();
    g.drawY = l.top;
    g.labelGoOnTop = l.bottomLineTop;
    g.pageRows = l.pageRows;
    return g;
}

// Shorter values come back unchanged.
QString cellSortSequence(const QString &value) { return value.left(12); }


QStringList pageCells(const CandidateRow &row, int place, int useKSCC, bool withCarType)
{
    QStringList cells;
    // The first column shows KSCC when it is on, otherwise the place on the page when the car-type
    // column is shown, otherwise nothing.
    if (useKSCC == 1)
        cells << row.KSCC;
    else
        cells << (withCarType ? QString::number(place) : QString());
    cells << cellSortSequence(row.SortSequence) << vm::cutGbkBytes(row.Name, 8)
          << vm::boardIdCardText(row.IDCardNum);
    if (withCarType)
        cells << row.CarType;
    cells << row.TestSubEX;
    return cells;
}

CallTableDrawer::CallTableDrawer(const DisplayConfig &cfg)
    : m_cfg(cfg)
{
}

QImage CallTableDrawer::draw(const QList<CandidateRow> &page, int useKSCC) const
{
    const bool withCarType = m_cfg.HideColumn != 1;
    const TableGeometry g = tableGeometry(m_cfg);
    const int W = m_cfg.W;
    vm::BoardTablePainter t(W, g.bitmapHeight, g.h, g.f);
    const QFontMetrics hm = t.painter().fontMetrics();
    const int y0 = t.headerTop();

    const int formLeft = 0;
    // With W 1920 and five columns, u is 384.
    const int u = (W - formLeft) / (withCarType ? 5 : 4);
    int c0 = 0;
    if (useKSCC == 1)
        c0 = hm.horizontalAdvance(QStringLiteral("场次")) + 6;
    else if (withCarType)
        c0 = hm.horizontalAdvance(QStringLiteral("100"));
    QList<int> bounds;   // column edges after the first column
    if (withCarType)
        bounds = {c0, u + c0 - 20, 2 * u + c0 - 10, 3 * u + c0 + 30, 4 * u + c0, W};
    else
        bounds = {c0, u + c0 - 20, 2 * u + c0, 3 * u + c0 + 20, W};

    // Every header except 车型 is centred by one shared width, so all of them start at the same
    // offset in their cells.
    const int headerWidth = hm.horizontalAdvance(QStringLiteral("列名宽度"));
    QStringList headers = {QStringLiteral("考试序号"), QStringLiteral("学员姓名"), QStringLiteral("证件号码")};
    if (withCarType)
        headers << QStringLiteral("车型");
    headers << QStringLiteral("考试科目");
    // The first column (0 to c0) has no header other than 场次, which is written at x 3.
    if (useKSCC == 1)
        t.drawAt(3, y0, QStringLiteral("场次"));
    for (int i = 0; i < headers.size(); ++i) {
        const int w = headers[i] == QLatin1String("车型") ? hm.horizontalAdvance(headers[i]) : headerWidth;
        t.drawCentred(bounds[i], bounds[i + 1], y0, headers[i], w);
    }

    // Vertical lines are drawn at every edge except the right border W.
    t.drawGrid(g.pageRows + 1, bounds.mid(0, bounds.size() - 1));

    t.beginRows();
    // Metrics are read again after beginRows and are used to measure the body cells.
    const QFontMetrics bm = t.painter().fontMetrics();
    QList<int> cellBounds = bounds;
    // With 0 prepended, cell c spans cellBounds[c] to cellBounds[c + 1], and the first cell spans
    // 0 to c0.
    cellBounds.prepend(0);
    // Rows beyond pageRows in `page` are not drawn.
    for (int k = 1; k <= page.size() && k <= g.pageRows; ++k) {
        const int y = t.rowTop(k);
        const QStringList cells = pageCells(page.at(k - 1), k, useKSCC, withCarType);
        for (int c = 0; c < cells.size(); ++c) {
            // The car type is centred by its trimmed width.
            const bool carTypeCell = withCarType && c == 4;
            const int w = bm.horizontalAdvance(carTypeCell ? cells[c].trimmed() : cells[c]);
            t.drawCentred(cellBounds[c], cellBounds[c + 1], y, cells[c], w);
        }
    }
    return t.finish();
}

} // namespace display
