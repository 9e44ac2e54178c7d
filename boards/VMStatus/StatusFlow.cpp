#include "StatusFlow.h"

#include "BoardTablePainter.h"
#include "SubjectName.h"

#include <QSqlQuery>

namespace status {

namespace {
const QString kSiteRead = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, (select GroundName from ground_info limit 1) as GroundName");
const QString kCounts = QStringLiteral(
    "select TestSub, count(id) as StuNo from student_info where TestDate=CURRENT_DATE and SortSequence>0 "
    "group by TestSub order by TestSub");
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
    vm::BoardTablePainter t(W, g.bitmapHeight, g.h, g.f);

    // The board sits at the screen's left edge.
    const int formLeft = 0;
    const int half = (W - formLeft) / 2;

    const int y0 = t.headerTop();
    t.drawCentred(0, half, y0, QStringLiteral("考试科目"));
    t.drawCentred(half, 2 * half, y0, QStringLiteral("已排号人数"));

    t.drawGrid(5, {half, 2 * half});

    t.beginRows();
    for (int k = 1; k <= 4; ++k) {
        const int y = t.rowTop(k);
        t.drawCentred(0, half, y, vm::subjectName(k));
        t.drawCentred(half, 2 * half, y, QString::number(counts[k - 1]) + QStringLiteral("人"));
    }
    return t.finish();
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
