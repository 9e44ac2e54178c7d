/*
 * Plays the device end of a serial line for tests. PtyPeer opens a pseudo-terminal, puts its slave
 * path in VMQ_COM<port>, and reads and writes the master. PluggedPty puts a symlink in the
 * variable instead and swaps terminals behind it on each plug(). Both read through receiveFrom.
 */
#include "PtyPeer.h"

#include <QFile>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace vmtest {

PtyPeer::PtyPeer(int port)
    : m_key("VMQ_COM" + QByteArray::number(port))
{
    // The slave can be opened only after grantpt and unlockpt both succeed; on any failure the
    // variable stays unset and ok() is false.
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
        qputenv(m_key.constData(), ptsname(m_master));
        // This slave descriptor stays open until the destructor, even after hangUp, so the
        // terminal's number is not freed.
        m_keeper = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
}

PtyPeer::~PtyPeer()
{
    qunsetenv(m_key.constData());
    if (m_master >= 0)
        ::close(m_master);
    if (m_keeper >= 0)
        ::close(m_keeper);
}

bool PtyPeer::ok() const { return m_master >= 0 && qEnvironmentVariableIsSet(m_key.constData()); }

void PtyPeer::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    // At -1 the destructor does not close it twice, and receive returns empty at once.
    m_master = -1;
}

void PtyPeer::send(const QByteArray &bytes)
{
    ASSERT_EQ(::write(m_master, bytes.data(), size_t(bytes.size())), bytes.size());
}

namespace {
QByteArray receiveFrom(int fd, int count, int ms)
{
    QByteArray got;
    // Ends at count bytes, at a wait of `ms` with nothing new, or at end of file or a read error.
    // One read can pass count: asking for 3 when 5 arrive together returns all 5.
    while (fd >= 0 && got.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            break;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, int(n));
    }
    return got;
}
} // namespace

QByteArray PtyPeer::receive(int count, int ms) { return receiveFrom(m_master, count, ms); }

PluggedPty::PluggedPty(int port, QString link)
    : m_key("VMQ_COM" + QByteArray::number(port))
    , m_link(std::move(link))
{
    ::unlink(QFile::encodeName(m_link).constData());
    qputenv(m_key.constData(), QFile::encodeName(m_link));
}

PluggedPty::~PluggedPty()
{
    unplug();
    qunsetenv(m_key.constData());
    for (const int fd : m_keepers)
        ::close(fd);
}

bool PluggedPty::plug()
{
    // Drops any previous terminal and link first, so each plug gives a fresh line.
    unplug();
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return false;
    // Its number stays taken while the test runs (see PtyPeer).
    m_keepers << ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // The link is made last and is the only step whose failure is reported once the terminal
    // exists.
    return ::symlink(ptsname(m_master), QFile::encodeName(m_link).constData()) == 0;
}

void PluggedPty::unplug(bool hangUp, bool removeLink)
{
    if (hangUp && m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    if (removeLink)
        ::unlink(QFile::encodeName(m_link).constData());
}

bool PluggedPty::pointAt(const QString &path)
{
    ::unlink(QFile::encodeName(m_link).constData());
    return ::symlink(QFile::encodeName(path).constData(), QFile::encodeName(m_link).constData()) == 0;
}

QByteArray PluggedPty::receiveHex(int count, int ms) { return receiveFrom(m_master, count, ms).toHex(' ').toUpper(); }

} // namespace vmtest
