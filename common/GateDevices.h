#pragma once
#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

class QSerialPort;

namespace vm {

// A fault of the serial gate relay: the port cannot be opened, a setting is not
// a hexadecimal byte, or the frame could not be written. Callers log or show it.
class GateDeviceError : public std::runtime_error {
public:
    explicit GateDeviceError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A program's relay settings, as configured.
struct GateRelaySettings {
    QString address;     // hexadecimal without prefix, one byte
    QString direction;   // "0" sends 0x40, any other text 0x41
    QString check;       // hexadecimal without prefix, one byte

    // The bytes the frame carries; nothing where the text cannot be one
    // (hexByteSetting), and then no frame is ever sent.
    std::optional<quint8> addressByte() const;
    std::optional<quint8> checkByte() const;
};

// The relay's serial port as its settings name it: one digit "1" … "6".
std::optional<int> relayPortNumber(const QString &comPort);

// What a station says at start about relay settings it cannot use (the port
// number, the address or check byte); empty when all can be used.
QString relayProblem(const QString &comPort, const GateRelaySettings &relay);

class ConfigValues;
// The gate's opening direction as a settings file gives it: "0" or "1", empty
// when the key is missing or empty (no gate). Any other value is logged and
// opens as "1", as every direction that is not "0" always did.
QString gateDirection(const ConfigValues &values);

// Logs, as read from a settings file, each relay setting that cannot be used.
void logUnusableRelay(const ConfigValues &values, const QString &comPort, const GateRelaySettings &relay);

// The settings dialogs' refusal of a relay field that is filled but cannot be
// used (an empty one keeps its "请填写" message).
inline const QString kRelayPortUnusable = QStringLiteral("电脑串口号须为1～6！");
inline const QString kRelayAddressUnusable = QStringLiteral("闸机地址码须为十六进制数00～FF！");
inline const QString kRelayCheckUnusable = QStringLiteral("闸机校验码须为十六进制数00～FF！");

// The five bytes that pulse a serial gate relay: EB, address, direction, 00, check.
struct GateSerialFrame {
    std::array<quint8, 5> bytes{};

    // Throws GateDeviceError when the address or check text is not a
    // hexadecimal number that fits one byte.
    static GateSerialFrame fromSettings(const GateRelaySettings &relay);
    QByteArray toByteArray() const;
};

// A door controller as a station's settings name it, in this order: iPort,
// iJQH, iNo, iDelay; each a number of one or two digits as the settings
// dialogs take them, the port not 0.
using ControllerTexts = std::array<QString, 4>;
// What a station says at start about controller settings it cannot use;
// empty when all can be used.
QString controllerProblem(const ControllerTexts &texts);
// The settings dialogs' checks of the four controller fields in their order:
// the first failing field's message (empty, or not a number the controller
// takes), or empty. Each field that passed is copied to its `taken`.
QString checkControllerFields(const ControllerTexts &typed, const std::array<QString *, 4> &taken);
// Logs, as read from a settings file, each controller setting that cannot be used.
void logUnusableController(const ConfigValues &values, const ControllerTexts &texts);

// The controller port, through the controller library PTR516 ("libPTR516.so",
// loaded by name on first use and never unloaded: its port state is the
// process's). True only when the library opened that very port; a text that
// is no port the settings take (1 to 99, as controllerProblem() reads it)
// gives false without calling the library. Never throws.
bool OpenControllerCom(const QString &port);
// Closes the controller port; every failure is swallowed.
void CloseControllerCom(const QString &port);

// The device of serial port n: VMQ_COM<n> when set, else /dev/ttyS<n-1>.
QString serialPortName(int port);

// Sets the relay port up (9600 baud, 8N1, no flow control, 1024-byte read
// buffer, both directions emptied) and opens it. Throws GateDeviceError when
// it cannot be opened; the caller then treats the relay as absent.
void SetupMSComm(int port, QSerialPort &comm);

// Sends one relay frame, waits 100 ms (blocking, no event loop) and empties
// whatever the relay answered. Throws GateDeviceError on a bad setting or a
// port that is not open or refuses the bytes.
void SendMSCommFrame(QSerialPort &comm, const GateRelaySettings &relay);

} // namespace vm
