#pragma once
#include <cstdint>
#include <vector>

namespace ctrlsim {

using Bytes = std::vector<std::uint8_t>;

struct Behaviour {
    int address = 1;            // answers frames to this address and to 0x00FF
    int status = 1;             // status of door, display and reader commands
    bool silent = false;        // never answers
    bool corrupt = false;       // answers with the check byte inverted
    Bytes card = {0x12, 0x34, 0x56, 0x78};   // what the card reader holds
};

// The controller end of the line: splits the byte stream into host frames and
// answers each one.
class ControllerSim {
public:
    explicit ControllerSim(const Behaviour &behaviour) : m_b(behaviour) {}

    // Takes bytes from the line; returns the complete frames found in them.
    std::vector<Bytes> feed(const std::uint8_t *data, std::size_t count);
    // The reply to one frame; empty when the controller stays silent.
    Bytes answer(const Bytes &frame);

private:
    Bytes reply(int command, int status, const Bytes &data) const;

    Behaviour m_b;
    Bytes m_pending;
    int m_blacklisted = 0;
};

} // namespace ctrlsim
