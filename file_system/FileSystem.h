#pragma once
// The file system as the practice paths see it. Practice paths are Windows-style text
// ("D:\DATA\PRACTICE\OHAPP.ADT"): "\" and "/" both separate; a drive letter maps to a
// host folder through the per-user drive table; an absolute POSIX path stands for itself;
// a relative path is taken from the process's current directory. Each component is matched
// exactly first, then without regard to letter case. "." stays; ".." goes back one folder
// but never above the folder a drive maps to ("D:\..\X" is "D:\X"), nor above "/".

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace file_system {

// A practice path that cannot be resolved for a reason other than a missing entry: the
// drive table cannot be used. The text is one sentence that names the file.
class PathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The host path that `practicePath` names, or nullopt when it does not resolve (an
// unmapped drive, a missing folder on the way). The last component need not exist:
// then it is appended as given. Throws PathError.
std::optional<std::filesystem::path> ResolvePath(std::string_view practicePath);

// The host path of the existing entry that is not a folder named by `practicePath`;
// nullopt when there is none. Throws PathError.
std::optional<std::filesystem::path> ResolveFile(std::string_view practicePath);

// The per-user drive table: "${XDG_CONFIG_HOME:-$HOME/.config}/dorvina/drives", one
// "D: /host/folder" line a drive ('#' starts a comment; the last line for a drive holds).
// It is read each time a path with a drive letter is resolved. A missing table maps no
// drive; a table that is not a regular file, is larger than kMaxDriveTableSize or cannot
// be read is a PathError.
std::filesystem::path DriveTablePath();
constexpr std::size_t kMaxDriveTableSize = 64 * 1024;

} // namespace file_system

// True when `name` resolves to an existing entry that is not a folder, and also when
// resolving it fails with PathError (an unusable drive table): the caller then goes on to
// open `name`, and that opening reports the failure. An answer of false there would let a
// caller that falls back on another path (a practice folder in place of its data
// dictionary) pass over the failure and bypass what `name` stands for. Never fails.
bool FileExists(std::string_view name);
