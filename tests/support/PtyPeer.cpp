#include "PtyPeer.h"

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
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
        qputenv(m_key.constData(), ptsname(m_master));
}

PtyPeer::~PtyPeer()
{
    qunsetenv(m_key.constData());
    if (m_master >= 0)
        ::close(m_master);
}

bool PtyPeer::ok() const { return m_master >= 0 && qEnvironmentVariableIsSet(m_key.constData()); }

void PtyPeer::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void PtyPeer::send(const QByteArray &bytes)
{
    ASSERT_EQ(::write(m_master, bytes.data(), size_t(bytes.size())), bytes.size());
}

QByteArray PtyPeer::receive(int count, int ms)
{
    QByteArray got;
    while (got.size() < count) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            break;
        char buf[256];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, int(n));
    }
    return got;
}

} // namespace vmtest
