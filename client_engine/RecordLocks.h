#pragma once
// Record locks of one table handle: open-file-description locks (F_OFD_SETLK) on one byte
// per record, at offsets far past the bytes SQLite locks, on the table file itself. Each
// handle has its own open file description, so handles conflict with each other in one
// process as across processes, and the kernel drops the locks when their process dies.
//
// Closing any descriptor of a file drops the process's traditional POSIX locks on it,
// which SQLite holds. So descriptors are never closed: a handle borrows one from a
// per-file pool and gives it back (its ranges unlocked) when it closes.

#include <cstdint>
#include <filesystem>
#include <set>

namespace engine {

class RecordLocks {
public:
    explicit RecordLocks(const std::filesystem::path& file); // throws Error
    ~RecordLocks();
    RecordLocks(const RecordLocks&) = delete;
    RecordLocks& operator=(const RecordLocks&) = delete;

    enum class Outcome { Locked, HeldByOther, Failed };
    Outcome Lock(std::uint32_t record, int* error); // error: errno on Failed
    // False, with errno in *error, when the kernel refused the release: the lock then stays
    // held (and is tried again by the next release). A record not held is no failure.
    bool Unlock(std::uint32_t record, int* error);
    // Releases every lock held; false with the first refused record and its errno.
    bool UnlockAll(std::uint32_t* record, int* error);
    bool Holds(std::uint32_t record) const { return held_.count(record) != 0; }

private:
    int fd_;
    std::set<std::uint32_t> held_;
};

} // namespace engine
