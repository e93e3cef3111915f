#include "FileSystem.h"

#include "Process.h"
#include "TempProfile.h"
#include "Text.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A temporary profile whose folder holds the practice data and is the current directory; its
// configuration folder holds the drive table.
class FileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        oldCwd = fs::current_path();
        fs::create_directories(root / "config" / "dorvina");
        fs::create_directories(root / "data" / "Practice");
        std::ofstream(root / "data" / "Practice" / "MWDDF.ADD") << "x";
        std::ofstream(root / "data" / "Practice" / "OHAPP.ADT") << "x";
        fs::create_directories(root / "folders" / "mwddf.add");
        fs::current_path(root / "data");
    }
    void TearDown() override { fs::current_path(oldCwd); }
    void WriteDrives(const std::string& text) {
        std::ofstream(root / "config" / "dorvina" / "drives") << text;
    }

    // The root folder spelled the way the program spells it: upper-cased.
    std::string Upper(const fs::path& path) const { return UpperCase(path.string()); }

    test_support::TempProfile profile; // XDG_CONFIG_HOME is root/"config"
    const fs::path root = profile.Root();
    fs::path oldCwd;
};

TEST_F(FileSystem, DriveTableFollowsXdgConfigHome) {
    EXPECT_EQ(file_system::DriveTablePath(), root / "config" / "dorvina" / "drives");
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", root.c_str(), 1);
    EXPECT_EQ(file_system::DriveTablePath(), root / ".config" / "dorvina" / "drives");
    setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(FileSystem, ResolvesPracticePaths) {
    WriteDrives("# practice drives\nd: " + (root / "data").string() +
                "\n  E:   " + (root / "folders").string() + "  # second\n");
    const fs::path practice = root / "data" / "Practice";
    struct Case {
        std::string path;
        std::optional<fs::path> expected;
    } const cases[] = {
        {"D:\\PRACTICE\\OHAPP.ADT", practice / "OHAPP.ADT"},
        {"d:/practice/ohapp.adt", practice / "OHAPP.ADT"},
        {"D:\\PRACTICE\\", practice},
        {"D:PRACTICE", practice},
        {"D:\\PRACTICE\\MWCAS.ADT", practice / "MWCAS.ADT"}, // last component need not exist
        {"D:\\MISSING\\MWCAS.ADT", std::nullopt},            // a missing folder on the way
        {"D:\\PRACTICE\\OHAPP.ADT\\X", std::nullopt},        // a file on the way
        {"X:\\PRACTICE", std::nullopt},                      // unmapped drive
        {Upper(practice) + "\\mwddf.add", practice / "MWDDF.ADD"},
        {practice.string() + "/OHAPP.ADT", practice / "OHAPP.ADT"},
        {"practice\\ohapp.adt", practice / "OHAPP.ADT"}, // relative to the current directory
        {"E:\\MWDDF.ADD", root / "folders" / "mwddf.add"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_system::ResolvePath(c.path), c.expected);
    }
}

TEST_F(FileSystem, FileExistsIgnoresCaseAndFolders) {
    WriteDrives("D: " + (root / "data").string() + "\n");
    const fs::path practice = root / "data" / "Practice";
    struct Case {
        std::string name;
        bool exists;
    } const cases[] = {
        {Upper(practice) + "\\mwddf.add", true},
        {"D:\\PRACTICE\\mwddf.add", true},
        {"D:\\PRACTICE\\MWCAS.ADT", false},
        {Upper(root / "folders") + "\\mwddf.add", false}, // a folder of that name does not count
        {Upper(root / "folders"), false},
        {"practice/OHAPP.adt", true},
        {"mwddf.add", false}, // sought in the current directory
        {"Q:\\mwddf.add", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(c.name), c.exists);
    }
    fs::current_path(practice);
    EXPECT_TRUE(FileExists("mwddf.add"));
}

// Each case in a folder of its own under root/"cases", which the drive C: maps to.
TEST_F(FileSystem, MatchesEveryLetterWithoutRegardToCase) {
    WriteDrives("C: " + (root / "cases").string() + "\n");
    struct Case {
        std::string onDisk; // a folder holding OHAPP.ADT
        std::string asTyped;
        bool found;
    } const cases[] = {
        {"DONNÉES", "DONNéES", true}, // as the registry text is normalised: a to z upper-cased
        {"données", "DONNÉES", true},
        {"Практика", "ПРАКТИКА", true},
        {"Σοφία", "ΣΟΦΊΑ", true},
        {"ΟΔΟΣ", "οδος", true}, // final sigma folds as sigma
        {"STRAẞE", "straße", true},
        {"STRASSE", "straße", false}, // simple folding: one letter never matches two
        {"DONNÉES", "DONNEES", false},
        // Names that are not UTF-8: their ASCII letters fold, the other bytes match only themselves.
        {"DONN\311ES", "donn\311es", true},
        {"DONN\311ES", "DONN\351ES", false},
        {"\xC9", "É", false}, // a Latin-1 byte is not the character of that number
        {"\xC3", "\xC3", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onDisk + " as " + c.asTyped);
        const fs::path folder = root / "cases" / std::to_string(++n);
        fs::create_directories(folder / c.onDisk);
        std::ofstream(folder / c.onDisk / "OHAPP.ADT") << "x";
        const std::string path = "C:\\" + std::to_string(n) + "\\" + c.asTyped + "\\ohapp.adt";
        EXPECT_EQ(file_system::ResolveFile(path),
                  c.found ? std::optional(folder / c.onDisk / "OHAPP.ADT") : std::nullopt);
        EXPECT_EQ(FileExists(path), c.found);
    }
}

TEST_F(FileSystem, ANameMatchingTwoEntriesIsAmbiguous) {
    WriteDrives("C: " + (root / "cases").string() + "\n");
    enum Kind { Folder, File };
    struct Entry {
        std::string name;
        Kind kind;
    };
    struct Case {
        std::vector<Entry> entries;
        std::string path;    // below the case's folder
        std::string holding; // the ambiguous entries as the message lists them, or else
                             // the host path below the case's folder
        bool exists;         // what FileExists answers
    } const cases[] = {
        {{{"PRAC", Folder}, {"prac", Folder}}, "PRAC\\OHAPP.ADT", "both \"PRAC\" and \"prac\"", true},
        {{{"PRAC", Folder}, {"prac", Folder}}, "Prac\\", "both \"PRAC\" and \"prac\"", true},
        {{{"MWDDF.ADD", File}, {"mwddf.add", File}},
         "mwddf.add",
         "both \"MWDDF.ADD\" and \"mwddf.add\"",
         true},
        {{{"MWDDF.ADD", Folder}, {"mwddf.add", File}},
         "mwddf.add",
         "both \"MWDDF.ADD\" and \"mwddf.add\"",
         true},
        {{{"DONNÉES", Folder}, {"données", Folder}}, "DONNéES", "both \"DONNÉES\" and \"données\"", true},
        {{{"prac", Folder}, {"PRAC", Folder}, {"Prac", Folder}},
         "PRAC\\mwddf.add",
         "\"PRAC\", \"Prac\" and \"prac\"",
         true},
        {{{"PRAC", Folder}, {"PRAC2", Folder}, {"mwddf.add", File}},
         "PRAC\\mwddf.add",
         "/PRAC/mwddf.add",
         false},
        {{{"mwddf.add", File}, {"mwddf.adt", File}}, "MWDDF.ADD", "/mwddf.add", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path folder = root / "cases" / std::to_string(++n);
        for (const auto& [name, kind] : c.entries) {
            fs::create_directories(kind == Folder ? folder / name : folder);
            if (kind == File)
                std::ofstream(folder / name) << "x";
        }
        const std::string path = "C:\\" + std::to_string(n) + "\\" + c.path;
        EXPECT_EQ(FileExists(path), c.exists);
        if (c.holding.front() == '/') {
            EXPECT_EQ(file_system::ResolvePath(path), fs::path(folder.string() + c.holding));
            continue;
        }
        const std::string text = "The path " + path + " is ambiguous: the folder " + folder.string() +
                                 " holds " + c.holding + ", which differ only in letter case.";
        for (const auto resolve : {file_system::ResolvePath, file_system::ResolveFile}) {
            try {
                resolve(path);
                ADD_FAILURE() << "no failure";
            } catch (const file_system::PathError& e) {
                EXPECT_EQ(e.what(), text);
            }
        }
    }
}

TEST_F(FileSystem, DotDotNeverClimbsAboveADrive) {
    WriteDrives("D: " + (root / "data").string() + "\nE: " + (root / "folders").string() + "/\n");
    fs::create_directories(root / "Practice");
    std::ofstream(root / "Practice" / "SECRET.ADT") << "x"; // beside D:'s folder, not in it
    const fs::path practice = root / "data" / "Practice";
    struct Case {
        std::string path;
        std::optional<fs::path> expected;
    } const cases[] = {
        {"D:\\..\\PRACTICE\\OHAPP.ADT", practice / "OHAPP.ADT"},
        {"D:\\..\\..\\..\\PRACTICE\\", practice},
        {"D:..", root / "data"},
        {"D:\\PRACTICE\\..\\..\\PRACTICE\\.\\OHAPP.ADT", practice / "OHAPP.ADT"},
        {"D:\\..\\PRACTICE\\SECRET.ADT", practice / "SECRET.ADT"}, // not root/Practice/SECRET.ADT
        {"E:\\..\\mwddf.add", root / "folders" / "mwddf.add"},
        {"..\\Practice\\SECRET.ADT", root / "Practice" / "SECRET.ADT"}, // relative: from data/
        {root.string() + "/data/../Practice/SECRET.ADT", root / "Practice" / "SECRET.ADT"},
        {"/../../" + root.string() + "/data/Practice", practice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_system::ResolvePath(c.path), c.expected);
    }
    EXPECT_FALSE(FileExists("D:\\..\\PRACTICE\\SECRET.ADT"));
    EXPECT_FALSE(FileExists("D:\\PRACTICE\\.."));
}

// What resolving `path` gives in a child process held to 256 MiB of memory and to 20
// seconds: the host path, "none", or the PathError's text. `unprivileged`: run as a user
// whom mode bits bind (root is not bound by them).
std::string ResolveInChild(const std::string& path, bool unprivileged = false) {
    return test_support::InChild(
        [&] {
#if !defined(__SANITIZE_ADDRESS__)
            const rlimit memory{256u << 20, 256u << 20}; // a sanitizer's shadow memory would not fit
            setrlimit(RLIMIT_AS, &memory);
#endif
            try {
                const auto host = file_system::ResolvePath(path);
                return host ? host->string() : std::string("none");
            } catch (const file_system::PathError& e) {
                return std::string(e.what());
            } catch (const std::exception& e) {
                return std::string("other failure: ") + e.what();
            }
        },
        unprivileged ? test_support::Privileges::Dropped : test_support::Privileges::Kept,
        std::chrono::seconds(20));
}

// What a test can see of the drive table without opening it; the bytes of a regular file
// of up to 1 MiB, the time of its last change for a larger one.
std::string Fingerprint(const fs::path& file) {
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0)
        return "missing";
    std::string print = std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
                        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    if (S_ISREG(info.st_mode) && info.st_size <= (1 << 20)) {
        std::ostringstream bytes;
        bytes << std::ifstream(file, std::ios::binary).rdbuf();
        print += " " + bytes.str();
    }
    return print;
}

TEST_F(FileSystem, ABadDriveTableIsAClearErrorAndStaysAsItWas) {
    const fs::path table = file_system::DriveTablePath();
    const std::string mapping = "D: " + (root / "data").string() + "\n";
    const std::string found = (root / "data" / "Practice" / "OHAPP.ADT").string();
    const std::string cap = std::to_string(file_system::kMaxDriveTableSize);
    const auto padded = [&](std::size_t size) {
        std::string text = mapping;
        text.append(size - mapping.size() - 1, '#');
        return text + "\n";
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string result; // the resolved path, or the end of the message after the table's name
    } const cases[] = {
        {"missing", [] {}, "none"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(table.c_str(), 0600), 0); }, " is not a regular file."},
        {"the zero device", [&] { fs::create_symlink("/dev/zero", table); }, " is not a regular file."},
        {"a folder", [&] { fs::create_directory(table); }, " is not a regular file."},
        {"larger than the cap",
         [&] { std::ofstream(table, std::ios::binary) << padded(file_system::kMaxDriveTableSize + 1); },
         " is larger than the 64 KiB a drive table may hold."},
        {"huge and sparse",
         [&] {
             std::ofstream(table, std::ios::binary) << mapping;
             fs::resize_file(table, std::uintmax_t{3} << 30);
         },
         " is larger than the 64 KiB a drive table may hold."},
        {"as large as the cap",
         [&] { std::ofstream(table, std::ios::binary) << padded(file_system::kMaxDriveTableSize); }, found},
        {"binary junk around a mapping",
         [&] {
             std::string junk;
             for (int i = 0; i < 4096; ++i)
                 junk += static_cast<char>((i * 37) % 256);
             std::ofstream(table, std::ios::binary) << junk << "\n"
                                                    << mapping << std::string("\0\r\n\xFF:", 5) << junk;
         },
         found},
        {"a link to a table",
         [&] {
             std::ofstream(root / "real-drives") << mapping;
             fs::create_symlink(root / "real-drives", table);
         },
         found},
        {"below a file",
         [&] {
             fs::remove_all(table.parent_path());
             std::ofstream(table.parent_path()) << "not a folder";
         },
         " cannot be read: Not a directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(table.parent_path());
        fs::create_directories(table.parent_path());
        c.make();
        const std::string before = Fingerprint(table);
        const std::string expected =
            c.result.front() == ' ' ? "The drive table " + table.string() + c.result : c.result;
        EXPECT_EQ(ResolveInChild("D:\\PRACTICE\\OHAPP.ADT"), expected);
        EXPECT_EQ(Fingerprint(table), before);
    }
}

TEST_F(FileSystem, AFolderThatCannotBeListedIsAClearError) {
    WriteDrives("D: " + (root / "data").string() + "\n");
    const fs::path locked = root / "data" / "Locked";
    fs::create_directories(locked);
    std::ofstream(locked / "OHAPP.ADT") << "x";
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Its entries can be reached by their names, but nobody may list them.
    fs::permissions(locked, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec |
                                fs::perms::others_exec);
    EXPECT_EQ(ResolveInChild("D:\\LOCKED\\OHAPP.ADT", true),
              "The folder " + locked.string() +
                  " on the path D:\\LOCKED\\OHAPP.ADT cannot be read: Permission denied.");
    EXPECT_EQ(ResolveInChild("D:\\PRACTICE\\OHAPP.ADT", true),
              (root / "data" / "Practice" / "OHAPP.ADT").string());
    fs::permissions(locked, fs::perms::owner_all);
}

} // namespace
