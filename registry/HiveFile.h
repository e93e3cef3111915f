#pragma once
// The hive file: reading, the atomic write and the locked update of the per-user hive, kept
// in its text form (HiveText.h).
//
// Every failure is an ERegistryException whose message names the file (and the line, for a
// parse error); one that comes from creating or writing the file is a HiveWriteError. A failed
// load or save changes nothing on disk.

#include "HiveText.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace registry {

// A hive file, or its folder, that could not be created or written.
class HiveWriteError : public ERegistryException {
public:
    using ERegistryException::ERegistryException;
};

// The hive file: "registry.reg" in the per-user configuration folder,
// "${XDG_CONFIG_HOME:-$HOME/.config}/dorvina".
std::filesystem::path HivePath();

// Largest hive or import file taken, in bytes.
constexpr std::size_t kMaxHiveFileSize = 64u << 20;

// The bytes of a .reg file, at most kMaxHiveFileSize of them. A missing file (nothing at the
// path, or a path through something that is not a folder) gives "" when `missingIsEmpty`,
// else an error like any unreadable one.
std::string ReadRegFile(const std::filesystem::path& file, bool missingIsEmpty);
// The hive in `file`, parsed anew; a missing file is an empty hive.
Hive LoadHive(const std::filesystem::path& file);
// The hive in `file` as it is now, read-only. The file is read at every call, but the parsed
// form of the last hive file read or written is kept with its bytes and given again while
// the bytes are the same, so that reading an unchanged hive costs a read and a comparison.
std::shared_ptr<const Hive> CurrentHive(const std::filesystem::path& file);
// Writes `text` to `file` atomically: a new file beside it, flushed to disk, then renamed
// over it. Creates the file's folder when missing. When `file` is a symbolic link, the
// file it leads to is written (created when missing, in its folder, which must exist) and
// the link stays.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view text);
// Loads the hive in `file` under its write lock, lets `change` alter it and saves it when
// `change` returns true. Concurrent updates of the same file do not lose each other's keys.
void UpdateHive(const std::filesystem::path& file, const std::function<bool(Hive&)>& change);

} // namespace registry
