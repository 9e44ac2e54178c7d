/*
 * Feeds the fee board's queue table page by page. After a requery, each TimerPaintTimer tick hands
 * out the next pageRows tickets from m_rows along with their drawn image. Once every row has been
 * drawn, or when nothing is open, the next tick requeries through the board's own connection. That
 * connection is reopened each time against the data module's current server and port. An empty
 * result draws an empty table and ends the tick at once.
 */
#include "FeeTableFlow.h"

#include <QAtomicInt>
#include <QSqlQuery>

namespace feedisplay {

namespace {
constexpr int kRequeryInterval = 5000;
const QString kOpenTickets = QStringLiteral(
    "select *, (case when `Status`=0 then \"等候中\" when `Status`=1 then \"待办理\" when `Status`=2 then \"办理中\" end)"
    " as StatusStr, (case when SubjectSelected=0 then \"\" when SubjectSelected=1 then \"k1-\""
    " when SubjectSelected=2 then \"k2-\" when SubjectSelected=3 then \"k3-\" end) as subject"
    " from fee_stuinfo where FeeDate=CURRENT_DATE and `Status`<3 order by SortSequence ,Status desc");
} // namespace

FeeTableFlow::FeeTableFlow(const FeeDisplayConfig &cfg, const vm::DbConnection &dm)
    : m_cfg(cfg)
    , m_dm(dm)
{
    // A process-wide counter gives each flow's connection its own name.
    static QAtomicInt seq;
    m_paint = std::make_unique<vm::DbConnection>(
        QStringLiteral("MyConnectionPaint_%1").arg(seq.fetchAndAddRelaxed(1)), boardDbSettings(dm));
}

FeeTableFlow::~FeeTableFlow() = default;

QString FeeTableFlow::tableQuery(int limit)
{
    // Only a number is pasted into the text.
    return limit > 0 ? kOpenTickets + QStringLiteral(" limit ") + QString::number(limit) : kOpenTickets;
}

FeeTableTick FeeTableFlow::TimerPaintTimer()
{
    FeeTableTick tick;
    // A requery that drew the empty table ends the tick with that image; a failed one falls
    // through, and with nothing open the next tick requeries.
    if (m_requery && !requery(tick))
        return tick;
    if (!m_open || m_rows.isEmpty()) {
        m_requery = true;
        return tick;
    }
    tick.draw = FeeTableTick::Draw::Page;
    const int pageRows = tableGeometry(m_cfg).pageRows;
    for (int k = 1; k <= pageRows; ++k) {
        ++m_rowsDrawn;
        // A short last page stops early: with 25 rows and 10 a page, the third tick draws rows 21
        // to 25 and sets m_requery.
        if (m_rowsDrawn > m_rowCount)
            break;
        tick.page << m_rows.at(m_rowsDrawn - 1);
    }
    tick.image = drawFeeQueueTable(m_cfg, tick.page);
    m_requery = m_rowsDrawn >= m_rowCount;
    return tick;
}

bool FeeTableFlow::requery(FeeTableTick &tick)
{
    // Cleared first, so a throw below leaves no rows from the previous query.
    m_rowsDrawn = 0;
    m_rowCount = 0;
    m_rows.clear();
    m_open = false;
    try {
        m_paint->close();
        m_paint->settings() = boardDbSettings(m_dm);
        m_paint->open();
        // Set only once the connection opens, so a failed open keeps the tick's default interval.
        tick.interval = kRequeryInterval;
        // A count of tickets: a board that holds fewer than L rows a page shows
        // the same tickets over more pages.
        const int limit = m_cfg.ShowPageNum != 0 ? m_cfg.L * m_cfg.ShowPageNum : 0;
        QSqlQuery q = m_paint->exec(tableQuery(limit));
        while (q.next()) {
            m_rows << FeeRow{q.value(QStringLiteral("Name")).toString(),
                             q.value(QStringLiteral("IDCardNum")).toString(),
                             q.value(QStringLiteral("SortSequence")).toString(),
                             q.value(QStringLiteral("subject")).toString(),
                             q.value(QStringLiteral("WindowNum")).toInt(),
                             q.value(QStringLiteral("StatusStr")).toString()};
        }
        m_open = true;
        m_rowCount = int(m_rows.size());
        if (m_rows.isEmpty()) {
            tick.draw = FeeTableTick::Draw::EmptyTable;
            tick.image = drawFeeQueueTable(m_cfg, {});
            return false;
        }
    } catch (const vm::DbError &) {
        // Skipped until the next tick; the last page drawn stays on screen.
        m_rows.clear();
        m_open = false;
    }
    return true;
}

} // namespace feedisplay
