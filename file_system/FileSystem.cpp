#include "FileSystem.h"

#include "UserFolders.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace file_system {
namespace {

enum class Want { Any, Folder, File };

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

bool Fits(const fs::path& entry, Want want) {
    std::error_code ec;
    const fs::file_status status = fs::status(entry, ec);
    if (ec || !fs::exists(status))
        return false;
    switch (want) {
    case Want::Any:
        return true;
    case Want::Folder:
        return fs::is_directory(status);
    case Want::File:
        return !fs::is_directory(status);
    }
    return false;
}

// The entry of `folder` named `name`: the exact name when it fits, else the first (in
// name order, for a stable answer) whose name differs only in letter case.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& name, Want want) {
    const fs::path exact = folder / name;
    if (Fits(exact, want))
        return exact;
    std::vector<std::string> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entryName = it->path().filename().string();
        if (SameIgnoringCase(entryName, name) && Fits(it->path(), want))
            candidates.push_back(entryName);
    }
    if (candidates.empty())
        return std::nullopt;
    std::sort(candidates.begin(), candidates.end());
    return folder / candidates.front();
}

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::map<char, fs::path> ReadDriveTable() {
    std::map<char, fs::path> drives;
    std::ifstream in(DriveTablePath());
    std::string line;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        const std::string entry = Trim(line);
        if (entry.size() < 3 || entry[1] != ':' || !std::isalpha(static_cast<unsigned char>(entry[0])))
            continue;
        const std::string folder = Trim(std::string_view(entry).substr(2));
        if (!folder.empty())
            drives[AsciiUpper(entry[0])] = fs::path(folder);
    }
    return drives;
}

struct Split {
    fs::path start;                      // the folder the components are taken from
    std::vector<std::string> components; // non-empty, in order
};

std::optional<Split> SplitPath(std::string_view practicePath) {
    Split split;
    std::string_view rest = practicePath;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        const auto drives = ReadDriveTable();
        const auto drive = drives.find(AsciiUpper(rest[0]));
        if (drive == drives.end())
            return std::nullopt;
        split.start = drive->second;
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
    if (practicePath.empty())
        return std::nullopt;
    auto split = SplitPath(practicePath);
    if (!split)
        return std::nullopt;
    fs::path current = split->start;
    if (!Fits(current, Want::Folder))
        return std::nullopt;
    const auto count = split->components.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = split->components[i];
        const bool last = i + 1 == count;
        if (name == ".") {
            if (last && wantLast == Want::File)
                return std::nullopt;
            continue;
        }
        if (name == "..") {
            current = current.parent_path();
            if (last && wantLast == Want::File)
                return std::nullopt;
            continue;
        }
        auto found = FindEntry(current, name, last ? wantLast : Want::Folder);
        if (!found) {
            if (!last || lastMustExist)
                return std::nullopt;
            return current / name;
        }
        current = *found;
    }
    return current;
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
    } catch (...) {
        return false; // a test of existence never fails
    }
}
