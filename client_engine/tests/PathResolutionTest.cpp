#include "AdsClient.h"
#include "EngineTestSupport.h"
#include "FileSystem.h"
#include "TempProfile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace engine_test;

namespace {

// A practice path that does not resolve reaches the caller as the connection's or the
// opening's error, with the file system's text.
class PathResolution : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(profile.Config() / "dorvina"); }
    std::string Ambiguous(const std::string& path, const fs::path& in, const std::string& a,
                          const std::string& b) const {
        return "6010 Error 6010: The path " + path + " is ambiguous: the folder " + in.string() +
               " holds both \"" + a + "\" and \"" + b + "\", which differ only in letter case.";
    }

    TempFolder folder;
    test_support::TempProfile profile; // the drive table's folder
};

TEST_F(PathResolution, TheConnectionFailsWithTheFileSystemsText) {
    const fs::path& f = folder.Path();
    engine::CreatePractice(f / "PRAC", true, {{"user", "pw", true}});
    fs::create_directories(f / "prac");
    engine::CreatePractice(f / "Dict", true, {{"user", "pw", true}});
    fs::copy_file(f / "Dict" / "mwddf.add", f / "Dict" / "MWDDF.ADD");
    ASSERT_EQ(mkfifo(file_system::DriveTablePath().c_str(), 0600), 0);
    const std::string driveTable = file_system::DriveTablePath().string();
    // The connect path is chosen as the program chooses it: the dictionary when the test
    // finds it, else the folder. A failure of the test never falls back on the folder.
    struct Case {
        std::string folder; // in its normal form
        std::string error;
    } const cases[] = {
        {f.string() + "\\PRAC\\", Ambiguous(f.string() + "\\PRAC\\mwddf.add", f, "PRAC", "prac")},
        {f.string() + "\\DICT\\",
         Ambiguous(f.string() + "\\DICT\\mwddf.add", f / "Dict", "MWDDF.ADD", "mwddf.add")},
        {"D:\\PRAC\\", "6010 Error 6010: The drive table " + driveTable + " is not a regular file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string dictionary = c.folder + "mwddf.add";
        const std::string connectPath = FileExists(dictionary) ? dictionary : c.folder;
        EXPECT_EQ(connectPath, dictionary);
        ADSHANDLE connection = 0;
        EXPECT_EQ(AdsConnect60(connectPath.c_str(), 0, "user", "pw", 0, &connection), AE_PATH_NOT_FOUND);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(connection, 0u);
    }
    // Named as a folder, the practice fails the same way.
    const std::string practice = f.string() + "\\PRAC\\";
    ADSHANDLE connection = 0;
    EXPECT_EQ(AdsConnect60(practice.c_str(), 0, "", "", 0, &connection), AE_PATH_NOT_FOUND);
    EXPECT_EQ(LastError(), Ambiguous(practice, f, "PRAC", "prac"));
}

TEST_F(PathResolution, TheOpeningOfATableFailsWithTheFileSystemsText) {
    const fs::path& f = folder.Path();
    engine::CreatePractice(f, false, {});
    fs::copy_file(f / "OHAPP.ADT", f / "ohapp.adt");
    const ADSHANDLE connection = Connect(f.string() + "\\");
    for (const std::string name : {"OHAPP.ADT", "OHAPP"}) {
        const std::string path = f.string() + "\\" + name;
        SCOPED_TRACE(path);
        ADSHANDLE table = 0;
        EXPECT_EQ(Open(connection, path, &table), AE_PATH_NOT_FOUND);
        EXPECT_EQ(LastError(), Ambiguous(f.string() + "\\OHAPP.ADT", f, "OHAPP.ADT", "ohapp.adt"));
        EXPECT_EQ(table, 0u);
    }
    OpenOk(connection, f.string() + "\\MWCAS");
    AdsDisconnect(connection);
}

} // namespace
