#pragma once
// The file system as the practice paths see it. Practice paths are Windows-style text
// ("D:\DATA\PRACTICE\OHAPP.ADT"): "\" and "/" both separate; a drive letter maps to a
// host folder through the per-user drive table; an absolute POSIX path stands for itself;
// a relative path is taken from the process's current directory.
//
// A component names the entry of its folder whose name equals it after Unicode simple case
// folding of both (names are UTF-8; a byte that is not part of valid UTF-8 is kept as it is
// and matches only itself, so other names still match by their ASCII and valid letters).
// Each folder on the way is read once and every entry of it is compared, the entry of the
// exact name too: when more than one entry matches a component ("PRAC" and "prac", whatever
// their kinds), the path is ambiguous and resolving it fails with PathError, for picking one
// could open another practice than the one meant. "." stays; ".." goes back one folder but
// never above the folder a drive maps to ("D:\..\X" is "D:\X"), nor above "/".

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace file_system {

// A practice path that cannot be resolved for a reason other than a missing entry: it is
// ambiguous, a folder on the way cannot be read, or the drive table cannot be used. The
// text is one sentence that names the path, the entries or the file.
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
// resolving it fails with PathError (an ambiguous name, an unreadable folder, an unusable
// drive table): the caller then goes on to open `name`, and that opening reports the
// failure. An answer of false would let a caller that falls back on another path pass over
// the failure: with both "mwddf.add" and "MWDDF.ADD" in a practice folder, the program
// would connect to the folder and bypass the dictionary, its login and its rights. Never
// fails.
bool FileExists(std::string_view name);
