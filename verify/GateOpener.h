#pragma once
#include "VerifyConfig.h"

#include "GateDevices.h"
#include "ControllerPort.h"
#include "GateSpacing.h"
#include "RelayPort.h"
#include "TickClock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace verify {

// The gate as the decision sees it.
class Gate {
public:
    virtual ~Gate() = default;
    // Set up at show. A configured relay, controller or turnstile is always
    // ready, its port opened again before each opening while it is shut
    // (checkOpening).
    virtual bool ready() const = 0;
    // Asked before a pass is announced: throws vm::GateDeviceError when the gate
    // is ready but an opening cannot go out (a relay address or check code that
    // is not one byte, a port number no relay has, a port that is shut and
    // cannot be opened again), so that no pass is announced for it.
    virtual void checkOpening() {}
    // One opening, at least 3000 ms after the previous one (the calling thread
    // sleeps out the rest). A fault of the controller or the turnstile is
    // handed back as its text and the opening counts as done. A relay frame
    // that cannot be sent throws vm::GateDeviceError: the verification's own
    // failure, since the relay lets nobody through without it.
    virtual std::optional<QString> open() = 0;
};

// The station's gate: the serial relay frame, the door controller (PTR516) or
// the turnstile driver (libHsa.so), as the settings choose.
class GateOpener final : public Gate {
public:
    using Sleeper = std::function<void(std::uint32_t ms)>;

    GateOpener(const VerifyConfig &cfg, const vm::TickClock &clock, Sleeper sleep = {});
    ~GateOpener() override;
    GateOpener(const GateOpener &) = delete;
    GateOpener &operator=(const GateOpener &) = delete;

    // Readies the configured gate. Returns the text to log when the set-up
    // failed with an error ("程序异常_2：..." or "程序异常_3：..."), else empty.
    QString setup();
    // What the station says at start about a gate port it could not open;
    // empty otherwise.
    const QString &startMessage() const { return m_startMessage; }
    // The close handler: the controller port, the relay port.
    void close();

    GateKind kind() const { return m_kind; }
    bool ready() const override { return m_ready; }
    void checkOpening() override;
    std::optional<QString> open() override;

private:
    void sendFrame();
    void turnOrOpenDoor();
    void reopenTurnstile();

    VerifyConfig m_cfg;
    GateKind m_kind;
    vm::GateSpacing m_spacing;
    Sleeper m_sleep;
    std::unique_ptr<vm::RelayPort> m_relay;
    std::unique_ptr<vm::ControllerPort> m_controller;
    bool m_ready = false;
    bool m_turnstileOpen = false;
    QString m_startMessage;
};

} // namespace verify
