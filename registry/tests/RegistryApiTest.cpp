/*
 * Checks the registry calls against a hive file kept as text: a test writes the file, makes calls
 * under HKEY_CURRENT_USER, then compares result codes, out-parameters and often the exact text
 * left in the file. The fixture's Open and Create remember the handles they obtain, Last hands out
 * the newest for calls that need one, and TearDown closes them and expects the count of open keys
 * to be back at zero. A test that calls the registry directly must therefore close what it opened
 * itself.
 */
#include "Files.h"
#include "Registry.h"
#include "RegistryTesting.h"
#include "TempProfile.h"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using test_support::ReadFile;
using test_support::WriteFile;

namespace {

const std::string kHeader = "Windows Registry Editor Version 5.00\n";

class RegistryApi : public test_support::TempProfileTest {
protected:
    void TearDown() override {
        // Closing comes before the count, so what the count can still show is a handle obtained
        // outside the helpers and left open.
        for (HKEY key : opened_)
            RegCloseKey(key);
        EXPECT_EQ(RegOpenKeyCountForTesting(), 0u);
    }

    LONG Open(const char* path, REGSAM access, HKEY base = HKEY_CURRENT_USER) {
        HKEY key = nullptr;
        LONG result = RegOpenKeyExA(base, path, 0, access, &key);
        // Recorded by the handle and not by the result, so a handle given along with an error
        // would still be closed.
        if (key)
            opened_.push_back(key);
        return result;
    }
    LONG Create(const char* path, REGSAM access, DWORD* disposition = nullptr,
                HKEY base = HKEY_CURRENT_USER) {
        HKEY key = nullptr;
        LONG result = RegCreateKeyExA(base, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                                      disposition);
        if (key)
            opened_.push_back(key);
        return result;
    }
    // Needs at least one recorded handle. A failed Open or Create records none, and Last would
    // then give an older key, so tests assert success before they use it.
    HKEY Last() const { return opened_.back(); }

private:
    std::vector<HKEY> opened_;
};

} // namespace

