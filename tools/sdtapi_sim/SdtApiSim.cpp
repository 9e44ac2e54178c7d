// The reader library of the second kind, without a reader: the card is the one
// IDCARD_SIM_FILE describes (see SimCard.h); IDCARD_SIM_NOREADER=1 means no
// reader. Only port 1001 (the USB reader) opens. When SDTAPI_SIM_LOG names a
// file, every call is appended to it as one line ("InitComm 1001",
// "Authenticate", "ReadBaseInfos", "CloseComm") so that tests can check the
// sequence. A successful ReadBaseInfos leaves the card's photo as "photo.bmp" in
// the current folder.
#include "SimCard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define SDT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr int kOk = 1;
constexpr int kFailed = 0;
constexpr int kUsbPort = 1001;

bool g_portOpen = false;
bool g_authenticated = false;

void logCall(const std::string &line)
{
    const char *path = std::getenv("SDTAPI_SIM_LOG");
    if (!path || !*path)
        return;
    if (FILE *f = std::fopen(path, "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// A zero-terminated text in a buffer of `size` bytes.
void putText(char *buffer, std::size_t size, const std::string &gbk)
{
    vmsim::putGbkField(buffer, size - 1, gbk);
    buffer[size - 1] = '\0';
}

std::string sexText(const std::string &code)
{
    if (code == "1")
        return vmsim::toGbk("男");
    if (code == "2")
        return vmsim::toGbk("女");
    return code;
}

std::string birthOf(const std::string &number)
{
    return number.size() == 18 ? number.substr(6, 8) : std::string();
}
} // namespace

SDT_EXPORT int InitComm(int port)
{
    logCall("InitComm " + std::to_string(port));
    g_authenticated = false;
    g_portOpen = port == kUsbPort && !vmsim::readerAbsent();
    return g_portOpen ? kOk : kFailed;
}

SDT_EXPORT int Authenticate()
{
    logCall("Authenticate");
    g_authenticated = g_portOpen && !vmsim::readerAbsent() && vmsim::cardOnReader().has_value();
    return g_authenticated ? kOk : kFailed;
}

SDT_EXPORT int ReadBaseInfos(char *name, char *sex, char *nation, char *birth, char *number, char *address,
                             char *office, char *validFrom, char *validTo)
{
    logCall("ReadBaseInfos");
    const auto card = g_authenticated ? vmsim::cardOnReader() : std::nullopt;
    g_authenticated = false;
    if (!card)
        return kFailed;
    putText(name, 31, card->name);
    putText(sex, 3, sexText(card->sex));
    putText(nation, 10, vmsim::toGbk("汉"));
    putText(birth, 9, birthOf(card->number));
    putText(number, 19, card->number);
    putText(address, 71, std::string());
    putText(office, 31, std::string());
    putText(validFrom, 9, std::string());
    putText(validTo, 9, std::string());
    if (!card->photo.empty())
        vmsim::copyFile(card->photo, "photo.bmp");
    return kOk;
}

SDT_EXPORT int CloseComm()
{
    logCall("CloseComm");
    g_portOpen = false;
    g_authenticated = false;
    return kOk;
}
