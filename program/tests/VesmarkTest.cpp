/*
 * Checks the folder normal form, the lookup of the current practice folder in the registry, and
 * the reading of the dictionary login from its configuration file. The registry tests write a hive
 * as text into a temporary profile, call the lookup and compare the result or the raised message,
 * and often the hive's text afterwards, so that an unwanted write shows. The login tests do the
 * same with a file and its permission bits. Both fixtures have a helper that turns a raised
 * exception into its message, which lets one table hold good and bad cases alike.
 */
#include "Vesmark.h"

#include "Files.h"
#include "RegIniFile.h"
#include "RegistryTesting.h"
#include "TempProfile.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using test_support::ReadFile;
using test_support::WriteFile;

// NormalizePath

TEST(NormalizePath, GivesTheNormalForm) {
    struct Case {
        std::string folder;
        std::string normal;
    };
    // The rules behind the table: a to z become capitals, and a backslash is added unless the text
    // is empty or already ends in the byte 0x5C. A forward slash does not count as an ending, so
    // "d:/data/" becomes "D:/DATA/\". The test works on bytes, so a double-byte character ending
    // in 0x5C also gets no backslash.
    const Case cases[] = {
        {"", ""},
        {"D:\\", "D:\\"},
        {"d:\\", "D:\\"},
        {"d:", "D:\\"},
        {"D:\\Data\\Practice", "D:\\DATA\\PRACTICE\\"},
        {"D:\\Data\\Practice\\", "D:\\DATA\\PRACTICE\\"},
        {"d:/data/", "D:/DATA/\\"},
        {"D:\\Data\\Donn\xE9"
         "es",
         "D:\\DATA\\DONN\xE9"
         "ES\\"}, // ANSI é keeps its case
        {"D:\\Data\\Donn\xC3\xA9"
         "es",
         "D:\\DATA\\DONN\xC3\xA9"
         "ES\\"}, // so do UTF-8 bytes
        {"\\", "\\"},
        {"D:\\Data\\Practice ", "D:\\DATA\\PRACTICE \\"},
        {"D:\\Data\\\\", "D:\\DATA\\\\"},
        {"\\\\server\\share\\medisoft\\data", "\\\\SERVER\\SHARE\\MEDISOFT\\DATA\\"},
        {"/srv/practice one", "/SRV/PRACTICE ONE\\"},
        {"\x83\x5C", "\x83\x5C"},   // a double-byte character whose second byte is 0x5C
        {"\x83\x61", "\x83\x41\\"}, // second bytes from 0x61 to 0x7A change like letters
        {"\xE0\xFA\x80\xFF@[`{z", "\xE0\xFA\x80\xFF@[`{Z\\"}, // only a-z change; neighbours stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // The copy lets the second check below show that the call left its argument as it was.
        const std::string argument = c.folder;
        EXPECT_EQ(NormalizePath(argument), c.normal);
        EXPECT_EQ(argument, c.folder);
        EXPECT_EQ(NormalizePath(c.normal), c.normal); // a normal form is its own normal form
    }
}

// GetCurrentPracticePath

namespace {

const std::string kHeader = "Windows Registry Editor Version 5.00\n";
const std::string kMedisoft =
    kHeader + "\n[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Medisoft]\n";

class PracticePath : public test_support::TempProfileTest {
protected:
    // A hook set by a test refers to that test's locals, so it must be gone before the next test
    // runs. The count then shows whether a lookup left a key open.
    void TearDown() override {
        SetRegQueryHookForTesting(nullptr);
        EXPECT_EQ(RegOpenKeyCountForTesting(), 0u) << "a key was left open";
    }

