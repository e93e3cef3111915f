#pragma once
// The text form of a hive: the registry-export format ("Windows Registry Editor Version
// 5.00" or "REGEDIT4"), so that a person can read and edit it and a value exported elsewhere
// can be brought in. A key's access mark is a comment line "; access=read" (or "full",
// "none") directly under its [key] header, which other registry tools skip.
//
// Parse errors are ERegistryException "<source>:<line>: <what is wrong>".

#include "HiveTree.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

// Parsing takes registry-export text: UTF-8 (with or without a byte-order mark) or UTF-16LE
// with its byte-order mark, as regedit writes it. Text entirely blank is an empty hive.
Hive ParseHive(std::string_view text, const std::string& source);
// Applies a .reg file to `hive` as an import does: its keys and values are added or
// replaced, "[-key]" removes a key, "name"=- removes a value. On an error `hive` is unchanged.
void ImportRegText(Hive& hive, std::string_view text, const std::string& source);
// The whole hive as "Windows Registry Editor Version 5.00" text; ParseHive gives it back. A
// key gets a [header] of its own when it holds values or an access mark or has no subkeys;
// the header of a subkey makes the keys on its way, so the text grows only with the hive.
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

} // namespace registry
