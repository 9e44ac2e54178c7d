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
        m_ready = vm::OpenControllerCom(m_cfg.iPort);
        return {};
    case GateKind::Turnstile:
        if (m_cfg.ComPort.isEmpty() || m_cfg.AddrCode.isEmpty() || m_cfg.Direction.isEmpty())
            return {};
        try {
            m_ready = Hsa_open_Com(m_cfg.ComPort, 9600) == 0;
        } catch (const std::exception &e) {
            return QStringLiteral("程序异常_3：") + errorText(e);
        }
        return {};
    case GateKind::None:
        break;
    }
    return {};
}

void GateOpener::close()
{
    m_relay.reset();
    if (m_ready && m_kind == GateKind::Controller)
        vm::CloseControllerCom(m_cfg.iPort);
}

void GateOpener::checkOpening()
{
    if (m_ready && m_relay)
        m_relay->prepare();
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
