#pragma once
// The per-user hive: a tree of keys under HKEY_CURRENT_USER with their values, held in a
// text file in the registry-export format ("Windows Registry Editor Version 5.00" or
// "REGEDIT4"), so that a person can read and edit it and a value exported elsewhere can
// be brought in. A key's access mark is a comment line "; access=read" (or "full",
// "none") directly under its [key] header, which other registry tools skip.
//
// Value data is held as the registry holds it: the text types (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) as UTF-16LE code units with their NUL terminators, everything else as
// raw bytes. Names are compared without regard to ASCII letter case.
//
// Every failure is an ERegistryException whose message names the file (and the line,
// for a parse error); a failed load or save changes nothing on disk.

#include "ERegistryException.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

enum class KeyAccess { Full, Read, None };

struct Value {
    std::string name; // "" is the key's default value, "@" in the file
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;

    bool operator==(const Value&) const = default;
};

struct Key {
    std::string name;
    KeyAccess access = KeyAccess::Full;
    std::vector<Value> values; // in file order
    std::vector<Key> subkeys;  // in file order

    Key* FindSubkey(std::string_view subkeyName);
    const Key* FindSubkey(std::string_view subkeyName) const;
    Value* FindValue(std::string_view valueName);
    const Value* FindValue(std::string_view valueName) const;
    // Sets the value of that name, replacing one that exists (which keeps its place and spelling).
    void SetValue(Value value);
    bool DeleteValue(std::string_view valueName);

    bool operator==(const Key&) const = default;
};

// A key path relative to the root, one name a component.
using KeyPath = std::vector<std::string>;

// Splits "Software\Medisoft" into its names; "" is the root. Throws ERegistryException
// for an empty component ("A\\B", a leading "\").
KeyPath SplitKeyPath(std::string_view path);
// "HKEY_CURRENT_USER\Software\Medisoft" for {"Software", "Medisoft"}.
std::string FullKeyName(const KeyPath& path);

class Hive {
public:
    Key& Root() { return root_; }
    const Key& Root() const { return root_; }

    Key* Find(const KeyPath& path);
    const Key* Find(const KeyPath& path) const;
    // The key at path, created with every missing key on the way.
    Key& Create(const KeyPath& path);
    // Removes the key and everything under it; false when it is missing. The root stays.
    bool Delete(const KeyPath& path);

    bool operator==(const Hive&) const = default;

private:
    Key root_;
};

// The text form. `source` names the text's file in error messages ("<source>:<line>: ...").
// Parsing takes registry-export text: UTF-8 (with or without a byte-order mark) or UTF-16LE
// with its byte-order mark, as regedit writes it. Text entirely blank is an empty hive.
Hive ParseHive(std::string_view text, const std::string& source);
// Applies a .reg file to `hive` as an import does: its keys and values are added or
// replaced, "[-key]" removes a key, "name"=- removes a value. On an error `hive` is unchanged.
void ImportRegText(Hive& hive, std::string_view text, const std::string& source);
// The whole hive as "Windows Registry Editor Version 5.00" text; ParseHive gives it back.
std::string FormatHive(const Hive& hive);
// The key at `path` and everything under it, as an export file.
std::string FormatKey(const Hive& hive, const KeyPath& path);

// Text conversions between the stored form and 8-bit (UTF-8) text.
// UTF-8 to UTF-16LE; throws ERegistryException (naming `what`) for invalid UTF-8.
std::vector<std::uint8_t> Utf16FromUtf8(std::string_view utf8, std::string_view what);
// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD, an odd last byte a code unit of its own.
std::string Utf8FromUtf16(const std::vector<std::uint8_t>& utf16);
// A value's data as the ANSI interface reads it: the text types in UTF-8, NULs kept; other
// types unchanged.
std::vector<std::uint8_t> AnsiData(const Value& value);
// REG_SZ or REG_EXPAND_SZ data for `text`, with its terminator.
std::vector<std::uint8_t> TextData(std::string_view text);

// The hive file: "registry.reg" in the per-user configuration folder,
// "${XDG_CONFIG_HOME:-$HOME/.config}/dorvina".
std::filesystem::path HivePath();

// Largest hive or import file taken, in bytes.
constexpr std::size_t kMaxHiveFileSize = 64u << 20;

// The bytes of a .reg file, at most kMaxHiveFileSize of them. A missing file gives ""
// when `missingIsEmpty`, else an error like any unreadable one.
std::string ReadRegFile(const std::filesystem::path& file, bool missingIsEmpty);
// The hive in `file`; a missing file is an empty hive.
Hive LoadHive(const std::filesystem::path& file);
// Writes `text` to `file` atomically: a new file beside it, flushed to disk, then renamed
// over it. Creates the file's folder when missing.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view text);
// Loads the hive in `file` under its write lock, lets `change` alter it and saves it when
// `change` returns true. Concurrent updates of the same file do not lose each other's keys.
void UpdateHive(const std::filesystem::path& file, const std::function<bool(Hive&)>& change);

} // namespace registry
