/*
 * Routes file writes, closes, renames and deletes through one replaceable object. fileCalls()
 * returns whatever an atomic pointer holds, which is the system calls until a ScopedFileCalls
 * swaps in another and restores the previous one when it ends.
 */
#include "FileCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace vm {
namespace {
FileCalls g_systemCalls;
std::atomic<FileCalls *> g_calls{&g_systemCalls};
} // namespace

ssize_t FileCalls::write(int fd, const void *data, std::size_t size) { return ::write(fd, data, size); }
int FileCalls::close(int fd) { return ::close(fd); }
int FileCalls::renameat(int fromDir, const char *from, int toDir, const char *to)
{
    return ::renameat(fromDir, from, toDir, to);
}
int FileCalls::unlinkat(int dir, const char *name, int flags) { return ::unlinkat(dir, name, flags); }

FileCalls &fileCalls() { return *g_calls.load(); }

ScopedFileCalls::ScopedFileCalls(FileCalls &calls)
    : m_previous(g_calls.exchange(&calls))
{
}

ScopedFileCalls::~ScopedFileCalls() { g_calls.store(m_previous); }

} // namespace vm
