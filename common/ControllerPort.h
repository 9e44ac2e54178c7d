#pragma once
#include <QString>

#include <functional>

namespace vm {

// A station's door controller port, through the controller library (PTR516).
// Like the relay's (RelayPort), it is opened at start and, while it is not
// open, opened again before the next door operation, so that a station whose
// controller was missing at start heals by itself once it is there. A port the
// library lost while open is the library's to reopen (it does so on a failed
// send).
class ControllerPort {
public:
    using Log = std::function<void(const QString &line)>;

    // `port` as the settings give it (iPort).
    ControllerPort(QString port, Log log);
    ControllerPort(const ControllerPort &) = delete;
    ControllerPort &operator=(const ControllerPort &) = delete;

    // At start; false when the port could not be opened (startMessage() is
    // then what the station says, and logs).
    bool open();
    // Before a pass is announced: true when the port is open, opened again
    // first when it was not; the recovery is logged.
    bool prepare();
    void close();

    QString startMessage() const;

private:
    QString m_port;
    Log m_log;
    bool m_open = false;
    bool m_down = false;
};

} // namespace vm
