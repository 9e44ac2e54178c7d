#pragma once
#include <QString>

#include <stdexcept>

namespace verify {

// The turnstile driver, loaded by name through the normal loader path on first
// use and never unloaded. Its entry points, in C linkage:
//   int Hsa_open_Com(const char *port, int baud);   0: open, anything else: not ready
//   int Hsa_TurnLeft(int machine);                  turns once; result unused
//   int Hsa_TurnRight(int machine);
inline constexpr const char *kHsaLibrary = "libHsa.so";

// The driver or one of its entry points is missing.
class HsaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each throws HsaError when the driver cannot be called.
int Hsa_open_Com(const QString &port, int baud);
int Hsa_TurnLeft(int machine);
int Hsa_TurnRight(int machine);

} // namespace verify
