#pragma once
// Files as bytes: read whole, written whole, and snapshots of a folder to prove that nothing
// in it changed.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace test_support {

// The file's bytes; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
// Writes `bytes` as the whole file, making the folders on the way.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// Every regular file under `root`: its path relative to `root`, and its bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);

} // namespace test_support
