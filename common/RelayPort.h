#pragma once
#include "GateDevices.h"

#include <QString>

#include <functional>
#include <memory>

class QSerialPort;

namespace vm {

// A station's serial gate relay: its port and the frame that pulses it.
//
// A relay is a USB adapter more often than not: it is missing when a station
// starts, is pulled out and plugged in again, or the system resets it, and it
// comes back at the same path. So the port is never trusted to stay what it was
// when it opened: before every frame it is looked at, and a port that is shut,
// whose line hung up, or whose path has gone or now names another device is
// closed and opened again; a frame the port refuses shuts it. The station heals
// by itself once the relay is back, and no pass is announced while it is not.
class RelayPort {
public:
    // Writes one line to the station's debug log.
    using Log = std::function<void(const QString &line)>;

    // `comPort` as the settings give it ("1" … "6"); any other text leaves the
    // port shut for good (the station said so at start, relayProblem()).
    RelayPort(const QString &comPort, GateRelaySettings relay, Log log);
    ~RelayPort();
    RelayPort(const RelayPort &) = delete;
    RelayPort &operator=(const RelayPort &) = delete;

    // At start: opens the port. Empty when it is open, else why not (the
    // device and the system's reason), for the debug log; startMessage() is
    // then what the station says.
    QString open();
    // Before a pass is announced: throws GateDeviceError unless a frame can be
    // formed and the port is open, opening it again first when it is shut or
    // its device went away.
    void prepare();
    // prepare(), then one frame. A frame the port refuses shuts the port, so
    // that the next use opens it again; throws GateDeviceError.
    void send();
    void close();

    // The "提示" box's text for a port that could not be opened at start.
    QString startMessage() const;

private:
    // The device the open port was opened on is no longer there.
    QString lost() const;
    void reopen();

    QString m_comPort;
    int m_port = 0;   // 0: no port the settings can name
    GateRelaySettings m_relay;
    Log m_log;
    std::unique_ptr<QSerialPort> m_comm;
    QString m_path;   // the device path the port was last opened from
    QString m_openError;
    // The port failed to open, was found lost or refused a frame: the next
    // open that works is a recovery, and is logged.
    bool m_down = false;
};

} // namespace vm
