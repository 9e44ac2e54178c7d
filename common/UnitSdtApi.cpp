#include "UnitSdtApi.h"

#include "Gbk.h"

#include <array>
#include <vector>

#include <dlfcn.h>

namespace vm {
namespace {
using InitCommFn = int (*)(int);
using NoArgFn = int (*)();
using ReadBaseInfosFn = int (*)(char *, char *, char *, char *, char *, char *, char *, char *, char *);

struct Entries {
    InitCommFn InitComm = nullptr;
    NoArgFn Authenticate = nullptr;
    ReadBaseInfosFn ReadBaseInfos = nullptr;
    NoArgFn CloseComm = nullptr;
    bool complete() const { return InitComm && Authenticate && ReadBaseInfos && CloseComm; }
};

// Sizes of the nine texts ReadBaseInfos fills, in its argument order: name, sex,
// nationality, birth date, identity number, address, issuing office, valid from,
// valid to. Each holds a zero-terminated GBK text.
constexpr std::array<int, 9> kFieldSizes = {31, 3, 10, 9, 19, 71, 31, 9, 9};
constexpr int kNameField = 0;
constexpr int kNumberField = 4;
constexpr int kSuccess = 1;

void *g_handle = nullptr;

Entries load()
{
    Entries e;
    if (!g_handle)
        g_handle = dlopen(kSdtLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!g_handle)
        return e;
    e.InitComm = reinterpret_cast<InitCommFn>(dlsym(g_handle, "InitComm"));
    e.Authenticate = reinterpret_cast<NoArgFn>(dlsym(g_handle, "Authenticate"));
    e.ReadBaseInfos = reinterpret_cast<ReadBaseInfosFn>(dlsym(g_handle, "ReadBaseInfos"));
    e.CloseComm = reinterpret_cast<NoArgFn>(dlsym(g_handle, "CloseComm"));
    return e;
}
} // namespace

bool LoadSdtApiDll() { return load().complete(); }

void ReadIDCardSdt(QString &idCardNum, QString &name)
{
    idCardNum.clear();
    name.clear();
    const Entries e = load();
    if (!e.complete())
        return;
    // Freed on every path by leaving scope.
    std::array<std::vector<char>, kFieldSizes.size()> fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i].assign(std::size_t(kFieldSizes[i]), '\0');
    if (e.InitComm(kSdtPort) != kSuccess || e.Authenticate() != kSuccess)
        return;
    if (e.ReadBaseInfos(fields[0].data(), fields[1].data(), fields[2].data(), fields[3].data(), fields[4].data(),
                        fields[5].data(), fields[6].data(), fields[7].data(), fields[8].data())
        != kSuccess)
        return;
    // Read no further than each buffer, even when the library left no zero byte.
    idCardNum = fromGbkField(fields[kNumberField].data(), kFieldSizes[kNumberField]).trimmed();
    name = fromGbkField(fields[kNameField].data(), kFieldSizes[kNameField]).trimmed();
}

int CloseComm()
{
    const Entries e = load();
    return e.CloseComm ? e.CloseComm() : -1;
}

} // namespace vm
