/*
 * Gives the turnstile driver's three entry points to the rest of the program: the first call to
 * any wrapper loads the library and looks up all three symbols under a mutex, and each wrapper
 * then calls its pointer or throws HsaError naming the missing one.
 */
#include "UnitHsa.h"

#include <QMutex>

#include <dlfcn.h>

namespace verify {

namespace {
using OpenFn = int (*)(const char *, int);
using TurnFn = int (*)(int);

struct HsaEntries {
    OpenFn open = nullptr;
    TurnFn left = nullptr;
    TurnFn right = nullptr;
};

const HsaEntries &entries()
{
    static QMutex lock;
    static HsaEntries loaded;
    static bool tried = false;
    QMutexLocker guard(&lock);
    // tried is set before the load, so a failed load is never retried; later calls find null
    // pointers and throw.
    if (!tried) {
        tried = true;
        if (void *handle = dlopen(kHsaLibrary, RTLD_NOW | RTLD_LOCAL)) {
            loaded.open = reinterpret_cast<OpenFn>(dlsym(handle, "Hsa_open_Com"));
            loaded.left = reinterpret_cast<TurnFn>(dlsym(handle, "Hsa_TurnLeft"));
            loaded.right = reinterpret_cast<TurnFn>(dlsym(handle, "Hsa_TurnRight"));
        }
    }
    return loaded;
}

template <typename Fn>
Fn require(Fn fn, const char *name)
{
    if (!fn)
        throw HsaError(std::string("turnstile driver ") + kHsaLibrary + " has no " + name);
    return fn;
}
} // namespace

int Hsa_open_Com(const QString &port, int baud)
{
    return require(entries().open, "Hsa_open_Com")(port.toLatin1().constData(), baud);
}

int Hsa_TurnLeft(int machine) { return require(entries().left, "Hsa_TurnLeft")(machine); }

int Hsa_TurnRight(int machine) { return require(entries().right, "Hsa_TurnRight")(machine); }

} // namespace verify
