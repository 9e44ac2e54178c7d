#pragma once
#include "DbConnection.h"

namespace vm {

// A lock the server keeps for this session under a name (GET_LOCK), for a
// check and the write it decides that must not interleave with another
// program's, without holding rows: the programs that read or number those
// rows meanwhile never wait for it. The server drops it with the session, so a
// program that loses its connection or is killed leaves nothing held; while
// it is held, a session that falls silent (frozen, cut from the network) is
// ended after the connection's idle-transaction bound, as a transaction is.
//
// Names are server-wide: the key is hashed together with the connection's
// database, so two databases on one server never wait for each other. Keys
// that the tables' collation counts as equal must be made equal by the caller.
class SessionLock {
public:
    // Waits at most `waitSeconds` for the lock. Throws DbError: the statement's
    // own failure, or code 1205 when the wait ran out.
    SessionLock(DbConnection &conn, const QString &key, int waitSeconds);
    // Releases the lock still held when the connection is still open; a
    // failure then is left to the connection's next statement.
    ~SessionLock();
    SessionLock(const SessionLock &) = delete;
    SessionLock &operator=(const SessionLock &) = delete;

    // Releases it now; throws DbError (a lost connection has released it).
    void release();

private:
    void unboundIdle() noexcept;

    DbConnection &m_conn;
    QString m_name;
    bool m_held = false;
};

} // namespace vm
