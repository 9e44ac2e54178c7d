/*
 * Keeps a station's relay serial port usable across unplugging and device resets. prepare() checks
 * the open port with lost() and calls reopen() when it is shut or lost. send() adds one frame and
 * shuts the port when the frame is refused. m_down carries the fact of an outage, so the next
 * successful reopen writes a recovery line.
 */
#include "RelayPort.h"

#include <QFile>
#include <QSerialPort>

#include <poll.h>
#include <sys/stat.h>

namespace vm {

RelayPort::RelayPort(const QString &comPort, GateRelaySettings relay, Log log)
    : m_comPort(comPort)
    , m_port(relayPortNumber(comPort).value_or(0))
    , m_relay(std::move(relay))
    , m_log(std::move(log))
    , m_comm(std::make_unique<QSerialPort>())
{
}

RelayPort::~RelayPort() { close(); }

QString RelayPort::startMessage() const
{
    return QStringLiteral("电脑串口号%1（%2）无法打开：%3，闸机无法开闸，请检查闸机的连接！")
        .arg(m_comPort, m_path, m_openError);
}

void RelayPort::close()
{
    if (m_comm->isOpen())
        m_comm->close();
}

QString RelayPort::open()
{
    try {
        reopen();
    } catch (const GateDeviceError &e) {
        return e.message();
    }
    return {};
}

void RelayPort::reopen()
{
    close();
    m_path = serialPortName(m_port);
    try {
        SetupMSComm(m_port, *m_comm);
    } catch (const GateDeviceError &) {
        // Marking the port down makes the next successful reopen log a recovery line.
        m_down = true;
        m_openError = m_comm->errorString();
        throw GateDeviceError(QStringLiteral("COM%1（%2）：%3").arg(m_port).arg(m_path, m_openError));
    }
    // A fault the old line left behind is not this one's.
    m_comm->clearError();
    if (m_down)
        m_log(QStringLiteral("闸机串口COM%1（%2）已重新打开").arg(m_port).arg(m_path));
    m_down = false;
}

QString RelayPort::lost() const
{
    if (m_comm->error() == QSerialPort::ResourceError)
        return m_comm->errorString();
    const int fd = int(m_comm->handle());
    // A line that hung up (the adapter pulled out, the far end of a terminal
    // closed) says so without anything being written.
    pollfd p{fd, 0, 0};
    // With no events requested and a zero timeout, poll still reports hang-up and error flags
    // without waiting.
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return QStringLiteral("line hung up");
    // The device went away and another may now stand at its path.
    struct stat atPath {}, opened {};
    if (::stat(QFile::encodeName(m_path).constData(), &atPath) != 0)
        return QStringLiteral("%1 is gone").arg(m_path);
    // The same path with a different device number or inode means another device now stands where
    // the adapter was.
    if (::fstat(fd, &opened) != 0 || atPath.st_rdev != opened.st_rdev || atPath.st_ino != opened.st_ino)
        return QStringLiteral("%1 names another device").arg(m_path);
    return {};
}

void RelayPort::prepare()
{
    // Called first, so any error from forming the frame comes before the port is touched.
    GateSerialFrame::fromSettings(m_relay);
    if (m_port == 0)
        throw GateDeviceError(relayProblem(m_comPort, m_relay));
    if (m_comm->isOpen()) {
        const QString why = lost();
        if (why.isEmpty())
            return;
        m_log(QStringLiteral("闸机串口COM%1（%2）已断开：%3，重新打开").arg(m_port).arg(m_path, why));
        m_down = true;
    }
    reopen();
}

void RelayPort::send()
{
    prepare();
    try {
        SendMSCommFrame(*m_comm, m_relay);
    } catch (const GateDeviceError &) {
        // Closing makes the next prepare() reopen the port, and m_down makes that reopen log a
        // recovery.
        close();
        m_down = true;
        throw;
    }
}

} // namespace vm
