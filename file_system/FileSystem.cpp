#include "FileSystem.h"

#include "FileDescriptor.h"
#include "Text.h"
#include "UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace file_system {
namespace {

enum class Want { Any, Folder, File };

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0]);
}

// `name` under Unicode simple case folding, one code point for each of its characters. A
// byte outside valid UTF-8 becomes a value above the last code point, so that it can only
// equal the same byte.
std::u32string Folded(std::string_view name) {
    constexpr char32_t kRawByte = 0x110000;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const std::size_t length = name.size();
    std::u32string folded;
    folded.reserve(length);
    for (std::size_t i = 0; i < length;) {
        const std::size_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            for (std::size_t k = start; k < i; ++k)
                folded.push_back(kRawByte + bytes[k]);
        } else {
            folded.push_back(static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
        }
    }
    return folded;
}

bool Fits(const fs::path& entry, Want want) {
    if (want == Want::Any)
        return true; // the folder lists it
    std::error_code ec;
    const fs::file_status status = fs::status(entry, ec);
    if (ec || !fs::exists(status))
        return false;
    return fs::is_directory(status) == (want == Want::Folder);
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

[[noreturn]] void Ambiguous(std::string_view practicePath, const fs::path& folder,
                            std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string listed = names.size() == 2 ? "both " : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            listed += i + 1 == names.size() ? " and " : ", ";
        listed += Quoted(names[i]);
    }
    throw PathError("The path " + std::string(practicePath) + " is ambiguous: the folder " + folder.string() +
                    " holds " + listed + ", which differ only in letter case.");
}

// The entry of `folder` that `name` names, read from one listing of the folder; nullopt
// when no entry's name matches or the one that matches is not of the kind wanted.
std::optional<fs::path> FindEntry(std::string_view practicePath, const fs::path& folder,
                                  const std::string& name, Want want) {
    const std::u32string wanted = Folded(name);
    std::vector<std::string> matches;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entryName = it->path().filename().string();
        if (Folded(entryName) == wanted)
            matches.push_back(std::move(entryName));
    }
    if (ec)
        throw PathError("The folder " + folder.string() + " on the path " + std::string(practicePath) +
                        " cannot be read: " + ec.message() + ".");
    if (matches.size() > 1)
        Ambiguous(practicePath, folder, std::move(matches));
    if (matches.empty() || !Fits(folder / matches.front(), want))
        return std::nullopt;
    return folder / matches.front();
}

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The whole drive table; "" when there is none.
std::string ReadDriveTable() {
    const fs::path file = DriveTablePath();
    const auto failure = [&](const std::string& what) {
        return PathError("The drive table " + file.string() + " " + what + ".");
    };
    // Not blocking: a FIFO in the table's place must not hang the open. Regular files ignore it.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen()) {
        if (errno == ENOENT)
            return {};
        throw failure(std::string("cannot be read: ") + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        throw failure(std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw failure("is not a regular file");
    const std::string tooLarge =
        "is larger than the " + std::to_string(kMaxDriveTableSize / 1024) + " KiB a drive table may hold";
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxDriveTableSize)
        throw failure(tooLarge);
    // One byte more than the cap shows a table that grew while it was read.
    std::string text(kMaxDriveTableSize + 1, '\0');
    std::size_t used = 0;
    while (used < text.size()) {
        const ssize_t got = ::read(fd.Get(), text.data() + used, text.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw failure(std::string("cannot be read: ") + std::strerror(errno));
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > kMaxDriveTableSize)
        throw failure(tooLarge);
    text.resize(used);
    return text;
}

// The host folder that the drive table maps `drive` (a letter) to.
std::optional<fs::path> DriveFolder(std::string_view drive) {
    const std::string table = ReadDriveTable();
    std::optional<fs::path> folder;
    std::string_view rest = table;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        line = line.substr(0, line.find('#'));
        const std::string entry = Trim(line);
        if (entry.size() < 3 || !HasDriveLetter(entry) || !SameText(entry.substr(0, 1), drive))
            continue;
        const std::string mapped = Trim(std::string_view(entry).substr(2));
        if (!mapped.empty())
            folder = fs::path(mapped);
    }
    return folder;
}

struct Split {
    fs::path start;                      // the folder the components are taken from
    bool drive = false;                  // `start` is the folder of a drive
    std::vector<std::string> components; // non-empty, in order
};

std::optional<Split> SplitPath(std::string_view practicePath) {
    Split split;
    std::string_view rest = practicePath;
    if (HasDriveLetter(rest)) {
        auto folder = DriveFolder(rest.substr(0, 1));
        if (!folder)
            return std::nullopt;
        split.start = std::move(*folder);
        split.drive = true;
        rest.remove_prefix(2);
    } else if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) {
        split.start = "/";
    } else {
        std::error_code ec;
        split.start = fs::current_path(ec);
        if (ec)
            return std::nullopt;
    }
    std::string component;
    for (const char c : rest) {
        if (c == '/' || c == '\\') {
            if (!component.empty())
                split.components.push_back(std::move(component));
            component.clear();
        } else {
            component += c;
        }
    }
    if (!component.empty())
        split.components.push_back(std::move(component));
    return split;
}

std::optional<fs::path> Resolve(std::string_view practicePath, Want wantLast, bool lastMustExist) {
    // A NUL would end the host path early, naming another entry than the one resolved.
    if (practicePath.empty() || practicePath.find('\0') != std::string_view::npos)
        return std::nullopt;
    auto split = SplitPath(practicePath);
    if (!split)
        return std::nullopt;
    if (!Fits(split->start, Want::Folder))
        return std::nullopt;
    // The folders walked so far; the first is the start, which ".." leaves only upwards
    // from the current directory or "/" (whose parent is itself), never from a drive.
    std::vector<fs::path> trail{split->start};
    const auto count = split->components.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = split->components[i];
        const bool last = i + 1 == count;
        if (name == "." || name == "..") {
            if (name == ".." && trail.size() > 1)
                trail.pop_back();
            else if (name == ".." && !split->drive)
                trail.back() = trail.back().parent_path();
            if (last && wantLast == Want::File)
                return std::nullopt;
            continue;
        }
        auto found = FindEntry(practicePath, trail.back(), name, last ? wantLast : Want::Folder);
        if (!found) {
            if (!last || lastMustExist)
                return std::nullopt;
            return trail.back() / name;
        }
        trail.push_back(std::move(*found));
    }
    return trail.back();
}

} // namespace

std::optional<fs::path> ResolvePath(std::string_view practicePath) {
    return Resolve(practicePath, Want::Any, false);
}

std::optional<fs::path> ResolveFile(std::string_view practicePath) {
    return Resolve(practicePath, Want::File, true);
}

fs::path DriveTablePath() {
    return UserConfigFolder() / "drives";
}

} // namespace file_system

bool FileExists(std::string_view name) {
    try {
        return file_system::ResolveFile(name).has_value();
    } catch (const file_system::PathError&) {
        return true; // the opening of `name` reports it
    } catch (...) {
        return false; // a test of existence never fails
    }
}
