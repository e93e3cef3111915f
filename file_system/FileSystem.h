#pragma once
// The file system as the practice paths see it. Practice paths are Windows-style text
// ("D:\DATA\PRACTICE\OHAPP.ADT"): "\" and "/" both separate; a drive letter maps to a
// host folder through the per-user drive table; an absolute POSIX path stands for itself;
// a relative path is taken from the process's current directory. Each component is matched
// exactly first, then without regard to letter case.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace file_system {

// The host path that `practicePath` names, or nullopt when it does not resolve (an
// unmapped drive, a missing folder on the way). The last component need not exist:
// then it is appended as given.
std::optional<std::filesystem::path> ResolvePath(std::string_view practicePath);

// The host path of the existing entry that is not a folder named by `practicePath`, the
// last component matched as FileExists matches it; nullopt when there is none.
std::optional<std::filesystem::path> ResolveFile(std::string_view practicePath);

// The per-user drive table: "${XDG_CONFIG_HOME:-$HOME/.config}/dorvina/drives", one
// "D: /host/folder" line a drive; '#' starts a comment.
std::filesystem::path DriveTablePath();

} // namespace file_system

// True exactly when `name` resolves to an existing entry that is not a folder. Never fails.
bool FileExists(std::string_view name);
