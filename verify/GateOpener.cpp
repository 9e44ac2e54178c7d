#include "GateOpener.h"

#include "ErrorText.h"
#include "UnitHsa.h"

#include "GateDevices.h"
#include "UnitDebugLog.h"
#include "PTR516.h"

#include <QThread>

namespace verify {

GateOpener::GateOpener(const VerifyConfig &cfg, const vm::TickClock &clock, Sleeper sleep)
    : m_cfg(cfg)
    , m_kind(cfg.gateKind())
    , m_spacing(clock)
    , m_sleep(sleep ? std::move(sleep) : Sleeper([](std::uint32_t ms) { QThread::msleep(ms); }))
{
}

GateOpener::~GateOpener() = default;

QString GateOpener::setup()
{
    m_ready = false;
    switch (m_kind) {
    case GateKind::SerialFrame: {
        if (m_cfg.ComPort.isEmpty() || m_cfg.AddrCode.isEmpty() || m_cfg.Direction.isEmpty() || m_cfg.CheckCode.isEmpty())
            return {};
        // The relay counts as present whatever its port does now: each opening
        // is asked for first (checkOpening), so no pass is given that it never got.
        m_relay = std::make_unique<vm::RelayPort>(m_cfg.ComPort, m_cfg.relay(), [this](const QString &line) {
            vm::WriteDebugLog(this, QStringLiteral("VMVerify"), QStringLiteral("UnitMain"), line);
        });
        m_ready = true;
        // Settings no frame can carry were said at start; the port stays shut.
        if (const QString problem = m_cfg.relayProblem(); !problem.isEmpty())
            return QStringLiteral("程序异常_2：") + problem;
        if (const QString why = m_relay->open(); !why.isEmpty()) {
            m_startMessage = m_relay->startMessage();
            return QStringLiteral("程序异常_2：") + why;
        }
        return {};
    }
    case GateKind::Controller:
        if (m_cfg.iPort.isEmpty() || m_cfg.iJQH.isEmpty() || m_cfg.iNo.isEmpty() || m_cfg.iDelay.isEmpty())
            return {};
        // Like the relay, the controller counts as present whatever its port
        // does now, and is opened again before each opening while it is shut.
        m_controller = std::make_unique<vm::ControllerPort>(m_cfg.iPort, [this](const QString &line) {
            vm::WriteDebugLog(this, QStringLiteral("VMVerify"), QStringLiteral("UnitMain"), line);
        });
        m_ready = true;
        // Settings the controller cannot use were said at start.
        if (!m_controller->open() && m_cfg.gateProblem().isEmpty()) {
            m_startMessage = m_controller->startMessage();
            return QStringLiteral("程序异常_2：") + m_startMessage;
        }
        return {};
    case GateKind::Turnstile:
        if (m_cfg.ComPort.isEmpty() || m_cfg.AddrCode.isEmpty() || m_cfg.Direction.isEmpty())
            return {};
    {
        // Like the relay, the turnstile counts as present whatever its port
        // does now, and its port is opened again before each opening while it
        // is not open.
        m_ready = true;
        QString failure;
        try {
            m_turnstileOpen = Hsa_open_Com(m_cfg.ComPort, 9600) == 0;
        } catch (const std::exception &e) {
            failure = QStringLiteral("程序异常_3：") + errorText(e);
        }
        if (!m_turnstileOpen)
            m_startMessage = QStringLiteral("闸机串口%1无法打开，闸机无法开闸，请检查闸机的连接！").arg(m_cfg.ComPort);
        return failure;
    }
    case GateKind::None:
        break;
    }
    return {};
}

void GateOpener::close()
{
    m_relay.reset();
    if (m_controller)
        m_controller->close();
}

void GateOpener::checkOpening()
{
    if (m_ready && m_relay)
        m_relay->prepare();
    if (m_ready && m_kind == GateKind::Turnstile && !m_turnstileOpen)
        reopenTurnstile();
    if (m_ready && m_controller && !m_controller->prepare())
        throw vm::GateDeviceError(QStringLiteral("the door controller's port COM%1 cannot be opened").arg(m_cfg.iPort));
}

std::optional<QString> GateOpener::open()
{
    if (const std::uint32_t wait = m_spacing.waitBeforePulse())
        m_sleep(wait);
    if (m_kind == GateKind::SerialFrame) {
        sendFrame();
        m_spacing.pulsed();
        return std::nullopt;
    }
    std::optional<QString> fault;
    try {
        turnOrOpenDoor();
    } catch (const std::exception &e) {
        fault = errorText(e);
    }
    m_spacing.pulsed();
    return fault;
}

void GateOpener::sendFrame()
{
    if (!m_relay)
        throw vm::GateDeviceError(QStringLiteral("serial gate relay not set up"));
    m_relay->send();
}

void GateOpener::reopenTurnstile()
{
    // The driver's own exception is the opening's failure as well.
    if (Hsa_open_Com(m_cfg.ComPort, 9600) != 0)
        throw vm::GateDeviceError(QStringLiteral("the turnstile's port %1 cannot be opened").arg(m_cfg.ComPort));
    m_turnstileOpen = true;
    vm::WriteDebugLog(this, QStringLiteral("VMVerify"), QStringLiteral("UnitMain"),
                      QStringLiteral("闸机串口%1已重新打开").arg(m_cfg.ComPort));
}

void GateOpener::turnOrOpenDoor()
{
    switch (m_kind) {
    case GateKind::Controller:
        GX_MjOpenDoor(settingToInt(m_cfg.iPort), settingToInt(m_cfg.iJQH), settingToInt(m_cfg.iNo),
                      settingToInt(m_cfg.iDelay));
        return;
    case GateKind::Turnstile: {
        const int machine = settingToInt(m_cfg.AddrCode);
        if (m_cfg.Direction == QLatin1String("0"))
            Hsa_TurnLeft(machine);
        else
            Hsa_TurnRight(machine);
        return;
    }
    case GateKind::SerialFrame:
    case GateKind::None:
        return;
    }
}

} // namespace verify
