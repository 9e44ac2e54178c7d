#include "SessionLock.h"

#include <QCryptographicHash>

namespace vm {
namespace {
const QString kGet = QStringLiteral("select GET_LOCK(:aName, :aWait)");
const QString kRelease = QStringLiteral("do RELEASE_LOCK(:aName)");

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
    const QVariant got = m_conn.scalar(kGet, {{QStringLiteral("aName"), m_name}, {QStringLiteral("aWait"), waitSeconds}});
    if (got.isNull())
        throw DbError(QStringLiteral("GET_LOCK failed"));
    if (got.toInt() != 1)
        throw DbError(QStringLiteral("Lock wait timeout exceeded; another session holds the lock"), 1205);
    m_held = true;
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
    m_conn.exec(kRelease, {{QStringLiteral("aName"), m_name}});
}

} // namespace vm
