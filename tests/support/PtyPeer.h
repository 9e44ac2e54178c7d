#pragma once
#include <QByteArray>

namespace vmtest {

// The far end of a pseudo-terminal that serial port `port` names (VMQ_COM<port>
// points at its slave side while the peer lives).
class PtyPeer {
public:
    explicit PtyPeer(int port);
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;
    bool ok() const;
    void send(const QByteArray &bytes);
    // Closes the far end while the port stays named: every later write to the
    // port fails with an input/output error, as on a relay whose line died.
    void hangUp();
    // What arrives until `count` bytes came, waiting at most `ms` for each piece.
    QByteArray receive(int count, int ms = 1000);
    // The same as "EB 0A ..." text.
    QByteArray receiveHex(int count, int ms = 1000) { return receive(count, ms).toHex(' ').toUpper(); }

private:
    QByteArray m_key;
    int m_master = -1;
};

} // namespace vmtest
