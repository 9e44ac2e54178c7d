#include "DbCut.h"

#include "DbConnection.h"
#include "DbStatements.h"

#include <QSqlDriver>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vm {

DbCut::~DbCut() { disarm(); }

void DbCut::arm(const DbConnection &conn)
{
    const int socket = DbStatements::socketOf(conn.database().driver());
    const int fd = socket >= 0 ? ::fcntl(socket, F_DUPFD_CLOEXEC, 0) : -1;
    QMutexLocker lock(&m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    if (m_cut && m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void DbCut::disarm()
{
    QMutexLocker lock(&m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void DbCut::cut()
{
    QMutexLocker lock(&m_mutex);
    m_cut = true;
    // Both ways: a read that waits ends at once, and so does a write.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

} // namespace vm
