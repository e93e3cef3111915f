#include "RecordLocks.h"

#include "Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace engine {
namespace {

constexpr off_t kLockBase = off_t{1} << 40; // far past SQLite's lock bytes at 1 GiB

struct Pool {
    std::mutex mutex;
    pid_t owner = getpid();
    std::map<std::pair<dev_t, ino_t>, std::vector<int>> idle;
    std::map<int, std::pair<dev_t, ino_t>> fileOf;
};

Pool& ThePool() {
    static Pool* pool = new Pool; // never destroyed: its descriptors stay open until the process ends
    return *pool;
}

// After a fork the child must not share the parent's open file descriptions: forget them
// (without closing, which would drop locks).
void ForgetIfForked(Pool& pool) {
    if (pool.owner != getpid()) {
        pool.idle.clear();
        pool.fileOf.clear();
        pool.owner = getpid();
    }
}

bool SetLock(int fd, short type, std::uint32_t record) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBase + static_cast<off_t>(record);
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace

RecordLocks::RecordLocks(const std::filesystem::path& file) : fd_(-1) {
    Pool& pool = ThePool();
    std::lock_guard guard(pool.mutex);
    ForgetIfForked(pool);
    struct stat info;
    if (stat(file.c_str(), &info) == 0) {
        auto& idle = pool.idle[{info.st_dev, info.st_ino}];
        if (!idle.empty()) {
            fd_ = idle.back();
            idle.pop_back();
            return;
        }
    }
    fd_ = open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 || fstat(fd_, &info) != 0)
        Fail(AE_FILE_NOT_FOUND, "The table file " + file.string() +
                                    " cannot be opened for locking: " + std::strerror(errno) + ".");
    pool.fileOf[fd_] = {info.st_dev, info.st_ino};
}

RecordLocks::~RecordLocks() {
    // A destructor cannot report a refused release (a close reports it through UnlockAll
    // first); the descriptor then keeps that lock, so no later handle may inherit it.
    std::uint32_t record = 0;
    int error = 0;
    if (!UnlockAll(&record, &error))
        return;
    Pool& pool = ThePool();
    std::lock_guard guard(pool.mutex);
    ForgetIfForked(pool);
    const auto file = pool.fileOf.find(fd_);
    if (file != pool.fileOf.end())
        pool.idle[file->second].push_back(fd_);
}

RecordLocks::Outcome RecordLocks::Lock(std::uint32_t record, int* error) {
    if (held_.count(record))
        return Outcome::Locked;
    if (SetLock(fd_, F_WRLCK, record)) {
        held_.insert(record);
        return Outcome::Locked;
    }
    *error = errno;
    return (errno == EAGAIN || errno == EACCES) ? Outcome::HeldByOther : Outcome::Failed;
}

bool RecordLocks::Unlock(std::uint32_t record, int* error) {
    if (!held_.count(record))
        return true;
    if (!SetLock(fd_, F_UNLCK, record)) {
        *error = errno;
        return false;
    }
    held_.erase(record);
    return true;
}

bool RecordLocks::UnlockAll(std::uint32_t* record, int* error) {
    bool released = true;
    for (const std::uint32_t held : std::vector<std::uint32_t>(held_.begin(), held_.end())) {
        int failure = 0;
        if (!Unlock(held, &failure) && released) {
            released = false;
            *record = held;
            *error = failure;
        }
    }
    return released;
}

} // namespace engine
