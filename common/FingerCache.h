#pragma once
#include "DbConnection.h"
#include "FingerEngine.h"

#include <QDateTime>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

namespace vm {

// What a failed poll shows in the station's status label.
inline const QString kFingerPollFailed = QStringLiteral("网络故障！");

// How a station hears from its template cache. Every hook is optional.
struct FingerCacheHooks {
    // A poll connected: the station empties its status label if it shows kFingerPollFailed.
    std::function<void()> connected;
    // The poll read the site name: the text for the site label ("<name>欢迎您！" or empty).
    std::function<void(const QString &siteLabel)> siteLabel;
    // A poll failed with this error text: the station shows kFingerPollFailed, and
    // logs when it logs.
    std::function<void(const QString &error)> failed;
};

// The 1:N template cache of an identifying station: the engine's cache, filled
// every three seconds with the templates enrolled today, and the mapping from a
// cache index to the candidate's student_info id.
//
// The poll runs on a connection of its own, opened only while it polls, with the
// server, port and database of `settingsSource` (the station's TDM) read afresh
// before each poll. The engine must outlive the cache: the cache is freed in the
// destructor.
class FingerCache {
public:
    static constexpr int kPollIntervalMs = 3000;
    static constexpr int kIdentifyScore = 8;

    FingerCache(FingerEngine &engine, const DbConnection &settingsSource, FingerCacheHooks hooks = {});
    ~FingerCache();
    FingerCache(const FingerCache &) = delete;
    FingerCache &operator=(const FingerCache &) = delete;

    // The station's show handler, with SvrTime of its first query: names this
    // month's template table and creates it on `conn` if missing. Throws DbError;
    // the name is then left empty and the first successful poll does this work.
    void InitFingerTable(DbConnection &conn, const QDateTime &svrTime);

    // Identification start-up: false when EngineStart failed (the station shows
    // kFingerInitFailed and still starts the poll itself). Otherwise creates the
    // cache, points OnCapture at `fingerCapture`, arms the capture and starts the
    // poll. A second start-up frees the previous cache and empties the mapping and
    // the watermark with it, so that the next poll loads today's templates again.
    bool InitFingerprint(std::function<void(bool result, const QString &templateText)> fingerCapture);

    // One poll (the handler of TimerFinger): loads today's templates above the
    // watermark. The timer is off while it runs and on again afterwards.
    void TimerFingerTimer();
    QTimer &TimerFinger() { return m_timer; }

    // The student_info id (as text) of the candidate whose template matches the
    // captured one; nothing when none matches.
    std::optional<QString> identify(const QString &capturedTemplate);

    const QString &FingerTable() const { return m_fingerTable; }
    int LastFingerID() const { return m_lastFingerId; }
    int FingerCount() const { return m_fingerIdList.size(); }
    const QStringList &FingerIDList() const { return m_fingerIdList; }
    int cacheHandle() const { return m_handle; }

private:
    void poll();
    void useTable(DbConnection &conn, const QString &table);
    void addTemplate(const QString &stuInfoId, const QString &finger);

    FingerEngine &m_engine;
    const DbConnection &m_settingsSource;
    FingerCacheHooks m_hooks;
    DbConnection m_conn;
    QTimer m_timer;
    int m_handle = 0;
    QString m_fingerTable;
    int m_lastFingerId = 0;
    // Entry n - 1 belongs to cache index n; its length is the count of templates added.
    QStringList m_fingerIdList;
};

} // namespace vm
