#include "FileSystem.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A temporary folder that is also the per-user configuration home and the current directory.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dorvina-fs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        oldCwd = fs::current_path();
        const char* config = std::getenv("XDG_CONFIG_HOME");
        oldConfig = config ? std::optional<std::string>(config) : std::nullopt;
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        fs::create_directories(root / "config" / "dorvina");
        fs::create_directories(root / "data" / "Practice");
        std::ofstream(root / "data" / "Practice" / "MWDDF.ADD") << "x";
        std::ofstream(root / "data" / "Practice" / "OHAPP.ADT") << "x";
        fs::create_directories(root / "folders" / "mwddf.add");
        fs::current_path(root / "data");
    }
    void TearDown() override {
        fs::current_path(oldCwd);
        if (oldConfig)
            setenv("XDG_CONFIG_HOME", oldConfig->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root);
    }
    void WriteDrives(const std::string& text) {
        std::ofstream(root / "config" / "dorvina" / "drives") << text;
    }

    // The root folder spelled the way the program spells it: upper-cased.
    std::string Upper(const fs::path& path) const {
        std::string text = path.string();
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return text;
    }

    fs::path root;
    fs::path oldCwd;
    std::optional<std::string> oldConfig;
};

TEST_F(FileSystemTest, DriveTableFollowsXdgConfigHome) {
    EXPECT_EQ(file_system::DriveTablePath(), root / "config" / "dorvina" / "drives");
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", root.c_str(), 1);
    EXPECT_EQ(file_system::DriveTablePath(), root / ".config" / "dorvina" / "drives");
    setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(FileSystemTest, ResolvesPracticePaths) {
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

TEST_F(FileSystemTest, FileExistsIgnoresCaseAndFolders) {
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

TEST_F(FileSystemTest, PrefersAFileOverAFolderDifferingInCase) {
    const fs::path practice = root / "data" / "Practice";
    fs::create_directories(practice / "mwddf.add"); // a folder beside the file MWDDF.ADD
    EXPECT_TRUE(FileExists(practice.string() + "/mwddf.add"));
    EXPECT_EQ(file_system::ResolvePath(practice.string() + "/mwddf.add"), practice / "mwddf.add");
}

} // namespace
