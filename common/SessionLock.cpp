#include "SessionLock.h"

#include <QCryptographicHash>

namespace vm {
namespace {
const QString kGet = QStringLiteral("select GET_LOCK(:aName, :aWait)");
const QString kRelease = QStringLiteral("do RELEASE_LOCK(:aName)");
// Outside a transaction the server keeps a silent session (a frozen program, a
// cut network) for wait_timeout, hours, and the lock with it. While the lock is
// held the session gets the bound of an idle transaction instead; its own
// value comes back with the release.
const QString kBoundIdle = QStringLiteral("SET @vmq_wait_timeout = @@session.wait_timeout, SESSION wait_timeout = %1");
const QString kUnboundIdle =
    QStringLiteral("SET SESSION wait_timeout = coalesce(@vmq_wait_timeout, @@global.wait_timeout)");

// At most 64 characters, the server's limit for a lock name.
QString lockName(const QString &database, const QString &key)
{
    const QByteArray hash =
        QCryptographicHash::hash((database + QLatin1Char('\n') + key).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("vmq.") + QString::fromLatin1(hash);
}
} // namespace

SessionLock::SessionLock(DbConnection &conn, const QString &key, int waitSeconds)
    : m_conn(conn)
    , m_name(lockName(conn.settings().database, key))
{
    m_conn.exec(kBoundIdle.arg(m_conn.settings().idleTransactionTimeoutSec));
    QVariant got;
    try {
        got = m_conn.scalar(kGet, {{QStringLiteral("aName"), m_name}, {QStringLiteral("aWait"), waitSeconds}});
    } catch (const DbError &) {
        unboundIdle();
        throw;
    }
    if (got.isNull() || got.toInt() != 1) {
        unboundIdle();
        if (got.isNull())
            throw DbError(QStringLiteral("GET_LOCK failed"));
        throw DbError(QStringLiteral("Lock wait timeout exceeded; another session holds the lock"), 1205);
    }
    m_held = true;
}

// A connection lost meanwhile took the session's setting with it.
void SessionLock::unboundIdle() noexcept
{
    if (!m_conn.isOpen())
        return;
    try {
        m_conn.exec(kUnboundIdle);
    } catch (const DbError &) {
        // Left to the connection's next statement, which finds it closed.
    }
}

SessionLock::~SessionLock()
{
    if (!m_held || !m_conn.isOpen())
        return;
    try {
        release();
    } catch (const DbError &) {
        // The connection is gone, and the lock with it.
    }
}

void SessionLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    try {
        m_conn.exec(kRelease, {{QStringLiteral("aName"), m_name}});
    } catch (const DbError &) {
        // The session may live on: it must not keep the short bound.
        unboundIdle();
        throw;
    }
    m_conn.exec(kUnboundIdle);
}

} // namespace vm