TEST_F(RegistryApi, CreateMakesTheKeyAndEveryKeyOnTheWayAndKeepsThem) {
    // The section already there must survive the create, which adds its own section after it.
    WriteHive(kHeader + "\n[HKEY_CURRENT_USER\\Other]\n\"v\"=\"1\"\n");
    DWORD disposition = 0;
    ASSERT_EQ(Create("Software\\Medisoft", KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Software, holding nothing but its subkey, is made by the subkey's header.
    EXPECT_EQ(ReadHive(),
              kHeader +
                  "\n[HKEY_CURRENT_USER\\Other]\n\"v\"=\"1\"\n\n[HKEY_CURRENT_USER\\Software\\Medisoft]\n");
    // Software has no section of its own and the case differs, yet it counts as existing because a
    // subkey's header names it.
    ASSERT_EQ(Create("SOFTWARE", KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(Open("software\\MEDISOFT", KEY_ALL_ACCESS), ERROR_SUCCESS);
}

TEST_F(RegistryApi, OpeningNeverCreatesAndOpeningAnExistingKeyNeverWrites) {
    // With no hive file the registry reads as empty: the key is not found, and the failed open
    // must not leave a file behind.
    EXPECT_EQ(Open("Software", KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(HiveFile()));
    const std::string text = kHeader + "[HKEY_CURRENT_USER\\Software]\n";
    WriteHive(text);
    // Equal text alone would not reveal a rewrite with the same bytes, so the time of the last
    // write is compared too.
    const auto written = std::filesystem::last_write_time(HiveFile());
    EXPECT_EQ(Create("Software", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(ReadHive(), text);
    EXPECT_EQ(std::filesystem::last_write_time(HiveFile()), written);
}

TEST_F(RegistryApi, AKeyGrantsNoMoreThanItsAccessMark) {
    // The mark is a comment line under the header of the key it limits.
    WriteHive(kHeader + "[HKEY_CURRENT_USER\\R]\n; access=read\n[HKEY_CURRENT_USER\\N]\n; access=none\n"
                        "[HKEY_CURRENT_USER\\R\\Free]\n");
    struct Case {
        const char* path;
        REGSAM access;
        LONG result;
    };
    // A request beyond the mark is refused whole, not cut down to what is allowed. KEY_WOW64_64KEY
    // picks a view and is no right, so R still opens with it; a request for no rights passes even
    // on N. The mark on R does not reach down to R\Free.
    const Case cases[] = {
        {"R", KEY_ALL_ACCESS, ERROR_ACCESS_DENIED},
        {"R", KEY_READ, ERROR_SUCCESS},
        {"R", KEY_QUERY_VALUE | KEY_WOW64_64KEY, ERROR_SUCCESS},
        {"R", KEY_SET_VALUE, ERROR_ACCESS_DENIED},
        {"N", KEY_READ, ERROR_ACCESS_DENIED},
        {"N", 0, ERROR_SUCCESS},
        {"R\\Free", KEY_ALL_ACCESS, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.access));
        EXPECT_EQ(Open(c.path, c.access), c.result);
        // Create on an existing key must be held to the same mark as Open.
        EXPECT_EQ(Create(c.path, c.access), c.result);
    }
    // A key that grants no KEY_CREATE_SUB_KEY gets no new subkeys, and nothing is written.
    const std::string before = ReadHive();
    EXPECT_EQ(Create("R\\New", KEY_ALL_ACCESS), ERROR_ACCESS_DENIED);
    ASSERT_EQ(Open("R", KEY_READ), ERROR_SUCCESS);
    // The same refusal through a handle: the path is now relative to R, opened for reading only.
    EXPECT_EQ(Create("New", KEY_ALL_ACCESS, nullptr, Last()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadHive(), before);
}

TEST_F(RegistryApi, QueryGivesSizeTypeAndDataAsUtf8Text) {
    // The literal is split after \xA9 because a hex escape takes every hex digit that follows, and
    // the "e" of "es" would be one. The hex(2) bytes are UTF-16, low byte first: %, A, % and a
    // NUL.
    WriteHive(kHeader + "[HKEY_CURRENT_USER\\S]\n\"sz\"=\"Donn\xC3\xA9"
                        "es\"\n\"exp\"=hex(2):25,00,41,00,25,00,00,00\n"
                        "\"bin\"=hex:01,02,03\n@=dword:00000007\n");
    ASSERT_EQ(Open("s", KEY_READ), ERROR_SUCCESS);
    HKEY key = Last();
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Text sizes count the UTF-8 bytes and the NUL: the first value has 8 bytes of text, two of
    // them for the accented letter, and so gives 9. The eight stored bytes of "exp" come out as 4.
    // An empty and a null name both mean the default value, written as @ in the file.
    const Case cases[] = {
        {"SZ", REG_SZ, {'D', 'o', 'n', 'n', 0xC3, 0xA9, 'e', 's', 0}},
        {"exp", REG_EXPAND_SZ, {'%', 'A', '%', 0}},
        {"bin", REG_BINARY, {1, 2, 3}},
        {"", REG_DWORD, {7, 0, 0, 0}},
        {nullptr, REG_DWORD, {7, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        DWORD size = 0;
        DWORD type = 0;
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.data.size());
        // Four bytes more than needed, so the call has to lower the size from size + 4 to the true
        // one to pass.
        std::vector<BYTE> data(size + 4, 0xEE);
        DWORD got = static_cast<DWORD>(data.size());
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, data.data(), &got), ERROR_SUCCESS);
        EXPECT_EQ(got, size);
        data.resize(got);
        EXPECT_EQ(data, c.data);
        if (size > 0) {
            // One byte too few must fail and still report the full size: for the dword, 3 goes in
            // and 4 comes back.
            DWORD small = size - 1;
            EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, nullptr, data.data(), &small), ERROR_MORE_DATA);
            EXPECT_EQ(small, size);
        }
    }
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    BYTE buffer[4];
    // A buffer without a size is refused, since the call could not know how much room there is.
    EXPECT_EQ(RegQueryValueExA(key, "sz", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryApi, QueriesSeeChangesMadeMeanwhileAndAHandleNeedsQueryRights) {
    WriteHive(kHeader + "[HKEY_CURRENT_USER\\S]\n\"v\"=\"1\"\n");
    ASSERT_EQ(Open("S", KEY_QUERY_VALUE), ERROR_SUCCESS);
    HKEY key = Last();
    // The handle stays open while the file changes beneath it; the next query must answer from the
    // new text, five characters and a NUL.
    WriteHive(kHeader + "[HKEY_CURRENT_USER\\S]\n\"v\"=\"12345\"\n");
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    // The key is gone but its handle is not, which gives ERROR_KEY_DELETED and not
    // ERROR_FILE_NOT_FOUND.
    WriteHive(kHeader);
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);

    WriteHive(kHeader + "[HKEY_CURRENT_USER\\S]\n\"v\"=\"1\"\n");
    // The key and its value exist and carry no mark; what the handle was opened for decides.
    ASSERT_EQ(Open("S", KEY_CREATE_SUB_KEY), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(Last(), "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
}

// An unchanged hive is parsed once for any number of calls; a change is seen even when the
// file keeps its inode, size and time stamps, since the parsed form is kept with its bytes.
TEST_F(RegistryApi, AnUnchangedHiveIsParsedOnceAndEveryChangeIsSeen) {
    WriteHive(kHeader + "[HKEY_CURRENT_USER\\S]\n\"v\"=\"one\"\n");
    // Parses are counted as a difference from here, as earlier calls may have raised the counter.
    const std::size_t parsed = HiveParseCountForTesting();
    ASSERT_EQ(Create("S", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(Open("S", KEY_READ), ERROR_SUCCESS);
    HKEY key = Last();
    auto read = [&] {
        char data[16] = {};
        // Set anew for each read, because the query overwrites it with the size of the data.
        DWORD size = sizeof data;
        EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<LPBYTE>(data), &size),
                  ERROR_SUCCESS);
        return std::string(data);
    };
    EXPECT_EQ(read(), "one");
    EXPECT_EQ(read(), "one");
    EXPECT_EQ(HiveParseCountForTesting() - parsed, 1u);

    struct stat before {};
    ASSERT_EQ(::stat(HiveFile().c_str(), &before), 0);
    {
        // Opening for both reading and writing neither truncates nor replaces the file, so inode
        // and length stay.
        std::fstream inPlace(HiveFile(), std::ios::in | std::ios::out | std::ios::binary);
        // The file ends in one"\n, five bytes, so writing at -5 puts "two" exactly over "one".
        inPlace.seekp(-5, std::ios::end);
        inPlace << "two";
    }
    // Access and modification times are put back to the nanosecond, so neither gives the change
    // away.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, HiveFile().c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(HiveFile().c_str(), &after), 0);
    // Asserted, because the reads below prove nothing about this case if the file's identity or
    // size has changed.
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(read(), "two");
    EXPECT_EQ(HiveParseCountForTesting() - parsed, 2u);
}

TEST_F(RegistryApi, AMalformedHiveIsReportedWithFileAndLineAndLeftAlone) {
    const std::string bad = kHeader + "[HKEY_CURRENT_USER\\S]\n\"v\"=hex:0q\n";
    WriteHive(bad);
    EXPECT_EQ(Create("Software", KEY_ALL_ACCESS), ERROR_BADDB);
    EXPECT_EQ(RegLastHiveErrorText(), HiveFile().string() + ":3: bad hex byte '0q': two hex digits expected");
    EXPECT_EQ(Open("S", KEY_READ), ERROR_BADDB);
    EXPECT_EQ(ReadHive(), bad);
}

// A hive that cannot be created or written fails only the create, with ERROR_CANTWRITE, and
// leaves the registry readable; one that exists but cannot be read is ERROR_BADDB.
TEST_F(RegistryApi, AHiveThatCannotBeWrittenFailsTheCreateAloneAndStaysReadable) {
    const std::string rootValue =
        kHeader + "[HKEY_CURRENT_USER\\Medisoft]\n\"Current Practice\"=\"/srv/root\"\n";
    // Each outcome: create's result and text, then open's result.
    const OutOfReach cases[] = {
        {"a configuration folder that is a file, no hive", HiveOutOfReach::ConfigFolderIsAFile,
         "1013 cannot create the folder of {hive}: Not a directory; open 2"},
        {"a configuration folder that may not be written, no hive", HiveOutOfReach::ConfigFolderReadOnly,
         "1013 cannot create the folder of {hive}: Permission denied; open 2"},
        {"a readable hive in a folder that may not be written", HiveOutOfReach::HiveFolderReadOnly,
         "1013 cannot write {hive}: Permission denied; open 0"},
        {"a hive that may not be read", HiveOutOfReach::HiveUnreadable,
         "1009 cannot read {hive}: Permission denied; open 1009"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HiveProbe probe = ProbeOutOfReach(c.how, rootValue, [] {
            HKEY software = nullptr;
            const LONG created =
                RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &software, nullptr);
            // Taken before the open below, so that the text belongs to the create.
            std::string outcome = std::to_string(created) + " " + RegLastHiveErrorText();
            HKEY medisoft = nullptr;
            const LONG opened = RegOpenKeyExA(HKEY_CURRENT_USER, "Medisoft", 0, KEY_ALL_ACCESS, &medisoft);
            outcome += "; open " + std::to_string(opened);
            // A failed create must leave the handle null; otherwise the added words break the
            // comparison.
            return software ? outcome + " (a handle was given)" : outcome;
        });
        EXPECT_EQ(probe.outcome, probe.Expected(c.outcome));
    }
}

TEST_F(RegistryApi, BadArgumentsAndHandles) {
    HKEY key = nullptr;
    // An empty part between two backslashes, or before a leading one, makes the path invalid.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A\\\\B", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\A", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
    std::string deep = "A";
    // One part and 512 more make 513 levels. Create refuses such a path as invalid, while open
    // just does not find it.
    for (std::size_t i = 1; i < 513; ++i)
        deep += "\\A";
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, deep.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(HiveFile()));
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 1, KEY_READ, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    // None of the failed calls above may have stored a handle.
    EXPECT_EQ(key, nullptr);
    HKEY open = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &open, nullptr),
              ERROR_SUCCESS);
    // Closing a predefined root succeeds without closing anything, as the count of 1 below
    // confirms.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // Its address is not null but was never given out as a handle, so it must be recognised as
    // unknown.
    int notAKey = 0;
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(&notAKey)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(&notAKey), "A", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyCountForTesting(), 1u);
    EXPECT_EQ(RegCloseKey(open), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyCountForTesting(), 0u);
    // A closed handle is forgotten, so closing it again is an error and does not disturb the
    // count.
    EXPECT_EQ(RegCloseKey(open), ERROR_INVALID_HANDLE);
}
