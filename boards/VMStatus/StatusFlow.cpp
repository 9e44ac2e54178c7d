/*
 * Draws the status board's table and does its database reads. The row height is H/7, the header
 * stands no higher than the title panel, and BoardPage's layout shrinks the page where four
 * subjects would not fit above the bottom line. StatusFlow reopens the shared connection before
 * each read and turns any DbError into the network-fault text. TimerPaintTimer moves a page
 * cursor, so calls in turn cycle through the subjects.
 */
#include "StatusFlow.h"

#include "BoardPage.h"
#include "BoardSize.h"
#include "BoardStyle.h"
#include "BoardTablePainter.h"
#include "SubjectName.h"

#include <QSqlQuery>

namespace status {

namespace {
// One row: the server's current time and the first site name.
const QString kSiteRead = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, (select GroundName from ground_info limit 1) as GroundName");
// Per subject, today's students with a positive SortSequence.
const QString kCounts = QStringLiteral(
    "select TestSub, count(id) as StuNo from student_info where TestDate=CURRENT_DATE and SortSequence>0 "
    "group by TestSub order by TestSub");
constexpr int kSubjects = 4;
} // namespace

QFont bottomLineFont(const StatusConfig &cfg)
{
    // The table's font height where it can be read, else the narrow board's
    // size, else the form's own.
    const int f = cfg.S != 0 ? cfg.S : ((cfg.H / (kExtraRows + 5)) * 5) / 10;
    // With S 0 and H 700: 700/7 = 100, ×5 = 500, /10 = 50, so the font is 50 pixels.
    if (f >= vm::kMinReadableTextSize)
        return vm::boardSongFont(f, true);
    if (const std::optional<int> size = vm::narrowBoardTextSize(cfg.W, cfg.S))
        return vm::boardSongFont(*size, true);
    return vm::boardSongFont(24, true);
}

StatusGeometry statusGeometry(const StatusConfig &cfg)
{
    StatusGeometry g;
    vm::BoardTablePlan plan;
    plan.H = cfg.H;
    plan.titleHeight = kPanelHeight;
    plan.rowHeight = cfg.H / (kExtraRows + 5);
    // The header is never higher than 32 pixels: a 20-pixel row still starts the header at 32.
    plan.top = plan.rowHeight <= 32 ? 32 : plan.rowHeight;
    plan.rows = kSubjects;
    // Six and a quarter rows down: with a 100-pixel row, 700 − 75 = 625.
    plan.bottomLineTop = 7 * plan.rowHeight - (3 * plan.rowHeight) / 4;
    plan.bottomLineHeight = vm::boardTextLineHeight(bottomLineFont(cfg));
    const vm::BoardTableLayout l = vm::boardTableLayout(plan);
    g.h = l.rowHeight;
    // g.h is the layout's row height, which may be smaller than asked; with S 0 the font is half
    // of it, 100 giving 50.
    g.f = cfg.S != 0 ? cfg.S : (g.h * 5) / 10;
    g.bitmapHeight = l.height();
    g.drawY = l.top;
    g.labelBottomTop = l.bottomLineTop;
    g.pageRows = l.pageRows;
    return g;
}

QImage drawStatusTable(const StatusConfig &cfg, const SubjectCounts &counts, int first)
{
    const StatusGeometry g = statusGeometry(cfg);
    const int W = cfg.W;
    vm::BoardTablePainter t(W, g.bitmapHeight, g.h, g.f);

    // The board sits at the screen's left edge.
    const int formLeft = 0;
    // Two equal columns; with W 1025, half is 512 and the right column ends at 1024.
    const int half = (W - formLeft) / 2;

    const int y0 = t.headerTop();
    t.drawCentred(0, half, y0, QStringLiteral("考试科目"));
    t.drawCentred(half, 2 * half, y0, QStringLiteral("已排号人数"));

    // One band for the header plus one per page row.
    t.drawGrid(g.pageRows + 1, {half, 2 * half});

    t.beginRows();
    // Stops at the page size or at the fourth subject: with first 2 and pageRows 3, only subjects
    // 3 and 4 are drawn.
    for (int k = 1; k <= g.pageRows && first + k <= kSubjects; ++k) {
        const int sub = first + k;
        const int y = t.rowTop(k);
        t.drawCentred(0, half, y, vm::subjectName(sub));
        t.drawCentred(half, 2 * half, y, QString::number(counts[sub - 1]) + QStringLiteral("人"));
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
    // No row, or an invalid time, raises a DbError that the callers catch.
    if (!q.next() || !q.value(0).toDateTime().isValid())
        throw vm::DbError(QStringLiteral("no server time"));
    return {q.value(0).toDateTime(), q.value(1).toString() + QStringLiteral("排号情况")};
}

StatusFlow::Start StatusFlow::FormShow()
{
    Start start;
    try {
        // Each read closes and reopens the connection first.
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
        // The site is read only while the clock is not running.
        if (!clockValid)
            r.site = readSite();
        SubjectCounts counts{0, 0, 0, 0};
        QSqlQuery q = m_dm.exec(kCounts);
        while (q.next()) {
            const int sub = q.value(0).toInt();
            // Subjects outside 1 to 4 are ignored, and any subject with no row stays 0.
            if (sub >= 1 && sub <= 4)
                counts[sub - 1] = q.value(1).toInt();
        }
        r.counts = counts;
        r.image = drawStatusTable(m_cfg, counts, m_firstSubject);
        // A board too low for the four subjects shows them a page at a time.
        const int pageRows = statusGeometry(m_cfg).pageRows;
        r.firstSubject = m_firstSubject;
        // With pageRows 3: first 0 shows 3 subjects and moves to 3; then 1 subject is shown, 6 ≥ 4
        // wraps to 0.
        r.subjects = qMin(pageRows, kSubjects - m_firstSubject);
        m_firstSubject += pageRows;
        if (m_firstSubject >= kSubjects)
            m_firstSubject = 0;
    } catch (const vm::DbError &) {
        r.bottom = kNetworkFault;
    }
    return r;
}

} // namespace status
