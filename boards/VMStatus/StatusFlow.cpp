#include "StatusFlow.h"

#include "BoardStyle.h"
#include "SubjectName.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSqlQuery>

namespace status {

namespace {
const QString kSiteRead = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, (select GroundName from ground_info limit 1) as GroundName");
const QString kCounts = QStringLiteral(
    "select TestSub, count(id) as StuNo from student_info where TestDate=CURRENT_DATE and SortSequence>0 "
    "group by TestSub order by TestSub");

void drawCentred(QPainter &p, int left, int right, int top, const QString &text)
{
    const int w = p.fontMetrics().horizontalAdvance(text);
    p.drawText(left + (right - left - w) / 2, top + p.fontMetrics().ascent(), text);
}
} // namespace

StatusGeometry statusGeometry(const StatusConfig &cfg)
{
    StatusGeometry g;
    g.h = cfg.H / (kExtraRows + 5);
    g.f = cfg.S != 0 ? cfg.S : (g.h * 5) / 10;
    g.bitmapHeight = 5 * g.h + 1;
    g.drawY = g.h <= 32 ? 32 : g.h;
    g.labelBottomTop = 7 * g.h - (3 * g.h) / 4;
    return g;
}

QImage drawStatusTable(const StatusConfig &cfg, const SubjectCounts &counts)
{
    const StatusGeometry g = statusGeometry(cfg);
    const int W = cfg.W;
    QImage img(qMax(1, W), qMax(1, g.bitmapHeight), QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);

    // The board sits at the screen's left edge.
    const int formLeft = 0;
    const int half = (W - formLeft) / 2;

    p.fillRect(0, 0, W, g.h, vm::bgrColor(vm::kBoardBackColor));
    p.setFont(vm::boardHeiFont(g.f, false));
    p.setPen(Qt::white);
    const int y0 = g.h / 2 - g.f / 2;
    drawCentred(p, 0, half, y0, QStringLiteral("考试科目"));
    drawCentred(p, half, 2 * half, y0, QStringLiteral("已排号人数"));

    p.setPen(vm::bgrColor(vm::kBoardGridColor));
    for (int k = 0; k <= 5; ++k)
        p.drawLine(0, k * g.h, W - 1, k * g.h);
    p.drawLine(half, 0, half, g.bitmapHeight);
    p.drawLine(2 * half, 0, 2 * half, g.bitmapHeight);

    p.setFont(vm::boardSongFont(g.f, true));
    p.setPen(Qt::white);
    const int oneHeight = p.fontMetrics().height();
    for (int k = 1; k <= 4; ++k) {
        const int y = (3 * g.h) / 2 - oneHeight / 2 + (k - 1) * g.h;
        drawCentred(p, 0, half, y, vm::subjectName(k));
        drawCentred(p, half, 2 * half, y, QString::number(counts[k - 1]) + QStringLiteral("人"));
    }
    return img;
}

StatusFlow::StatusFlow(const StatusConfig &cfg, vm::DbConnection &dm)
    : m_cfg(cfg)
    , m_dm(dm)
{
}

SiteRead StatusFlow::readSite()
{
    QSqlQuery q = m_dm.exec(kSiteRead);
    if (!q.next() || !q.value(0).toDateTime().isValid())
        throw vm::DbError(QStringLiteral("no server time"));
    return {q.value(0).toDateTime(), q.value(1).toString() + QStringLiteral("排号情况")};
}

StatusFlow::Start StatusFlow::FormShow()
{
    Start start;
    try {
        m_dm.close();
        m_dm.open();
        start.site = readSite();
    } catch (const vm::DbError &) {
        start.bottom = kNetworkFault;
    }
    return start;
}

StatusFlow::Refresh StatusFlow::TimerPaintTimer(bool clockValid)
{
    Refresh r;
    try {
        m_dm.close();
        m_dm.open();
        if (!clockValid)
            r.site = readSite();
        SubjectCounts counts{0, 0, 0, 0};
        QSqlQuery q = m_dm.exec(kCounts);
        while (q.next()) {
            const int sub = q.value(0).toInt();
            if (sub >= 1 && sub <= 4)
                counts[sub - 1] = q.value(1).toInt();
        }
        r.counts = counts;
        r.image = drawStatusTable(m_cfg, counts);
    } catch (const vm::DbError &) {
        r.bottom = kNetworkFault;
    }
    return r;
}

} // namespace status
