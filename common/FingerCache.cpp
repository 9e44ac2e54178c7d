/*
 * Keeps an engine identification cache filled with the day's enrolled templates and maps each
 * cache index back to a student_info id. InitFingerprint starts the engine, creates the cache and
 * starts the timer. Each timeout runs poll on a private connection whose settings are copied from
 * the settings source. The poll loads rows with an id above m_lastFingerId through addTemplate,
 * then closes the connection and restarts the timer. identify turns the engine's index back into
 * an id through m_fingerIdList, which grows in step with the cache.
 */
#include "FingerCache.h"

#include "MonthlyTables.h"

#include <QAtomicInt>
#include <QSqlQuery>

namespace vm {
namespace {
const QString kSiteQuery = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, (select GroundName from ground_info limit 1) as GroundName");
// :aID is the watermark, so each poll fetches only rows added since the last one; ordering by id
// makes the last row read the new watermark.
const QString kRowsQuery = QStringLiteral("select id, StuInfoID, Finger from %1 where TestDate=CURRENT_DATE and id>:aID order by id");
const QString kWelcome = QStringLiteral("欢迎您！");

QString tableFor(const QDateTime &svrTime)
{
    // The server time becomes its yyyyMM digits, so the table is chosen by the server's month
    // rather than the station's clock.
    return monthlyTableName(MonthlyKind::Finger, svrTime.toString(QStringLiteral("yyyyMM")));
}

QString uniqueConnectionName()
{
    // The counter gives each cache its own connection name, so two caches never share one named
    // connection.
    static QAtomicInt seq;
    return QStringLiteral("MyConnectionFinger_%1").arg(seq.fetchAndAddRelaxed(1));
}
} // namespace

FingerCache::FingerCache(FingerEngine &engine, const DbConnection &settingsSource, FingerCacheHooks hooks)
    : m_engine(engine)
    , m_settingsSource(settingsSource)
    , m_hooks(std::move(hooks))
    , m_conn(uniqueConnectionName())
{
    m_timer.setInterval(kPollIntervalMs);
    // The lambda captures this; the timer is a member and is destroyed with the cache, which
    // disconnects it.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { TimerFingerTimer(); });
}

FingerCache::~FingerCache()
{
    // m_handle stays 0 until InitFingerprint has created a cache, so a cache that was never
    // started frees nothing.
    if (m_handle > 0)
        m_engine.CacheFree(m_handle);
}

void FingerCache::useTable(DbConnection &conn, const QString &table)
{
    // Named only once the table surely exists, so a failed creation is tried again.
    conn.exec(monthlyTableStatement(table, MonthlyKind::Finger));
    m_fingerTable = table;
}

void FingerCache::InitFingerTable(DbConnection &conn, const QDateTime &svrTime)
{
    useTable(conn, tableFor(svrTime));
}

bool FingerCache::InitFingerprint(std::function<void(bool, const QString &)> fingerCapture)
{
    // When the engine cannot start, nothing else changes: there is no cache, no capture and no
    // running poll timer.
    if (m_engine.EngineStart() != 0)
        return false;
    m_engine.setFPEngineVersion(kFingerEngineVersion);
    // A restart drops the old cache, so the list and the watermark must be cleared with it.
    // Otherwise the next poll would skip templates the new cache never received.
    if (m_handle > 0) {
        m_engine.CacheFree(m_handle);
        m_fingerIdList.clear();
        m_lastFingerId = 0;
    }
    m_handle = m_engine.CacheCreate();
    m_engine.OnCapture = std::move(fingerCapture);
    // Empty handlers replace whatever another owner set for feature and image events.
    m_engine.OnFeatureInfo = [](int) {};
    m_engine.OnImageReceived = [](bool) {};
    m_engine.CaptureSetup();
    m_engine.setEnrollCount(3);
    m_engine.CaptureStart();
    m_timer.start();
    return true;
}

void FingerCache::TimerFingerTimer()
{
    // The timer is stopped first so that a slow poll cannot overlap the next timeout. Errors go to
    // the failed hook instead of leaving the timer slot. The connection is closed either way
    // before the timer restarts.
    m_timer.stop();
    try {
        poll();
    } catch (const DbError &e) {
        if (m_hooks.failed)
            m_hooks.failed(e.message());
    } catch (const std::exception &e) {
        if (m_hooks.failed)
            m_hooks.failed(QString::fromLocal8Bit(e.what()));
    }
    m_conn.close();
    m_timer.start();
}

void FingerCache::poll()
{
    // The settings are copied afresh on each poll, so a change to the station's connection takes
    // effect on the next poll.
    const DbSettings &source = m_settingsSource.settings();
    DbSettings &mine = m_conn.settings();
    mine.server = source.server;
    mine.port = source.port;
    mine.database = source.database;
    mine.user = source.user;
    mine.password = source.password;
    mine.connectTimeoutSec = source.connectTimeoutSec;
    // Closing before opening makes the freshly copied settings apply even if the connection was
    // left open.
    m_conn.close();
    m_conn.open();
    if (m_hooks.connected)
        m_hooks.connected();

    // An empty name, or the name produced for an empty month, means InitFingerTable never
    // succeeded. The site query then supplies both the server time and the site label.
    if (m_fingerTable.isEmpty() || m_fingerTable == monthlyTableName(MonthlyKind::Finger, QString())) {
        QSqlQuery site = m_conn.exec(kSiteQuery);
        if (!site.next())
            throw DbError(QStringLiteral("no server time"));
        const QString ground = site.value(QStringLiteral("GroundName")).toString();
        if (m_hooks.siteLabel)
            m_hooks.siteLabel(ground.isEmpty() ? QString() : ground + kWelcome);
        useTable(m_conn, tableFor(site.value(QStringLiteral("SvrTime")).toDateTime()));
    } else {
        // A new month has a new table whose ids start again: its watermark is its own.
        const QString current = monthlyTableName(m_conn, MonthlyKind::Finger);
        if (current != m_fingerTable) {
            useTable(m_conn, current);
            m_lastFingerId = 0;
        }
    }

    // Example: with watermark 41 and new rows 42 and 43, both are added under the next two cache
    // indexes and the watermark becomes 43. With no rows, the watermark stays.
    QSqlQuery rows = m_conn.exec(kRowsQuery.arg(m_fingerTable), {{QStringLiteral("aID"), m_lastFingerId}});
    std::optional<int> lastId;
    while (rows.next()) {
        const int id = rows.value(0).toInt();
        addTemplate(rows.value(1).toString(), rows.value(2).toString());
        lastId = id;
    }
    // A failure above leaves the watermark: the rows added so far come again under
    // new indexes, each still mapped to its own candidate.
    if (lastId)
        m_lastFingerId = *lastId;
}

void FingerCache::addTemplate(const QString &stuInfoId, const QString &finger)
{
    // The engine's index and the list entry move together: if the engine throws,
    // neither has moved.
    const int index = int(m_fingerIdList.size()) + 1;
    m_engine.CacheAddTemplate(m_handle, index, finger);
    m_fingerIdList.append(stuInfoId);
}

std::optional<QString> FingerCache::identify(const QString &capturedTemplate)
{
    // kIdentifyScore goes in as the threshold; the engine overwrites score with the match's score,
    // which is not used here.
    int score = kIdentifyScore;
    int processed = 0;
    const int index = m_engine.CacheIdentify(m_handle, capturedTemplate, score, processed);
    // The engine returns -1 for no match; the range check also rejects any index the list does not
    // hold.
    if (index < 1 || index > m_fingerIdList.size())
        return std::nullopt;
    return m_fingerIdList.at(index - 1);
}

} // namespace vm
