// A turnstile without hardware. Every call is appended as one line to the file
// that HSA_SIM_LOG names (nothing is recorded without it):
//   open <port> <baud> -> <result>
//   left <machine>
//   right <machine>
// A port opens (result 0) when its name is "COM" followed by one or more
// digits; any other name gives 1, the driver's "not ready".
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#define HSA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;

void record(const char *format, ...) __attribute__((format(printf, 1, 2)));

void record(const char *format, ...)
{
    const char *path = std::getenv("HSA_SIM_LOG");
    if (!path || !*path)
        return;
    const std::lock_guard<std::mutex> lock(g_lock);
    std::FILE *f = std::fopen(path, "a");
    if (!f)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}

bool isComName(const char *port)
{
    if (!port || std::strncmp(port, "COM", 3) != 0 || port[3] == '\0')
        return false;
    for (const char *p = port + 3; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
    }
    return true;
}

} // namespace

HSA_EXPORT int Hsa_open_Com(const char *port, int baud)
{
    const int result = isComName(port) ? 0 : 1;
    record("open %s %d -> %d", port ? port : "", baud, result);
    return result;
}

HSA_EXPORT int Hsa_TurnLeft(int machine)
{
    record("left %d", machine);
    return 0;
}

HSA_EXPORT int Hsa_TurnRight(int machine)
{
    record("right %d", machine);
    return 0;
}
