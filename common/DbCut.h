#pragma once
#include <QMutex>

namespace vm {

class DbConnection;

// Lets another thread end at once the statement a connection's own thread
// waits in. A server that froze answers nothing until the read time-out, a
// minute later; a loop the operator stopped must not wait that long. The
// statement then fails as a lost connection, which its caller already
// handles. The socket is held as a duplicate of its own, so a cut that comes
// after the connection closed touches nothing else of the process.
class DbCut {
public:
    DbCut() = default;
    ~DbCut();
    DbCut(const DbCut &) = delete;
    DbCut &operator=(const DbCut &) = delete;

    // On the connection's own thread, while it is open. After a cut the
    // connection is cut at once.
    void arm(const DbConnection &conn);
    // On the connection's own thread, before it opens again or goes.
    void disarm();
    // From any thread.
    void cut();

private:
    QMutex m_mutex;
    int m_fd = -1;
    bool m_cut = false;
};

} // namespace vm
