#pragma once
// A temporary user profile: while it lives, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_RUNTIME_DIR name folders of a fresh temporary folder; when it goes, each is put back as
// it was, however the test ended (a failed assertion, an exception), and the folder is removed.
// The per-user files the program reads lie in Config()/"dorvina": the registry hive
// registry.reg, the dictionary login dorvina.conf and the drive table drives.

#include "SavedEnvironment.h"
#include "TempFolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace test_support {

class TempProfile {
public:
    TempProfile(); // makes home/, config/, home/.local/share/ and runtime/ (owner-only)
    TempProfile(const TempProfile&) = delete;
    TempProfile& operator=(const TempProfile&) = delete;

    const std::filesystem::path& Root() const { return folder_.Path(); }
    std::filesystem::path Home() const { return Root() / "home"; }             // HOME
    std::filesystem::path Config() const { return Root() / "config"; }         // XDG_CONFIG_HOME
    std::filesystem::path Data() const { return Home() / ".local" / "share"; } // XDG_DATA_HOME
    std::filesystem::path Runtime() const { return Root() / "runtime"; }       // XDG_RUNTIME_DIR
    std::filesystem::path HiveFile() const { return Config() / "dorvina" / "registry.reg"; }
    std::filesystem::path LoginFile() const { return Config() / "dorvina" / "dorvina.conf"; }
    std::filesystem::path DriveTable() const { return Config() / "dorvina" / "drives"; }

    void WriteHive(std::string_view text) const;
    std::string ReadHive() const;
    // A hive holding HKEY_CURRENT_USER\Software\Medisoft "Current Practice" (REG_SZ) = `folder`.
    void SetCurrentPractice(const std::string& folder) const;
    // The dictionary login file with this user name and password, owner-only.
    void WriteLogin(const std::string& user, const std::string& password) const;
    // A drive table that maps `drive` ("D:") to `folder`.
    void MapDrive(const std::string& drive, const std::filesystem::path& folder) const;

    // Runs `work` in a child process that permission bits bind (InChild, privileges dropped), for
    // which the profile's folders are made readable. Gives what `work` returned, or a text
    // beginning with "child:" when it failed.
    std::string WithoutPrivileges(const std::function<std::string()>& work) const;

    // Ways for the per-user registry to be out of the program's reach.
    enum class HiveOutOfReach {
        ConfigFolderIsAFile,  // XDG_CONFIG_HOME names a plain file; no hive
        ConfigFolderReadOnly, // XDG_CONFIG_HOME may not be written; no hive
        HiveFolderReadOnly,   // a readable hive in a folder that may not be written
        HiveUnreadable,       // a hive that may not be read
    };
    // A case of a table over the ways: its name, the way, and the outcome a test expects.
    struct OutOfReach {
        const char* what;
        HiveOutOfReach how;
        std::string outcome;
    };
    struct HiveProbe {
        std::filesystem::path hive; // the hive file the probe looked for
        std::string outcome;        // what the probe returned
        // `text` with each "{hive}" replaced by the hive file's path.
        std::string Expected(std::string text) const;
    };
    // Puts the registry out of reach as `how` says (a hive written holds `hiveText`), runs `probe`
    // WithoutPrivileges, checks that the hive file is as it was (still missing, or the same
    // bytes), then puts the registry back: XDG_CONFIG_HOME at Config() and no hive folder.
    HiveProbe ProbeOutOfReach(HiveOutOfReach how, const std::string& hiveText,
                              const std::function<std::string()>& probe);

private:
    TempFolder folder_;
    SavedEnvironment saved_; // put back before the folder goes
};

// A fixture whose every test has a temporary profile of its own.
class TempProfileTest : public ::testing::Test, public TempProfile {};

// A profile for a practice: the drive D: maps to Root()/"D", where the practice folder
// D:\DATA\PRACTICE is made, empty.
class TempHome : public TempProfile {
public:
    TempHome();
    std::filesystem::path PracticeFolder() const { return Root() / "D" / "DATA" / "PRACTICE"; }
};

} // namespace test_support
