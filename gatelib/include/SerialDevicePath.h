#pragma once
#include <cstdlib>
#include <string>

namespace ptr516 {

// Port n of the site is /dev/ttyS<n-1>, unless the environment variable
// VMQ_COM<n> names another device (a USB adapter, or a pseudo-terminal in tests
// and the demo). Ports below 1 have no device: the empty text.
inline std::string serialDevicePath(int port)
{
    if (port < 1)
        return {};
    const std::string key = "VMQ_COM" + std::to_string(port);
    if (const char *named = std::getenv(key.c_str()); named && *named)
        return named;
    return "/dev/ttyS" + std::to_string(port - 1);
}

} // namespace ptr516
