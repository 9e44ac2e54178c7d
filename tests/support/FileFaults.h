#pragma once
#include "FileCalls.h"

#include <QString>

#include <atomic>

namespace vmtest {

// The file layer with faults a full disk or a read-only folder gives; it is
// in place for every thread while it lives.
class FileFaults : public vm::FileCalls {
public:
    FileFaults();
    ~FileFaults() override;

    std::atomic<long long> room{-1};   // bytes all writes together may still put down; -1: no limit
    std::atomic<int> closeError{0};    // errno of every close, 0: none
    std::atomic<int> renameError{0};
    std::atomic<int> unlinkError{0};

    ssize_t write(int fd, const void *data, std::size_t size) override;
    int close(int fd) override;
    int renameat(int fromDir, const char *from, int toDir, const char *to) override;
    int unlinkat(int dir, const char *name, int flags) override;

private:
    vm::ScopedFileCalls m_inPlace;
};

// A small file system of its own mounted over `folder` (tmpfs of `size`, such
// as "64k"), or `folder` bound read-only onto itself; both need root and a
// mount namespace that allows it. Unmounted when the object ends; seen only by
// the calling thread and the threads it starts afterwards.
class ScopedMount {
public:
    static ScopedMount tmpfs(const QString &folder, const QString &size);
    static ScopedMount readOnly(const QString &folder);
    ScopedMount(ScopedMount &&other) noexcept;
    ~ScopedMount();
    bool mounted() const { return !m_folder.isEmpty(); }
    const QString &error() const { return m_error; }

private:
    ScopedMount() = default;
    QString m_folder;
    QString m_error;
};

} // namespace vmtest