    // The message of the ERegistryException GetCurrentPracticePath raises, or "" with its result.
    std::string Failure(std::string* result = nullptr) {
        // On an exception the caller's result stays untouched, so a preset such as "(not set)"
        // survives. The key count is checked in the handler as well, since a raised error must not
        // leak a key either. Exceptions of other types pass through and fail the test.
        try {
            std::string path = GetCurrentPracticePath();
            if (result)
                *result = path;
        } catch (const ERegistryException& error) {
            EXPECT_EQ(RegOpenKeyCountForTesting(), 0u) << "a key was left open by: " << error.what();
            return error.what();
        }
        return "";
    }
};

// "Current Practice"=hex(1):... for UTF-8 text, NULs included: the stored UTF-16LE form.
std::string Utf16Value(const std::string& type, std::string_view text) {
    // Each byte becomes a UTF-16LE unit with a zero high byte, which is right only for ASCII text:
    // type "1" and "ab" give hex(1):61,00,62,00. No terminator is added, so a case decides itself
    // whether its data ends in a NUL.
    std::string line = "\"Current Practice\"=hex(" + type + "):";
    const char* digits = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast a byte from 0x80 up could be negative, and the shift below would index
        // outside the digits.
        auto c = static_cast<unsigned char>(text[i]);
        line += std::string(i ? "," : "") + digits[c >> 4] + digits[c & 0xF] + ",00";
    }
    return line + "\n";
}

} // namespace

