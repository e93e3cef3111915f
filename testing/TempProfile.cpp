/*
 * Builds a throwaway user profile and points the process environment at it, so that settings are
 * looked up in files a test wrote. The out-of-reach probe joins the other steps: it spoils the
 * hive's path or permissions, runs the work in a child process, compares the hive with its earlier
 * state and undoes the change. The environment belongs to the whole process, so two profiles alive
 * at once would redirect each other.
 */
#include "TempProfile.h"

#include "Files.h"
#include "Process.h"

#include <cstdlib>
#include <unistd.h>

namespace test_support {

namespace fs = std::filesystem;

// saved_ takes the old values before the body overwrites them, and folder_, declared ahead of it,
// already exists when Root() is first used.
TempProfile::TempProfile() : saved_({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    for (const fs::path& folder : {Home(), Config(), Data(), Runtime()})
        fs::create_directories(folder);
    // create_directories leaves the mode to the umask, often giving 0755, so the bits are replaced
    // to reach 0700.
    fs::permissions(Runtime(), fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", Home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
    ::setenv("XDG_DATA_HOME", Data().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
}

void TempProfile::WriteHive(std::string_view text) const {
    WriteFile(HiveFile(), text);
}

std::string TempProfile::ReadHive() const {
    return ReadFile(HiveFile());
}

void TempProfile::SetCurrentPractice(const std::string& folder) const {
    std::string escaped;
    // Backslash and quote are special inside a quoted .reg value, so each gets a backslash before
    // it: D:\DATA is written as D:\\DATA.
    for (const char c : folder) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    WriteHive("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"" +
              escaped + "\"\n");
}

void TempProfile::WriteLogin(const std::string& user, const std::string& password) const {
    WriteFile(LoginFile(), "Username=" + user + "\nPassword=" + password + "\n");
    fs::permissions(LoginFile(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

void TempProfile::MapDrive(const std::string& drive, const fs::path& folder) const {
    WriteFile(DriveTable(), drive + " " + folder.string() + "\n");
}

std::string TempProfile::WithoutPrivileges(const std::function<std::string()>& work) const {
    if (::geteuid() == 0) {
        // The unprivileged user must reach the profile's files.
        for (const fs::path& folder : {Root(), Config()})
            fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    }
    // Root is not held back by permission bits, so without the drop a read-only folder would still
    // be writable.
    return InChild(work, Privileges::Dropped);
}

std::string TempProfile::HiveProbe::Expected(std::string text) const {
    const std::string mark = "{hive}";
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), hive.string());
    return text;
}

TempProfile::HiveProbe TempProfile::ProbeOutOfReach(HiveOutOfReach how, const std::string& hiveText,
                                                    const std::function<std::string()>& probe) {
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::path hive = HiveFile();
    switch (how) {
    case HiveOutOfReach::ConfigFolderIsAFile:
        // A path below a plain file can neither exist nor be created, so the hive counts as
        // missing throughout.
        WriteFile(Config() / "plain", "not a folder\n");
        ::setenv("XDG_CONFIG_HOME", (Config() / "plain").c_str(), 1);
        hive = Config() / "plain" / "dorvina" / "registry.reg";
        break;
    case HiveOutOfReach::ConfigFolderReadOnly:
        fs::create_directory(Config() / "locked");
        fs::permissions(Config() / "locked", readOnly);
        ::setenv("XDG_CONFIG_HOME", (Config() / "locked").c_str(), 1);
        hive = Config() / "locked" / "dorvina" / "registry.reg";
        break;
    case HiveOutOfReach::HiveFolderReadOnly:
        WriteHive(hiveText);
        // The hive is written first, since an unprivileged owner could not create it once the
        // write bits are gone.
        fs::permissions(HiveFile().parent_path(), readOnly);
        break;
    case HiveOutOfReach::HiveUnreadable:
        WriteHive(hiveText);
        fs::permissions(HiveFile(), fs::perms::none);
        break;
    }
    // Taken after the set-up and before the child runs, so the checks below show only what
    // happened during the probe.
    const bool existed = fs::exists(hive);
    const std::string before = existed ? ReadFile(hive) : "";
    HiveProbe result{hive, WithoutPrivileges(probe)};
    EXPECT_EQ(fs::exists(hive), existed);
    if (existed) {
        EXPECT_EQ(ReadFile(hive), before);
    }
    std::error_code missing; // not every way makes the hive's folder
    // Deleting a folder's entries needs write permission on it, so that comes back before
    // remove_all; the error_code overload keeps a missing folder from throwing.
    fs::permissions(HiveFile().parent_path(), fs::perms::owner_all, fs::perm_options::add, missing);
    fs::remove_all(HiveFile().parent_path());
    ::setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
    return result;
}

TempHome::TempHome() {
    fs::create_directories(PracticeFolder());
    MapDrive("D:", Root() / "D");
}

} // namespace test_support
