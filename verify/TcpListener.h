#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>

namespace verify {

// A listening socket on every address (IPv6 and IPv4) whose connections its
// owner takes one at a time, only while it has a place for them. A connection
// not taken waits in the system's queue of the listening socket, unread and
// unanswered, until the owner takes it: nothing of it is held by the program.
// (QTcpServer takes every waiting connection in one go, whatever its owner
// does meanwhile, so it cannot leave them waiting.)
class TcpListener : public QObject {
public:
    // `waiting` is called while watching, when a connection waits to be taken.
    explicit TcpListener(std::function<void()> waiting, QObject *parent = nullptr);
    ~TcpListener() override;
    Q_DISABLE_COPY_MOVE(TcpListener)

    // False with errorString() when the port cannot be had.
    bool listen(quint16 port);
    void close();
    bool isListening() const { return m_fd >= 0; }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

    void setWatching(bool watching);
    // Whether a connection waits in the system's queue, without taking it.
    bool hasWaiting() const;

    // The descriptor of the next waiting connection, non-blocking; -1 when
    // none waits, or when taking it failed (then `error` says why).
    int next(QString &error);

private:
    std::function<void()> m_waiting;
    int m_fd = -1;
    quint16 m_port = 0;
    QString m_error;
    std::unique_ptr<QSocketNotifier> m_note;
};

} // namespace verify
