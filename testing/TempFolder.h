#pragma once
// A fresh folder under the system's temporary folder (TMPDIR, else /tmp), removed with
// everything in it when the owner goes, folders that a test made read-only included.

#include <filesystem>

namespace test_support {

class TempFolder {
public:
    TempFolder(); // throws std::runtime_error when no folder can be made
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace test_support
