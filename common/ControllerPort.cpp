/*
 * Tracks whether the controller port is open and whether opening it failed at start. open records
 * such a failure in m_down. prepare reopens a closed port and logs the recovery only when it
 * follows that failure.
 */
#include "ControllerPort.h"

#include "GateDevices.h"

namespace vm {

ControllerPort::ControllerPort(QString port, Log log)
    : m_port(std::move(port))
    , m_log(std::move(log))
{
}

bool ControllerPort::open()
{
    m_open = OpenControllerCom(m_port);
    m_down = !m_open;
    return m_open;
}

bool ControllerPort::prepare()
{
    if (m_open)
        return true;
    if (!OpenControllerCom(m_port))
        return false;
    m_open = true;
    // A port closed through close() after a good start reopens without a log line, since m_down
    // stays false.
    if (m_down)
        m_log(QStringLiteral("门禁控制器串口COM%1（%2）已重新打开").arg(m_port, serialPortName(m_port.toInt())));
    m_down = false;
    return true;
}

void ControllerPort::close()
{
    if (m_open)
        CloseControllerCom(m_port);
    m_open = false;
}

QString ControllerPort::startMessage() const
{
    return QStringLiteral("门禁控制器的电脑串口号%1（%2）无法打开，闸机无法开闸，请检查门禁控制器的连接！")
        .arg(m_port, serialPortName(m_port.toInt()));
}

} // namespace vm
