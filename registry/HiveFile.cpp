#include "HiveFile.h"

#include "FileDescriptor.h"
#include "RegistryTesting.h"
#include "UserFolders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace registry {

namespace {

std::atomic<std::size_t> parses{0};

[[noreturn]] void FailToRead(const std::filesystem::path& file, int error) {
    throw ERegistryException("cannot read " + file.string() + ": " + std::strerror(error));
}

[[noreturn]] void FailToWrite(const std::string& what, const char* doing, int error) {
    throw HiveWriteError("cannot " + std::string(doing) + " " + what + ": " + std::strerror(error));
}

void CreateFolder(const std::filesystem::path& folder, const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw HiveWriteError("cannot create the folder of " + file.string() + ": " + error.message());
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    auto folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The file that writing `file` replaces: `file` itself, or the end of the chain of symbolic
// links that starts at it, whether that file exists or not.
std::filesystem::path WriteTarget(const std::filesystem::path& file) {
    std::filesystem::path target = file;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return target; // what fails here fails again, with its reason, when the file is written
        if (links == 40)   // as the kernel gives up on a path
            FailToWrite(file.string(), "write", ELOOP);
        std::error_code error;
        std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error)
            throw HiveWriteError("cannot write " + file.string() + ": " + error.message());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
}

// The parsed form of the last hive file read or written, with the bytes it was parsed from.
// It is given again only for the same file and the very same bytes, so a change by another
// program, whatever its size or time stamp, is always seen.
class ParsedHive {
public:
    std::shared_ptr<const Hive> Find(const std::filesystem::path& file, std::string_view text) {
        std::lock_guard lock(mutex_);
        return hive_ && file_ == file && text_ == text ? hive_ : nullptr;
    }
    void Keep(const std::filesystem::path& file, std::string text, std::shared_ptr<const Hive> hive) {
        std::lock_guard lock(mutex_);
        file_ = file;
        text_ = std::move(text);
        hive_ = std::move(hive);
    }

private:
    std::mutex mutex_;
    std::filesystem::path file_;
    std::string text_;
    std::shared_ptr<const Hive> hive_;
};

ParsedHive& LastHive() {
    static ParsedHive last;
    return last;
}

Hive Parse(std::string_view text, const std::filesystem::path& file) {
    ++parses;
    return ParseHive(text, file.string());
}

} // namespace

std::filesystem::path HivePath() {
    return UserConfigFolder() / "registry.reg";
}

std::string ReadRegFile(const std::filesystem::path& file, bool missingIsEmpty) {
    // O_NONBLOCK keeps a FIFO in the hive's place from hanging the open; regular files ignore it.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen()) {
        if ((errno == ENOENT || errno == ENOTDIR) && missingIsEmpty)
            return {};
        FailToRead(file, errno);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        FailToRead(file, errno);
    if (!S_ISREG(info.st_mode))
        throw ERegistryException("cannot read " + file.string() + ": not a regular file");
    auto tooLarge = [&] {
        return ERegistryException("cannot read " + file.string() + ": larger than the " +
                                  std::to_string(kMaxHiveFileSize >> 20) + " MiB a registry file may hold");
    };
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxHiveFileSize)
        throw tooLarge();
    std::string text;
    text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t used = 0;
    while (true) {
        if (used == text.size()) {
            if (text.size() > kMaxHiveFileSize) // the file grew while it was read
                throw tooLarge();
            text.resize(std::min(text.size() * 2, kMaxHiveFileSize + 1));
        }
        ssize_t got = ::read(fd.Get(), text.data() + used, text.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            FailToRead(file, errno);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > kMaxHiveFileSize)
        throw tooLarge();
    text.resize(used);
    return text;
}

Hive LoadHive(const std::filesystem::path& file) {
    return Parse(ReadRegFile(file, true), file);
}

std::shared_ptr<const Hive> CurrentHive(const std::filesystem::path& file) {
    std::string text = ReadRegFile(file, true);
    if (auto kept = LastHive().Find(file, text))
        return kept;
    auto hive = std::make_shared<const Hive>(Parse(text, file));
    LastHive().Keep(file, std::move(text), hive);
    return hive;
}

void WriteFileAtomically(const std::filesystem::path& file, std::string_view text) {
    // A hive kept elsewhere behind a symbolic link stays there: the link is not replaced.
    const auto target = WriteTarget(file);
    const auto folder = FolderOf(target);
    std::string shown = target.string();
    if (target == file)
        CreateFolder(folder, file);
    else
        shown += " (where the symbolic link " + file.string() + " leads)";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkstemp(temporary.data()));
    if (!fd.IsOpen())
        FailToWrite(shown, "write", errno);
    auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        FailToWrite(shown, "write", error);
    };
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && ::fchmod(fd.Get(), existing.st_mode & 07777) != 0)
        fail(errno);
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t put = ::write(fd.Get(), text.data() + written, text.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        written += static_cast<std::size_t>(put);
    }
    if (::fsync(fd.Get()) != 0)
        fail(errno);
    if (fd.Close() != 0)
        fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        fail(errno);
    // The rename lasts only once the folder's entry is on disk too.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new file is in place; a failed flush of the folder only risks a crash window.
    if (dir.IsOpen())
        ::fsync(dir.Get());
}

void UpdateHive(const std::filesystem::path& file, const std::function<bool(Hive&)>& change) {
    const auto folder = FolderOf(file);
    CreateFolder(folder, file);
    // The folder's lock serialises read-change-write cycles; readers need none, since a
    // save replaces the file in one rename.
    FileDescriptor lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!lock.IsOpen())
        FailToWrite(file.string(), "lock", errno);
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            FailToWrite(file.string(), "lock", errno);
    }
    const std::string text = ReadRegFile(file, true);
    const auto kept = LastHive().Find(file, text);
    Hive hive = kept ? *kept : Parse(text, file);
    if (!change(hive))
        return;
    std::string changed = FormatHive(hive);
    WriteFileAtomically(file, changed);
    LastHive().Keep(file, std::move(changed), std::make_shared<const Hive>(std::move(hive)));
}

} // namespace registry

std::size_t HiveParseCountForTesting() {
    return registry::parses;
}
