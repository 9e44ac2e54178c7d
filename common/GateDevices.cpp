/*
 * Turns the text settings of a serial gate relay and of a door controller into checked values,
 * start-up messages, dialog refusals and log entries, all reading the same ranges. A relay pulse
 * builds a five-byte frame from the settings, writes it on a QSerialPort that is already set up,
 * and discards the answer. The controller port is opened and closed through a library loaded once
 * with dlopen and kept for the life of the process.
 */
#include "GateDevices.h"

#include "ConfigValues.h"

#include "../gatelib/include/PTR516.h"
#include "../gatelib/include/SerialDevicePath.h"

#include <QRegularExpression>
#include <QStringList>
#include <QSerialPort>
#include <QThread>

#include <dlfcn.h>

namespace vm {

namespace {

constexpr const char *kControllerLibrary = "libPTR516.so";
constexpr int kControllerBaudCode = 13;
constexpr int kRelayWaitMs = 100;
constexpr int kRelayPorts = 6;

struct ControllerLibrary {
    decltype(&GX_InitCom) initCom = nullptr;
    decltype(&GX_CloseCom) closeCom = nullptr;
};

// A program that also links the library by import gets the same loaded copy
// back here, so both share one port state.
const ControllerLibrary &controllerLibrary()
{
    // The lambda runs once, on first use; if the library or a symbol is missing, the pointer stays
    // null and OpenControllerCom then gives false.
    static const ControllerLibrary library = [] {
        ControllerLibrary l;
        if (void *handle = dlopen(kControllerLibrary, RTLD_NOW | RTLD_GLOBAL)) {
            l.initCom = reinterpret_cast<decltype(&GX_InitCom)>(dlsym(handle, "GX_InitCom"));
            l.closeCom = reinterpret_cast<decltype(&GX_CloseCom)>(dlsym(handle, "GX_CloseCom"));
        }
        return l;
    }();
    return library;
}

struct ControllerField {
    const char *key;
    const char *label;
    int min;
};
// The order of these entries is the order of ControllerTexts, so index i of a text array always
// pairs with entry i here for its key, label and minimum.
constexpr ControllerField kControllerFields[] = {
    {"iPort", "电脑串口号", 1}, {"iJQH", "地址编号", 0}, {"iNo", "继电器编号", 0}, {"iDelay", "继电器延时", 0}};
constexpr int kControllerMax = 99;

bool controllerUsable(int index, const QString &text)
{
    // With each field's minimum and the ceiling 99, "0" is refused as iPort (minimum 1) but
    // accepted as iNo.
    return numberSetting(text, kControllerFields[index].min, kControllerMax).has_value();
}

// The port the library is asked to open: read as the start-up check and the
// settings dialogs read it, so a port they call unusable is never opened.
std::optional<int> controllerPort(const QString &text)
{
    return numberSetting(text, kControllerFields[0].min, kControllerMax);
}

quint8 hexByte(const QString &text)
{
    const std::optional<quint8> value = hexByteSetting(text);
    if (!value)
        throw GateDeviceError(QStringLiteral("'%1' is not a valid hexadecimal byte").arg(text));
    return *value;
}

} // namespace

std::optional<quint8> GateRelaySettings::addressByte() const { return hexByteSetting(address); }

std::optional<quint8> GateRelaySettings::checkByte() const { return hexByteSetting(check); }

std::optional<int> relayPortNumber(const QString &comPort)
{
    return numberSetting(comPort, 1, kRelayPorts);
}

QString relayProblem(const QString &comPort, const GateRelaySettings &relay)
{
    // Every unusable setting is listed, not only the first, and the list is joined before the
    // closing sentence; when all can be used the result is empty.
    QStringList wrong;
    if (!relayPortNumber(comPort))
        wrong << QStringLiteral("电脑串口号“%1”不是1～6").arg(comPort);
    if (!relay.addressByte())
        wrong << QStringLiteral("闸机地址码“%1”不是00～FF的十六进制数").arg(relay.address);
    if (!relay.checkByte())
        wrong << QStringLiteral("闸机校验码“%1”不是00～FF的十六进制数").arg(relay.check);
    if (wrong.isEmpty())
        return {};
    return wrong.join(QStringLiteral("，")) + QStringLiteral("，闸机无法开闸，请在参数配置中修改！");
}

QString gateDirection(const ConfigValues &values)
{
    const QString key = QStringLiteral("Direction");
    // Only a missing or empty key gives no direction; any other text goes through
    // ConfigValues::number and comes back as decimal text.
    if (values.text(key).isEmpty())
        return {};
    return QString::number(values.number({key, 1, 0, 1, false}));
}

void logUnusableRelay(const ConfigValues &values, const QString &comPort, const GateRelaySettings &relay)
{
    const QString consequence = QStringLiteral("闸机不会开闸");
    if (!relayPortNumber(comPort))
        values.unusable(QStringLiteral("ComPort"), comPort, consequence);
    if (!relay.addressByte())
        values.unusable(QStringLiteral("AddrCode"), relay.address, consequence);
    if (!relay.checkByte())
        values.unusable(QStringLiteral("CheckCode"), relay.check, consequence);
}

QString controllerProblem(const ControllerTexts &texts)
{
    QStringList wrong;
    for (int i = 0; i < int(texts.size()); ++i) {
        if (!controllerUsable(i, texts[i]))
            wrong << QStringLiteral("%1“%2”").arg(QString::fromUtf8(kControllerFields[i].label), texts[i]);
    }
    if (wrong.isEmpty())
        return {};
    return QStringLiteral("门禁控制器的") + wrong.join(QStringLiteral("、"))
           + QStringLiteral("无法使用，闸机无法开闸，请在参数配置中修改！");
}

QString checkControllerFields(const ControllerTexts &typed, const std::array<QString *, 4> &taken)
{
    // Stops at the first failing field: for {"3", "", "1", "5"} the first text is copied to its
    // taken, the fill-in message names the second label, and the last three taken stay as they
    // were.
    for (int i = 0; i < int(typed.size()); ++i) {
        const ControllerField &f = kControllerFields[i];
        if (typed[i].isEmpty())
            return QStringLiteral("请填写%1！").arg(QString::fromUtf8(f.label));
        if (!controllerUsable(i, typed[i]))
            return QStringLiteral("%1须为%2～%3！").arg(QString::fromUtf8(f.label)).arg(f.min).arg(kControllerMax);
        *taken[i] = typed[i];
    }
    return {};
}

void logUnusableController(const ConfigValues &values, const ControllerTexts &texts)
{
    for (int i = 0; i < int(texts.size()); ++i) {
        if (!controllerUsable(i, texts[i]))
            values.unusable(QString::fromLatin1(kControllerFields[i].key), texts[i], QStringLiteral("闸机不会开闸"));
    }
}

GateDeviceError::GateDeviceError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

GateSerialFrame GateSerialFrame::fromSettings(const GateRelaySettings &relay)
{
    GateSerialFrame f;
    // Example: address "1A", direction "1" and check "FF" give EB 1A 41 00 FF; a braced list is
    // evaluated left to right, so a bad address throws before the check is read.
    f.bytes = {0xEB, hexByte(relay.address), quint8(relay.direction == QLatin1String("0") ? 0x40 : 0x41), 0x00,
               hexByte(relay.check)};
    return f;
}

QByteArray GateSerialFrame::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

bool OpenControllerCom(const QString &port)
{
    try {
        const std::optional<int> n = controllerPort(port);
        if (!n)
            return false;
        const auto &library = controllerLibrary();
        // Success needs the library to answer with the very port number it was asked for; any
        // other return counts as a failure.
        return library.initCom && library.initCom(*n, kControllerBaudCode) == *n;
    } catch (...) {
        return false;
    }
}

void CloseControllerCom(const QString &port)
{
    try {
        const auto &library = controllerLibrary();
        if (const std::optional<int> n = controllerPort(port); n && library.closeCom)
            library.closeCom(*n);
    } catch (...) {
    }
}

QString serialPortName(int port)
{
    return QString::fromStdString(ptr516::serialDevicePath(port));
}

void SetupMSComm(int port, QSerialPort &comm)
{
    // Closing first lets the new settings apply to a fresh open, possibly of another device.
    if (comm.isOpen())
        comm.close();
    comm.setPortName(serialPortName(port));
    comm.setBaudRate(QSerialPort::Baud9600);
    comm.setDataBits(QSerialPort::Data8);
    comm.setParity(QSerialPort::NoParity);
    comm.setStopBits(QSerialPort::OneStop);
    comm.setFlowControl(QSerialPort::NoFlowControl);
    comm.setReadBufferSize(1024);
    if (port < 1 || !comm.open(QIODevice::ReadWrite))
        throw GateDeviceError(QStringLiteral("COM%1: %2").arg(port).arg(comm.errorString()));
    comm.clear(QSerialPort::AllDirections);
}

void SendMSCommFrame(QSerialPort &comm, const GateRelaySettings &relay)
{
    // The frame is built before the port is checked, so a bad setting throws even when the port is
    // closed.
    const QByteArray frame = GateSerialFrame::fromSettings(relay).toByteArray();
    if (!comm.isOpen())
        throw GateDeviceError(QStringLiteral("%1: the port is not open").arg(comm.portName()));
    // flush() hands the bytes to the device at once, without an event loop.
    if (comm.write(frame) != frame.size() || (!comm.flush() && comm.bytesToWrite() > 0))
        throw GateDeviceError(QStringLiteral("%1: %2").arg(comm.portName(), comm.errorString()));
    // Blocks the calling thread for 100 ms, giving the relay time to answer before its reply is
    // thrown away.
    QThread::msleep(kRelayWaitMs);
    // Whatever the relay answered by now is not looked at, only discarded.
    comm.readAll();
    comm.clear(QSerialPort::Input);
}

} // namespace vm
