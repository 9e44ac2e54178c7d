#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>

class QAbstractSocket;

namespace vm {

// Why an answer could not be read whole.
enum class HttpReadFault {
    TooLarge,    // past the header or body bound, or announced so
    CutShort,    // the server closed the connection before the answer's end
    Broken,      // the connection failed (reset, network error)
    TimedOut,    // the deadline passed
    Malformed,   // not an HTTP answer, a bad length or chunk line
};

struct HttpReadError {
    HttpReadFault fault;
    QString why;
};

// The head of an answer: its status line and its header fields, a folded
// line (one that starts with a blank) joined to the field above it.
struct HttpHead {
    int status = 0;
    QList<QByteArray> lines;                          // the status line first
    QList<QPair<QByteArray, QByteArray>> fields;      // names lower case, values trimmed
};

// Reads one HTTP/1.1 answer off a connected socket with blocking waits (worker
// threads only), held to its bounds as it arrives: interim answers (1xx) are
// passed over and count against the header bound with the final head; a body
// is framed by chunks, by its length or by the server closing the connection.
// Only an orderly close by the server ends such a body: a reset, a network
// error or the deadline is a failure, as is a body shorter than its length.
// The socket holds at most kReadAhead bytes that were not taken yet.
class HttpAnswerReader {
public:
    static constexpr qint64 kReadAhead = 64 * 1024;

    HttpAnswerReader(QAbstractSocket &socket, qint64 maxHeaderBytes, qint64 maxBodyBytes, QDeadlineTimer deadline);

    // Both throw HttpReadError.
    HttpHead readHead();
    QByteArray readBody();

    // The status of the last head read whole, 0 before one.
    int status() const { return m_status; }

private:
    [[noreturn]] void fail(HttpReadFault fault, const QString &why) const;
    [[noreturn]] void tooLarge(const QString &what, qint64 bound) const;
    bool more();
    void waitForBytes();
    HttpHead oneHead();
    QByteArray line(qsizetype limit);
    QByteArray sizedBody();
    QByteArray bodyUntilClose();
    QByteArray chunkedBody();

    QAbstractSocket &m_socket;
    const qint64 m_maxHeaderBytes;
    const qint64 m_maxBodyBytes;
    const QDeadlineTimer m_deadline;
    QByteArray m_buffer;        // taken off the socket, not yet read
    qint64 m_headBytes = 0;     // of every head of this answer
    int m_status = 0;
    bool m_closed = false;      // the server closed the connection in order
    bool m_chunked = false;
    qint64 m_length = -1;       // -1: until the server closes
};

} // namespace vm
