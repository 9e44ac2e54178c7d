#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace vmtest {

// The far end of a pseudo-terminal that serial port `port` names (VMQ_COM<port>
// points at its slave side while the peer lives). The peer keeps its terminal's
// number taken until it goes, also after hangUp(): a test running beside it
// must not get a new terminal at the same path.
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
    int m_keeper = -1;
};

// A relay that comes and goes at one path, as a USB adapter does: VMQ_COM<port>
// names a link, and each plug() puts a new pseudo-terminal behind it.
class PluggedPty {
public:
    // Nothing is plugged in yet: the link is missing.
    PluggedPty(int port, QString link);
    ~PluggedPty();
    PluggedPty(const PluggedPty &) = delete;
    PluggedPty &operator=(const PluggedPty &) = delete;

    // A new pseudo-terminal behind the link.
    bool plug();
    // The line dies (its far end closed) and/or the link goes, as when the
    // adapter is pulled out.
    void unplug(bool hangUp = true, bool removeLink = true);
    // The link names `path` instead (a folder, a file).
    bool pointAt(const QString &path);
    QByteArray receiveHex(int count, int ms = 1000);

private:
    QByteArray m_key;
    QString m_link;
    int m_master = -1;
    QList<int> m_keepers;
};

} // namespace vmtest
