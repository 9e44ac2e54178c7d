#pragma once
#include <sys/types.h>

#include <cstddef>

namespace vm {

// The system calls under the whole-file writer and the plain-folder reader
// that fail on a full disk or a read-only folder. Tests put calls of their
// own in place to make those failures happen where no small file system can
// be mounted.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual ssize_t write(int fd, const void *data, std::size_t size);
    virtual int close(int fd);
    virtual int renameat(int fromDir, const char *from, int toDir, const char *to);
    virtual int unlinkat(int dir, const char *name, int flags);
};

// The calls in place (the system's unless a test put others there).
FileCalls &fileCalls();

// Puts `calls` in place for every thread until it ends (tests only).
class ScopedFileCalls {
public:
    explicit ScopedFileCalls(FileCalls &calls);
    ~ScopedFileCalls();
    ScopedFileCalls(const ScopedFileCalls &) = delete;
    ScopedFileCalls &operator=(const ScopedFileCalls &) = delete;

private:
    FileCalls *m_previous;
};

} // namespace vm
