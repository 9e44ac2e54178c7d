// Simulated identity-card reader with the reader library's C entry points. It
// serves the card of SimCard.h; every call but Syn_OpenPort fails on a port that
// is not open, so a caller that skips a step shows up in tests.
#include "SimCard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <unistd.h>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The record Syn_ReadMsg fills: 531 bytes of fixed-width GBK texts.
constexpr std::size_t kRecordSize = 531;
constexpr std::size_t kNameAt = 0, kNameWidth = 32;
constexpr std::size_t kSexAt = 32, kSexWidth = 10;
constexpr std::size_t kNumberAt = 132, kNumberWidth = 38;
constexpr std::size_t kPhotoAt = 276, kPhotoWidth = 255;

constexpr char kModuleId[] = "05.01-20240101-0000000001-0000001001";

std::mutex g_mutex;
int g_openPort = -1;
std::string g_photoFile; // the photo this library last wrote, until deleted

bool portOpen(int port) { return g_openPort >= 0 && g_openPort == port; }

// One photo file per process, so parallel test processes never share one.
std::string photoFilePath()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    return dir + "/idcard_sim_" + std::to_string(::getpid()) + ".bmp";
}

} // namespace

SIM_EXPORT int Syn_OpenPort(int port)
{
    const std::lock_guard lock(g_mutex);
    if (vmsim::readerAbsent())
        return -1;
    g_openPort = port;
    return 0;
}

SIM_EXPORT int Syn_ClosePort(int port)
{
    const std::lock_guard lock(g_mutex);
    if (!portOpen(port))
        return -1;
    g_openPort = -1;
    return 0;
}

SIM_EXPORT int Syn_GetSAMIDToStr(int port, unsigned char *samId, int)
{
    const std::lock_guard lock(g_mutex);
    if (!portOpen(port) || !samId)
        return -1;
    std::memcpy(samId, kModuleId, sizeof kModuleId);
    return 0;
}

SIM_EXPORT int Syn_StartFindIDCard(int port, unsigned char *buf, int)
{
    const std::lock_guard lock(g_mutex);
    if (!portOpen(port) || !vmsim::cardOnReader())
        return -1;
    if (buf)
        std::memset(buf, 0, 4);
    return 0;
}

SIM_EXPORT int Syn_SelectIDCard(int port, unsigned char *buf, int)
{
    const std::lock_guard lock(g_mutex);
    if (!portOpen(port) || !vmsim::cardOnReader())
        return -1;
    if (buf)
        std::memset(buf, 0, 8);
    return 0;
}

SIM_EXPORT int Syn_ReadMsg(int port, int, void *record)
{
    const std::lock_guard lock(g_mutex);
    if (!portOpen(port) || !record)
        return -1;
    const auto card = vmsim::cardOnReader();
    if (!card)
        return -1;
    char *const r = static_cast<char *>(record);
    std::memset(r, 0, kRecordSize);
    vmsim::putGbkField(r + kNameAt, kNameWidth, card->name);
    vmsim::putGbkField(r + kSexAt, kSexWidth, card->sex);
    vmsim::putGbkField(r + kNumberAt, kNumberWidth, card->number);
    const std::string photo = photoFilePath();
    // A path that does not fit its field is not reported at all: a cut path would
    // name some other file.
    if (!card->photo.empty() && photo.size() < kPhotoWidth && vmsim::copyFile(card->photo, photo)) {
        g_photoFile = photo;
        std::memcpy(r + kPhotoAt, photo.c_str(), photo.size());
    }
    return 0;
}

SIM_EXPORT int Syn_DelPhotoFile()
{
    const std::lock_guard lock(g_mutex);
    if (g_photoFile.empty())
        return -1;
    const int result = std::remove(g_photoFile.c_str()) == 0 ? 0 : -1;
    g_photoFile.clear();
    return result;
}

SIM_EXPORT int Syn_SendSound(int)
{
    return 0;
}