TEST_F(PracticePath, ReadsTheValueAsStored) {
    // 5 + 600 + 4 = 609 characters, so a result cut to a short fixed length would be noticed.
    const std::string longFolder = "/srv/" + std::string(600, 'p') + "/end";
    struct Case {
        std::string value; // the value's line under Software\Medisoft
        std::string result;
        std::string error;
    };
    // Strings end at their first NUL, so "ab\0cd\0" reads as "ab", and a missing terminator does
    // no harm. Data of no bytes gives "" even as binary or multi-string, while the same types
    // holding data are a type error. The lengths passed to std::string keep the embedded NULs, at
    // which a plain literal would be cut off.
    const Case cases[] = {
        {"\"Current Practice\"=\"c:\\\\medisoft data\\\\practice one\"\n", "c:\\medisoft data\\practice one",
         ""},
        {"\"current PRACTICE\"=\"/srv/practice\"\n", "/srv/practice", ""},
        {"\"Current Practice\"=\"D:\\\\Donn\xC3\xA9"
         "es\"\n",
         "D:\\Donn\xC3\xA9"
         "es",
         ""},
        {Utf16Value("2", std::string("%APPDATA%\\Practice\0", 20)), "%APPDATA%\\Practice", ""},
        {Utf16Value("1", std::string("ab\0cd\0", 6)), "ab", ""},
        {Utf16Value("1", std::string("\0ab\0", 4)), "", ""},
        {Utf16Value("1", "no terminator"), "no terminator", ""},
        {"\"Current Practice\"=\"" + longFolder + "\"\n", longFolder, ""},
        {"\"Current Practice\"=\"\"\n", "", ""},
        {"\"Current Practice\"=hex:\n", "", ""},
        {"\"Current Practice\"=hex(1):\n", "", ""},
        {"\"Current Practice\"=hex(7):\n", "", ""},
        {"\"Other\"=\"/srv/other\"\n", "", ""},
        {"", "", ""},
        {"\"Current Practice\"=dword:0000002a\n", "", "Invalid data type for 'Current Practice'"},
        {Utf16Value("7", std::string("/srv/a\0/srv/b\0\0", 15)), "",
         "Invalid data type for 'Current Practice'"},
        {"\"Current Practice\"=hex:2f,73\n", "", "Invalid data type for 'Current Practice'"},
        {"\"Current Practice\"=hex(0):00\n", "", "Invalid data type for 'Current Practice'"},
        {"\"Current Practice\"=hex(b):01,00,00,00,00,00,00,00\n", "",
         "Invalid data type for 'Current Practice'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        WriteHive(kMedisoft + c.value);
        // The marker tells a lookup that returned "" from one that raised and so never set the
        // result.
        std::string result = "(not set)";
        EXPECT_EQ(Failure(&result), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(ReadHive(), kMedisoft + c.value) << "the lookup wrote to the registry";
    }
}

// Looking up the folder creates a missing Software key, but not Medisoft below it. The second hive
// shows that a Medisoft key directly under the root is ignored as long as Software can be created.
TEST_F(PracticePath, WithoutMedisoftIsEmptyAndCreatesOnlySoftware) {
    EXPECT_EQ(GetCurrentPracticePath(), "");
    EXPECT_EQ(ReadHive(), kHeader + "\n[HKEY_CURRENT_USER\\Software]\n");

    const std::string other =
        kHeader + "\n[HKEY_CURRENT_USER\\Medisoft]\n\"Current Practice\"=\"/srv/root\"\n";
    WriteHive(other);
    EXPECT_EQ(GetCurrentPracticePath(), "");
    EXPECT_EQ(ReadHive(), other + "\n[HKEY_CURRENT_USER\\Software]\n");
}

// Being allowed to read the key is not enough: the lookup wants full access to Medisoft, and a
// refusal counts as no folder rather than as an error. The access line marks the key whose section
// it stands in, here Medisoft.
TEST_F(PracticePath, MedisoftWithoutFullAccessIsEmpty) {
    for (const char* access : {"read", "none"}) {
        SCOPED_TRACE(access);
        const std::string text =
            kMedisoft + "; access=" + access + "\n\"Current Practice\"=\"/srv/practice\"\n";
        WriteHive(text);
        EXPECT_EQ(GetCurrentPracticePath(), "");
        EXPECT_EQ(ReadHive(), text);
    }
}

// With Software open for reading only, the lookup turns to Medisoft directly under the root. The
// value "/srv/software" must then never appear, although it is there to be read.
TEST_F(PracticePath, SoftwareRefusedFallsBackToMedisoftUnderTheRoot) {
    const std::string refused =
        kHeader + "\n[HKEY_CURRENT_USER\\Software]\n; access=read\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"/srv/software\"\n";
    WriteHive(refused);
    EXPECT_EQ(GetCurrentPracticePath(), ""); // no HKEY_CURRENT_USER\Medisoft
    const std::string withRoot =
        refused + "\n[HKEY_CURRENT_USER\\Medisoft]\n\"Current Practice\"=\"/srv/root\"\n";
    WriteHive(withRoot);
    EXPECT_EQ(GetCurrentPracticePath(), "/srv/root");
    EXPECT_EQ(ReadHive(), withRoot);
}

// A registry that cannot be written is a "Software" that cannot be created: passed over in
// silence, the lookup going on under the root key. A hive that cannot be read is reported.
TEST_F(PracticePath, AnUnwritableRegistryIsPassedOverAndTheLookupGoesOnUnderTheRoot) {
    // The hive has no Software key, so the lookup has to write before it can go on, and that write
    // is what fails in the folder that may not be written.
    const std::string rootValue =
        kHeader + "\n[HKEY_CURRENT_USER\\Medisoft]\n\"Current Practice\"=\"/srv/root\"\n";
    // Each outcome: the folder, or "error: " and the message.
    const OutOfReach cases[] = {
        {"a configuration folder that may not be written, no hive", HiveOutOfReach::ConfigFolderReadOnly, ""},
        {"a configuration folder that is a file, no hive", HiveOutOfReach::ConfigFolderIsAFile, ""},
        {"a readable hive without Software in a folder that may not be written",
         HiveOutOfReach::HiveFolderReadOnly, "/srv/root"},
        {"a hive that may not be read", HiveOutOfReach::HiveUnreadable,
         "error: cannot read {hive}: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts both endings into one string, in the form the table's outcomes have.
        const HiveProbe probe = ProbeOutOfReach(c.how, rootValue, [this] {
            std::string path;
            const std::string error = Failure(&path);
            return error.empty() ? path : "error: " + error;
        });
        EXPECT_EQ(probe.outcome, probe.Expected(c.outcome));
    }
}

// Guards against a remembered result: a change to the hive must show in the very next call.
TEST_F(PracticePath, EachCallReadsTheRegistryAnew) {
    WriteHive(kMedisoft + "\"Current Practice\"=\"/srv/one\"\n");
    EXPECT_EQ(GetCurrentPracticePath(), "/srv/one");
    WriteHive(kMedisoft + "\"Current Practice\"=\"/srv/two\"\n");
    EXPECT_EQ(GetCurrentPracticePath(), "/srv/two");
}

// The lookup's four calls (create "Software", open "Medisoft", two queries) parse the hive
// once, also when the first of them writes "Software" into it.
TEST_F(PracticePath, TheLookupParsesTheHiveOnce) {
    struct Case {
        std::string hive;
        std::string result;
    };
    const Case cases[] = {
        {kMedisoft + "\"Current Practice\"=\"/srv/practice\"\n", "/srv/practice"},
        {kHeader + "\n[HKEY_CURRENT_USER\\Other]\n\"Current Practice\"=\"/srv/other\"\n",
         ""}, // writes Software
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hive);
        WriteHive(c.hive);
        // The count runs on for the whole process, so only its growth during the call is compared.
        const std::size_t parsed = HiveParseCountForTesting();
        EXPECT_EQ(GetCurrentPracticePath(), c.result);
        EXPECT_EQ(HiveParseCountForTesting() - parsed, 1u);
    }
}

// The lookup asks for the value's size first and for its data second, and the value may change in
// between. The stored "/srv/practice" has 13 characters: "/s" and "/srv/PRACTICE" still fit, while
// the 34 characters of the longer folder do not. A number would fit too, but its type is refused,
// so the type must also be checked after the data is read.
TEST_F(PracticePath, AValueChangedBetweenSizeAndReadIsTheReadErrorUnlessItStillFits) {
    struct Case {
        std::string changed; // the value's line after the size query; "" removes it
        std::string result;
        std::string error;
    };
    const Case cases[] = {
        {"\"Current Practice\"=\"/srv/a-much-longer-practice-folder\"\n", "",
         "Failed to get data for 'Current Practice'"},
        {"", "", "Failed to get data for 'Current Practice'"},
        {"\"Current Practice\"=\"/s\"\n", "/s", ""},
        {"\"Current Practice\"=\"/srv/PRACTICE\"\n", "/srv/PRACTICE", ""}, // same size, new bytes
        {"\"Current Practice\"=dword:00000001\n", "", "Invalid data type for 'Current Practice'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed);
        WriteHive(kMedisoft + "\"Current Practice\"=\"/srv/practice\"\n");
        int queries = 0;
        // The hook swaps the hive while the lookup is under way. Counting its calls shows below
        // that the lookup does not start over when the value has changed.
        SetRegQueryHookForTesting([&] {
            ++queries;
            WriteHive(kMedisoft + c.changed);
        });
        std::string result = "(not set)";
        EXPECT_EQ(Failure(&result), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(queries, 1);
        // The hook holds references to this pass's case and counter, so it is taken away before
        // they go out of scope.
        SetRegQueryHookForTesting(nullptr);
    }
}

TEST_F(PracticePath, AMalformedHiveIsReportedAndLeftAlone) {
    // The hive itself holds a single backslash after "C:", as the doubling here is only C++
    // escaping. The line is the sixth, as the message below says.
    const std::string bad = kMedisoft + "\"Current Practice\"=\"C:\\Medisoft\"\n";
    WriteHive(bad);
    EXPECT_EQ(Failure(), HiveFile().string() +
                             ":6: a backslash in quotes must be doubled (\\\\) or escape a quote (\\\")");
    EXPECT_EQ(ReadHive(), bad);
}

TEST_F(PracticePath, TheReaderClosesItsKeyAndKeepsItsSettings) {
    {
        // The inner scope ends the reader's life, so the count after it shows whether the
        // destructor closed the key.
        TRegIniFile reader("Software");
        EXPECT_EQ(reader.RootKey(), HKEY_CURRENT_USER);
        EXPECT_EQ(reader.Access(), KEY_ALL_ACCESS);
        EXPECT_NE(reader.CurrentKey(), nullptr);
        EXPECT_EQ(RegOpenKeyCountForTesting(), 1u);
    }
    EXPECT_EQ(RegOpenKeyCountForTesting(), 0u);
    WriteHive(kHeader + "[HKEY_CURRENT_USER\\Software]\n; access=none\n");
    // A key that cannot be opened does not make the constructor raise. The reader then has no
    // current key and answers each read here with the given default.
    TRegIniFile refused("Software");
    EXPECT_EQ(refused.CurrentKey(), nullptr);
    EXPECT_EQ(refused.ReadString("Medisoft", "Current Practice", "default"), "default");
}

class DictionaryLogin : public test_support::TempProfileTest {
protected:
    // The permissions are set explicitly, as those of a newly written file depend on the umask and
    // the reading refuses a file that others may read or change.
    void WriteLogin(std::string_view text, std::filesystem::perms perms) const {
        WriteFile(DictionaryLoginFile(), text);
        std::filesystem::permissions(DictionaryLoginFile(), perms);
    }
    // The message of the Exception that ReadDictionaryLogin raises, "" when it reads the file.
    static std::string Failure() {
        // Only the message is kept; a login that was read without an error is dropped.
        try {
            ReadDictionaryLogin();
        } catch (const Exception& e) {
            return e.Message();
        }
        return "";
    }
};

constexpr auto kOwnerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// A missing file is no error. The user name is then unset, which differs from the empty name that
// a line "Username=" gives.
TEST_F(DictionaryLogin, WithoutAFileThereIsNoUserNameAndNoPassword) {
    const TDictionaryLogin login = ReadDictionaryLogin();
    EXPECT_FALSE(login.Username.has_value());
    EXPECT_TRUE(login.Password.Empty());
    EXPECT_EQ(DictionaryLoginFile(), Config() / "dorvina" / "dorvina.conf");
}

TEST_F(DictionaryLogin, ReadsTheUserNameTrimmedAndThePasswordAsItStands) {
    // The user name loses blanks and tabs at both ends, while the password keeps everything after
    // the first "=" up to the line end, so "s3cr=t" stays whole. Of two passwords the later one
    // counts, and "#" begins a comment only at the start of a line, after blanks at most.
    struct Case {
        std::string text;
        std::optional<std::string> username;
        std::string password;
    } const cases[] = {
        {"Username=frontdesk\nPassword=s3cr=t\n", "frontdesk", "s3cr=t"},
        {"# the practice's login\n\n  Password = with blanks inside  \r\n", std::nullopt,
         " with blanks inside  "},
        {"Username=\n", "", ""},
        {"\xEF\xBB\xBFUsername=bom\nPassword=pw", "bom", "pw"}, // a byte-order mark; no last line end
        {"Password=trailing blank \nUsername= spaced user \t\r\n", "spaced user", "trailing blank "},
        {"Password=\tboth ends\t\r\n", std::nullopt, "\tboth ends\t"},
        {"Password=#no comment\n  # a comment\n", std::nullopt, "#no comment"},
        {"Password=first\nPassword=second\r\n", std::nullopt, "second"},
        {"Password=a\rb\r\r\n", std::nullopt, "a\rb\r"}, // only the line end's CR goes
        {"\r\n \t\nPassword=\r\n", std::nullopt, ""},
        {"Password=caf\xC3\xA9 \xE2\x82\xAC\n", std::nullopt, "caf\xC3\xA9 \xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteLogin(c.text, kOwnerOnly);
        const TDictionaryLogin login = ReadDictionaryLogin();
        EXPECT_EQ(login.Username, c.username);
        EXPECT_EQ(login.Password.View(), c.password);
        EXPECT_EQ(ReadFile(DictionaryLoginFile()), c.text);
    }
}

// A file that cannot be used is refused at once, with a message that names it and holds none of
// its bytes, and it stays as it was.
TEST_F(DictionaryLogin, ABadFileIsRefusedAtOnceAndLeftAlone) {
    namespace fs = std::filesystem;
    const fs::path file = DictionaryLoginFile();
    // Returns a function instead of writing at once, because the table is built before any case's
    // folder exists. It holds copies of the path and the text, so it can outlive this call.
    const auto write = [file](std::string text) {
        return [file, text] {
            WriteFile(file, text);
            fs::permissions(file, kOwnerOnly);
        };
    };
    // In the literals "\0002" is a NUL followed by the digit 2, and 29 and 28 are the byte counts
    // that keep the text behind it. The oversized file holds 17 + 65536 bytes and is otherwise
    // well formed, so its size alone is the reason for the refusal.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string error; // after "The configuration file <file> "
    } const cases[] = {
        {"a NUL byte in the password", write(std::string("Username=u\nPassword=hunter\0002\n", 29)),
         "has a line 2 that holds a NUL byte"},
        {"a NUL byte in a comment", write(std::string("# hunter\0002\nPassword=hunter2\n", 28)),
         "has a line 1 that holds a NUL byte"},
        {"a misspelt key", write("Username=a\nPasword=hunter2\n"),
         "has a line 2 that is not Username=... or Password=..."},
        {"a line without a value", write("Password\n"),
         "has a line 1 that is not Username=... or Password=..."},
        {"a byte-order mark after the start", write("Username=a\n\xEF\xBB\xBFPassword=hunter2\n"),
         "has a line 2 that is not Username=... or Password=..."},
        {"a FIFO", [file] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "is not a regular file"},
        {"a folder", [file] { fs::create_directory(file); }, "is not a regular file"},
        {"a symbolic link",
         [file, write] {
             // The link's target is a file that would be accepted, so the refusal is due to the
             // link itself.
             write("Password=hunter2\n")();
             fs::rename(file, file.string() + ".target");
             fs::create_symlink(file.string() + ".target", file);
         },
         "cannot be read: Too many levels of symbolic links"},
        {"more than 64 KiB", write("Password=hunter2\n" + std::string(64 * 1024, '#')), "is too large"},
        {"readable by the group",
         [file, write] {
             write("Password=hunter2\n")();
             // Adds one bit to the owner-only mode, giving 0640; the next case gives 0602.
             fs::permissions(file, fs::perms::group_read, fs::perm_options::add);
         },
         "may be read or changed by other users than its owner; allow only its owner (chmod 600)"},
        {"writable by others",
         [file, write] {
             write("Password=hunter2\n")();
             fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
         },
         "may be read or changed by other users than its owner; allow only its owner (chmod 600)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass removes the folder at its end, so it is made anew here.
        fs::create_directories(file.parent_path());
        c.make();
        // symlink_status looks at the link itself, where status would describe its target.
        const auto type = fs::symlink_status(file).type();
        const auto perms = fs::symlink_status(file).permissions();
        // Only a regular file is read here, since reading the FIFO would block the test itself.
        const std::string bytes = fs::is_regular_file(fs::symlink_status(file)) ? ReadFile(file) : "";
        // Should the reading wait for a writer of a FIFO, it is let go after a while and the
        // case fails rather than hanging.
        std::promise<void> read;
        bool waited = false;
        // Opening the FIFO for writing lets a blocked reader's open return, and closing it again
        // gives that reader the end of the file. The flag is read only after the join, so the two
        // threads do not race for it.
        std::thread release([&, future = read.get_future()] {
            if (future.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
                waited = true;
                ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
            }
        });
        const std::string message = Failure();
        // Must come before the join: it wakes the helper at once, which would otherwise sit out
        // its ten seconds in every case.
        read.set_value();
        release.join();
        EXPECT_FALSE(waited) << "the reading waited for a writer";
        EXPECT_EQ(message, "The configuration file " + file.string() + " " + c.error);
        EXPECT_EQ(message.find("hunter"), std::string::npos);
        EXPECT_EQ(fs::symlink_status(file).type(), type);
        EXPECT_EQ(fs::symlink_status(file).permissions(), perms);
        if (type == fs::file_type::regular) {
            EXPECT_EQ(ReadFile(file), bytes);
        }
        // The next case needs an empty place, as mkfifo and create_symlink fail on a name that is
        // taken.
        fs::remove_all(file.parent_path());
    }
}

TEST_F(DictionaryLogin, AFileOfAnotherUserIsRefusedNamingWhoMustOwnIt) {
    WriteLogin("Password=hunter2\n", kOwnerOnly);
    // Picks a user id that differs from the one running the test, whichever that is.
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    // A group of -1 leaves the group as it is.
    if (::chown(DictionaryLoginFile().c_str(), other, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "only root can give the file to another user here";
    const std::string message = Failure();
    const std::string lead =
        "The configuration file " + DictionaryLoginFile().string() + " belongs to another user, ";
    // rfind from position 0 can match only at the start, so this checks that the message begins
    // with the lead.
    EXPECT_EQ(message.rfind(lead, 0), 0u) << message;
    EXPECT_NE(message.find("(uid " + std::to_string(other) +
                           "); it must belong to the user who runs the program, "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("(uid " + std::to_string(::geteuid()) + ")"), std::string::npos) << message;
    // chmod cannot change who owns a file, so that advice would lead the user astray.
    EXPECT_EQ(message.find("chmod"), std::string::npos) << message;
    EXPECT_EQ(message.find("hunter2"), std::string::npos);
}
