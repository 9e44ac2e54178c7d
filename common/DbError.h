#pragma once
#include <QString>

#include <stdexcept>

namespace vm {

// The one error type of database work; what() and message() carry the server's text.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, int code = 0);
    const QString &message() const { return m_message; }
    // The server's error number (1213 deadlock, 1205 lock wait, 2013 lost...), 0 if none.
    int code() const { return m_code; }
    bool isRetryable() const { return m_code == 1213 || isDuplicateKey(); }
    // A unique key refused the row: another program wrote it first.
    bool isDuplicateKey() const { return m_code == 1062; }
    // The server or the network ended the session (gone away, lost, killed, idle
    // time-out, shut down): the handle is dead and only a fresh connection helps.
    bool isConnectionLost() const { return isConnectionLostCode(m_code); }
    static bool isConnectionLostCode(int code);

private:
    QString m_message;
    int m_code = 0;
};

} // namespace vm
