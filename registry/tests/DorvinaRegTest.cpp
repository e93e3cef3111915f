// The dorvina-reg command, run as a real process on the test's own hive file.

#include "Files.h"
#include "Hive.h"
#include "RegIniFile.h"
#include "TempProfile.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

using test_support::ReadFile;
using test_support::WriteFile;

namespace {

// A status of -1 means that the command could not be started or did not exit normally.
struct Outcome {
    int status;
    std::string output; // stdout and stderr
};

// Inside single quotes the shell takes everything literally except the quote itself, which is
// written by closing the quotes, adding an escaped one and reopening: it's becomes 'it'\''s'.
// Backslashes in key paths therefore arrive unchanged.
std::string ShellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class DorvinaReg : public test_support::TempProfileTest {
protected:
    static Outcome Command(const std::vector<std::string>& args) {
        std::string line = ShellQuoted(DORVINA_REG_PATH);
        for (const auto& arg : args)
            line += " " + ShellQuoted(arg);
        // With no input to read, a command that asked a question would meet end of file and not
        // hang the test. Error text is merged because popen hands over standard output alone.
        line += " </dev/null 2>&1";
        FILE* pipe = ::popen(line.c_str(), "r");
        if (!pipe)
            return {-1, "popen failed"};
        std::string output;
        char buffer[4096];
        // Reads to end of file before pclose, so output longer than one buffer is collected whole.
        // fread returning 0 ends the loop.
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        // pclose gives a wait status, not an exit code; WEXITSTATUS has a meaning only when
        // WIFEXITED holds.
        int status = ::pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

    // Drops the exit status, so a failed query shows up as error text that differs from the
    // expected listing.
    static std::string Query(const std::string& key, const std::string& value) {
        return Command({"query", key, "/v", value}).output;
    }
};

const std::string kMedisoft = "HKCU\\Software\\Medisoft";

} // namespace

TEST_F(DorvinaReg, TheDemoSetupSetsTheValueTheReaderFinds) {
    Outcome run = Command(
        {"add", kMedisoft, "/v", "Current Practice", "/t", "REG_SZ", "/d", "/path/to/practice", "/f"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "The operation completed successfully.\n");
    // Opens the Software key that the command has just created in another process, which shows
    // that both sides use the same hive file.
    TRegIniFile reader("Software");
    EXPECT_EQ(reader.ReadString("Medisoft", "Current Practice", ""), "/path/to/practice");
    // Asked for in lower case, yet the key and the value are printed with the letter case they
    // were stored with.
    EXPECT_EQ(
        Query("hkey_current_user\\software\\medisoft", "current practice"),
        "\nHKEY_CURRENT_USER\\Software\\Medisoft\n    Current Practice    REG_SZ    /path/to/practice\n\n");
}

TEST_F(DorvinaReg, AddsEveryTypeAndShowsItAsRegDoes) {
    struct Case {
        std::vector<std::string> add; // after "add KEY"
        std::string shown;            // the value's line in query
    };
    // The literals are split after \xA9 because a hex escape takes in every hex digit that
    // follows, and the e of "es" is one. In the multi-string cases \0 typed as two characters
    // separates the strings unless /s names another separator, and query shows \0 either way.
    const Case cases[] = {
        {{"/v", "sz", "/d",
          "D:\\Donn\xC3\xA9"
          "es \"x\""},
         "sz    REG_SZ    D:\\Donn\xC3\xA9"
         "es \"x\""},
        {{"/v", "exp", "/t", "reg_expand_sz", "/d", "%HOME%\\x"}, "exp    REG_EXPAND_SZ    %HOME%\\x"},
        {{"/v", "multi", "/t", "REG_MULTI_SZ", "/d", "a\\0b"}, "multi    REG_MULTI_SZ    a\\0b"},
        {{"/v", "multi2", "/t", "REG_MULTI_SZ", "/s", ";", "/d", "a;b;c"},
         "multi2    REG_MULTI_SZ    a\\0b\\0c"},
        {{"/v", "dw", "/t", "REG_DWORD", "/d", "42"}, "dw    REG_DWORD    0x2a"},
        {{"/v", "dwhex", "/t", "REG_DWORD", "/d", "0xFFFFFFFF"}, "dwhex    REG_DWORD    0xffffffff"},
        {{"/v", "qw", "/t", "REG_QWORD", "/d", "0x100000000"}, "qw    REG_QWORD    0x100000000"},
        {{"/v", "bin", "/t", "REG_BINARY", "/d", "0a1B"}, "bin    REG_BINARY    0A1B"},
        {{"/v", "empty", "/t", "REG_BINARY"}, "empty    REG_BINARY    "},
        {{"/ve", "/d", "default"}, "(Default)    REG_SZ    default"},
    };
    // All cases add to one key and differ in value name, so none overwrites another and the count
    // after the loop can be compared with the table's size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> args = {"add", kMedisoft};
        args.insert(args.end(), c.add.begin(), c.add.end());
        Outcome run = Command(args);
        ASSERT_EQ(run.status, 0) << run.output;
        // The default value has an empty name and is queried with /ve; for the other cases the
        // name is the argument after /v.
        const std::string name = c.add[0] == "/ve" ? "" : c.add[1];
        Outcome query =
            name.empty() ? Command({"query", kMedisoft, "/ve"}) : Command({"query", kMedisoft, "/v", name});
        EXPECT_EQ(query.output, "\nHKEY_CURRENT_USER\\Software\\Medisoft\n    " + c.shown + "\n\n");
    }
    // Values stay in their type through the file: the stored file parses back to what was added.
    const registry::Hive hive = registry::LoadHive(HiveFile());
    EXPECT_EQ(hive.Find({"Software", "Medisoft"})->Values().size(), std::size(cases));
    // REG_MULTI_SZ is stored as UTF-16LE: a and its terminator take four bytes, b and its
    // terminator four more, and two zero bytes end the list, ten in all.
    EXPECT_EQ(hive.Find({"Software", "Medisoft"})->FindValue("multi")->data,
              (std::vector<std::uint8_t>{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
}

TEST_F(DorvinaReg, WrongInputIsAClearErrorAndChangesNothing) {
    // Gives the hive something to lose, and an existing value for the case that adds it again
    // without /f.
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "Current Practice", "/d", "/srv/kept"}).status, 0);
    const std::string before = ReadHive();
    struct Case {
        std::vector<std::string> args;
        // In this table 2 stands for a command line that is wrong in itself, and 1 for a
        // well-formed request that cannot be carried out, such as a missing key or a delete
        // without /f.
        int status;
        // The start of the expected output; the loop compares just this many characters, so an
        // entry may stop in mid-sentence.
        std::string error;
    };
    // Several entries sit just past a limit: 0x100000000 is one more than 32 bits can hold, and
    // the generated key is 513 levels deep where 512 are allowed.
    const Case cases[] = {
        {{}, 2, "ERROR: no command given"},
        {{"frobnicate"}, 2, "ERROR: unknown command 'frobnicate'"},
        {{"add", kMedisoft, "/v", "x", "/t", "REG_FOO"}, 2, "ERROR: unknown type 'REG_FOO'"},
        {{"add", kMedisoft, "/v", "x", "/t", "REG_DWORD", "/d", "12z"},
         2,
         "ERROR: /d: '12z' is no 32-bit number"},
        {{"add", kMedisoft, "/v", "x", "/t", "REG_DWORD", "/d", "0x100000000"},
         2,
         "ERROR: /d: '0x100000000' is no"},
        {{"add", kMedisoft, "/v", "x", "/t", "REG_DWORD"}, 2, "ERROR: REG_DWORD needs /d NUMBER"},
        {{"add", kMedisoft, "/v", "x", "/t", "REG_BINARY", "/d", "abc"},
         2,
         "ERROR: /d: binary data must be an even"},
        {{"add", kMedisoft, "/v", "x", "/t", "REG_BINARY", "/d", "zz"}, 2, "ERROR: /d: 'zz' is no hex byte"},
        {{"add", kMedisoft, "/v", "x", "/d", "\xFF"}, 2, "ERROR: /d: the text is not valid UTF-8 text"},
        {{"add", kMedisoft, "/v", "x\ny"}, 2, "ERROR: a value name cannot hold control characters"},
        {{"add", kMedisoft, "/d", "x"}, 2, "ERROR: name the value with /v NAME"},
        {{"add", kMedisoft, "/v"}, 2, "ERROR: /v needs an argument"},
        {{"add", "HKLM\\Software\\Medisoft", "/v", "x"},
         2,
         "ERROR: only HKCU (HKEY_CURRENT_USER) is kept here"},
        {{"add", "Software\\Medisoft"}, 2, "ERROR: a key must begin with HKCU\\"},
        {{"add", "HKCU" +
                     [] {
                         std::string deep;
                         for (int i = 0; i < 513; ++i)
                             deep += "\\a";
                         return deep;
                     }()},
         2,
         "ERROR: the key is 513 levels below HKEY_CURRENT_USER; a registry key may be at most 512 levels "
         "deep"},
        {{"add", "HKCU\\Software\\\\Medisoft"},
         2,
         "ERROR: the key path 'Software\\\\Medisoft' has an empty key name"},
        {{"add", kMedisoft, "/v", "Current Practice", "/d", "/srv/new"},
         1,
         "ERROR: the value Current Practice exists"},
        {{"query", "HKCU\\Software\\Nothing"},
         1,
         "ERROR: the key HKEY_CURRENT_USER\\Software\\Nothing does not exist"},
        {{"query", kMedisoft, "/v", "nothing"}, 1, "ERROR: the value nothing does not exist"},
        {{"delete", kMedisoft}, 1, "ERROR: not deleted: add /f to delete the key"},
        {{"delete", kMedisoft, "/v", "nothing", "/f"}, 1, "ERROR: the value nothing of"},
        {{"delete", "HKCU", "/f"}, 2, "ERROR: the root key HKEY_CURRENT_USER cannot be deleted"},
        {{"access", kMedisoft, "partial"}, 2, "ERROR: unknown access 'partial'"},
        {{"access", "HKCU", "read"}, 2, "ERROR: the access of HKEY_CURRENT_USER cannot be restricted"},
        {{"import", (Config() / "missing.reg").string()},
         1,
         "ERROR: cannot read " + (Config() / "missing.reg").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Outcome run = Command(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.output.substr(0, c.error.size()), c.error);
        // Compared after each case, so a command that prints the right error but still touches the
        // file fails under its own trace.
        EXPECT_EQ(ReadHive(), before);
    }
}

TEST_F(DorvinaReg, AMalformedImportOrHiveNamesFileAndLineAndChangesNothing) {
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "Current Practice", "/d", "/srv/kept"}).status, 0);
    const std::string before = ReadHive();
    const auto import = Config() / "in.reg";
    WriteFile(import, "Windows Registry Editor Version 5.00\n\n[-HKEY_CURRENT_USER\\Software]\n"
                      "[HKEY_CURRENT_USER\\X]\n\"v\"=hex(7):61,00,0\n");
    Outcome run = Command({"import", import.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "ERROR: " + import.string() + ":5: bad hex byte '0': two hex digits expected\n");
    EXPECT_EQ(ReadHive(), before);

    const std::string bad = before + "\"broken\"=dword:xyz\n";
    WriteHive(bad);
    // The key to add has nothing to do with the broken line; the command fails because the hive
    // must parse as a whole first.
    run = Command({"add", "HKCU\\Other"});
    EXPECT_EQ(run.status, 1);
    const auto brokenLine = std::to_string(std::count(before.begin(), before.end(), '\n') + 1);
    EXPECT_NE(run.output.find(HiveFile().string() + ":" + brokenLine +
                              ": dword: must be followed by 1 to 8 hex digits"),
              std::string::npos)
        << run.output;
    // The broken file is left for its owner to repair, not replaced by whatever could be parsed.
    EXPECT_EQ(ReadHive(), bad);
}

TEST_F(DorvinaReg, ExportDeleteAndImportGiveTheKeysBack) {
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "Current Practice", "/d", "C:\\Medisoft\\Data"}).status, 0);
    ASSERT_EQ(Command({"add", kMedisoft + "\\Sub", "/v", "n", "/t", "REG_DWORD", "/d", "7"}).status, 0);
    // The mark makes the round trip cover access as well as values; it also shows that the delete
    // below is not stopped by a read-only subkey.
    ASSERT_EQ(Command({"access", kMedisoft + "\\Sub", "read"}).status, 0);
    // Taken as a parsed hive, so the final comparison is about keys, values and marks and not
    // about the layout of the text.
    const registry::Hive before = registry::LoadHive(HiveFile());

    const auto file = Config() / "medisoft.reg";
    ASSERT_EQ(Command({"export", kMedisoft, file.string()}).status, 0);
    // Backslashes in string data are doubled, and the access mark is written as a comment line
    // under its key's header. The parent Software gets no header of its own.
    EXPECT_EQ(ReadFile(file),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Medisoft]\n"
              "\"Current Practice\"=\"C:\\\\Medisoft\\\\Data\"\n\n"
              "[HKEY_CURRENT_USER\\Software\\Medisoft\\Sub]\n; access=read\n\"n\"=dword:00000007\n");
    EXPECT_EQ(Command({"export", kMedisoft, file.string()}).status, 1); // exists, no /y
    EXPECT_EQ(Command({"export", kMedisoft, file.string(), "/y"}).status, 0);

    ASSERT_EQ(Command({"delete", kMedisoft, "/f"}).status, 0);
    // Deleting the key takes Sub with it, so what the import restores can come from the exported
    // file alone.
    EXPECT_EQ(registry::LoadHive(HiveFile()).Find({"Software", "Medisoft"}), nullptr);
    ASSERT_EQ(Command({"import", file.string()}).status, 0);
    EXPECT_EQ(registry::LoadHive(HiveFile()), before);
}

// Follows the mark from the command to the reader: full, then read, then full again, with the same
// value asked for each time.
TEST_F(DorvinaReg, AccessMarksAreShownSetAndObeyed) {
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "Current Practice", "/d", "/srv/practice"}).status, 0);
    EXPECT_EQ(Command({"access", kMedisoft}).output, "HKEY_CURRENT_USER\\Software\\Medisoft: full\n");
    // The access word is accepted in upper case and shown in lower case.
    ASSERT_EQ(Command({"access", kMedisoft, "READ"}).status, 0);
    EXPECT_EQ(Command({"access", kMedisoft}).output, "HKEY_CURRENT_USER\\Software\\Medisoft: read\n");
    {
        // The default request is KEY_ALL_ACCESS. Software itself still grants that, so the reader
        // holds its key; the refusal comes when it opens Medisoft, and ReadString answers with the
        // caller's default.
        TRegIniFile reader("Software");
        EXPECT_EQ(reader.ReadString("Medisoft", "Current Practice", "refused"), "refused");
        // KEY_READ asks for no more than the marked key grants, so the same value can be read.
        TRegIniFile readOnly("Software", KEY_READ);
        EXPECT_EQ(readOnly.ReadString("Medisoft", "Current Practice", "refused"), "/srv/practice");
    }
    // A read mark does not keep the access command from lifting it again.
    ASSERT_EQ(Command({"access", kMedisoft, "full"}).status, 0);
    TRegIniFile reader("Software");
    EXPECT_EQ(reader.ReadString("Medisoft", "Current Practice", "refused"), "/srv/practice");
}

TEST_F(DorvinaReg, DeletesValuesAndKeys) {
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "a", "/d", "1"}).status, 0);
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "b", "/d", "2"}).status, 0);
    ASSERT_EQ(Command({"add", kMedisoft, "/ve", "/d", "3"}).status, 0);
    ASSERT_EQ(Command({"delete", kMedisoft, "/v", "A", "/f"}).status, 0);
    // The delete named A and the value was stored as a, so names match without regard to case.
    // Left are b and the default value.
    EXPECT_EQ(registry::LoadHive(HiveFile()).Find({"Software", "Medisoft"})->Values().size(), 2u);
    ASSERT_EQ(Command({"delete", kMedisoft, "/va", "/f"}).status, 0);
    // /va empties the key, the default value included, but the key itself must remain for this
    // Find to have something to return.
    EXPECT_TRUE(registry::LoadHive(HiveFile()).Find({"Software", "Medisoft"})->Values().empty());
    ASSERT_EQ(Command({"delete", "HKCU\\software", "/f"}).status, 0);
    // Removing the sole top-level key leaves a hive equal to a newly made one, with no remains of
    // Medisoft.
    EXPECT_EQ(registry::LoadHive(HiveFile()), registry::Hive{});
}

TEST_F(DorvinaReg, HelpAndPath) {
    Outcome help = Command({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("dorvina-reg add KEY [/v NAME | /ve] [/t TYPE]"), std::string::npos);
    // Asking for help after a command name succeeds, although the key that add needs is absent.
    EXPECT_EQ(Command({"add", "/?"}).status, 0);
    // Ties the process to the test: the path it reports must be the file that the other tests read
    // and write.
    EXPECT_EQ(Command({"path"}).output, HiveFile().string() + "\n");
}

// Hives too deep or too large to be handled key by key, and hive paths that are dangling
// links, as Dorvina's reader (which creates "Software") and dorvina-reg meet them: each works
// or ends in a clear message, and a failure leaves every file as it was.
TEST_F(DorvinaReg, BadHivesWorkOrEndInAClearMessage) {
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    // The header of a key `levels` deep: `first`, then `name` at every level below it.
    auto chain = [](std::size_t levels, const std::string& name, const std::string& first = "") {
        // chain(3, "a", "k0") gives [HKEY_CURRENT_USER\k0\a\a]: one header line that stands for
        // three nested keys.
        std::string key = "[HKEY_CURRENT_USER\\" + (first.empty() ? name : first);
        for (std::size_t i = 1; i < levels; ++i)
            key += "\\" + name;
        return key + "]\n";
    };
    const std::string practice = "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"/srv/p\"\n";
    const std::string done = "The operation completed successfully.\n";
    // Lies outside the hive's own folder, so the loop can clear each of the two folders on its
    // own.
    const auto target = Config() / "kept" / "my.reg";
    // Makes the folder of the link but not that of its target; the case of the missing folder
    // depends on this.
    auto link = [&](const std::filesystem::path& to) {
        std::filesystem::create_directories(HiveFile().parent_path());
        std::filesystem::create_symlink(to, HiveFile());
    };
    // The registry afterwards, read back through the hive's path.
    auto holds = [&](const std::string& practiceFolder) {
        // A failed ASSERT leaves just this lambda, and the test then goes on with its next case.
        const registry::Hive hive = registry::LoadHive(HiveFile());
        const registry::Key* medisoft = hive.Find({"Software", "Medisoft"});
        ASSERT_NE(medisoft, nullptr);
        ASSERT_NE(medisoft->FindValue("Current Practice"), nullptr);
        // The expected bytes go through the same two conversions as the stored ones, so the check
        // need not spell out terminators or encoding.
        EXPECT_EQ(registry::AnsiData(*medisoft->FindValue("Current Practice")),
                  registry::AnsiData({"", REG_SZ, registry::TextData(practiceFolder)}));
    };
    // The add has to write through the link: replacing the link by a regular file would keep the
    // value but fail the first check.
    auto linkKept = [&] {
        EXPECT_TRUE(std::filesystem::is_symlink(HiveFile()));
        EXPECT_TRUE(std::filesystem::is_regular_file(target));
        holds("/srv/added");
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string read;            // the reader's folder, or "error: " and its message
        std::string added;           // what dorvina-reg add prints
        std::function<void()> check; // the files afterwards; none: every file as it was
    };
    const Case cases[] = {
        {"one key 500,000 levels deep (1 MB)", [&] { WriteHive(header + chain(500000, "a")); },
         "error: {hive}:3: the key is 500000 levels below HKEY_CURRENT_USER; a registry key may be at most "
         "512 "
         "levels deep",
         "ERROR: {hive}:3: the key is 500000 levels below HKEY_CURRENT_USER; a registry key may be at most "
         "512 "
         "levels deep\n",
         nullptr},
        {"one key 513 levels deep", [&] { WriteHive(header + practice + "\n" + chain(513, "a")); },
         "error: {hive}:6: the key is 513 levels below HKEY_CURRENT_USER; a registry key may be at most 512 "
         "levels deep",
         "ERROR: {hive}:6: the key is 513 levels below HKEY_CURRENT_USER; a registry key may be at most 512 "
         "levels deep\n",
         nullptr},
        {"2,097,152 keys in chains 512 levels deep (4 MB), as many as a hive may hold",
         [&] {
             // 2,097,152 / 512 = 4096 chains, each under its own k name so that they share no
             // keys. The hive is exactly full, so it can be read, but neither the reader's
             // Software nor the command's key fits any more.
             std::string text = header;
             for (std::size_t i = 0; i < registry::kMaxHiveKeys / 512; ++i)
                 text += chain(512, "a", "k" + std::to_string(i));
             WriteHive(text);
         },
         "", "ERROR: the hive holds more than the 2097152 keys a registry file may hold\n", nullptr},
        {"2,097,153 keys in chains 512 levels deep (4 MB)",
         [&] {
             std::string text = header;
             for (std::size_t i = 0; i <= registry::kMaxHiveKeys / 512; ++i)
                 text += chain(512, "a", "k" + std::to_string(i));
             WriteHive(text);
         },
         "error: {hive}:4099: the hive holds more than the 2097152 keys a registry file may hold",
         "ERROR: {hive}:4099: the hive holds more than the 2097152 keys a registry file may hold\n", nullptr},
        {"one key 512 levels deep of 255-character names (130 KB)",
         [&] { WriteHive(header + chain(512, std::string(255, 'n'))); }, "", done,
         [&] {
             holds("/srv/added");
             const registry::Hive hive = registry::LoadHive(HiveFile());
             // Looked up in upper case although it was written in lower case, at the greatest
             // depth allowed.
             EXPECT_NE(hive.Find(registry::KeyPath(512, std::string(255, 'N'))), nullptr);
             // The single header takes about 512 * 256 = 131,072 bytes. Writing a header for each
             // of its ancestors as well would come to some 33 MB.
             EXPECT_LT(ReadHive().size(), 140000u) << "the text grew faster than the hive";
         }},
        {"100,000 keys (2.7 MB)",
         [&] {
             // The numbers run from 10000000 to 10099999, so each has the eight digits of a full
             // dword.
             std::string text = header + practice;
             for (int i = 0; i < 100000; ++i)
                 text += "\n[HKEY_CURRENT_USER\\Software\\Vendor\\Application " + std::to_string(i) +
                         "]\n\"Setting\"=dword:" + std::to_string(10000000 + i) + "\n";
             WriteHive(text);
         },
         "/srv/p", done,
         [&] {
             holds("/srv/added");
             const registry::Hive hive = registry::LoadHive(HiveFile());
             EXPECT_EQ(hive.Find({"Software", "Vendor"})->Subkeys().size(), 100000u);
             // The last key added, sought in another letter case at each of its three levels.
             EXPECT_NE(hive.Find({"software", "VENDOR", "application 99999"}), nullptr);
         }},
        {"100,000 values in one key",
         [&] {
             std::string text = header + practice;
             for (int i = 0; i < 100000; ++i)
                 text += "\"Value " + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\n";
             WriteHive(text);
         },
         "/srv/p", done,
         [&] {
             holds("/srv/added");
             // The 100,000 numbered values and Current Practice, which the add overwrote and did
             // not double.
             EXPECT_EQ(registry::LoadHive(HiveFile()).Find({"Software", "Medisoft"})->Values().size(),
                       100001u);
         }},
        {"a dangling symbolic link",
         [&] {
             // The target's folder exists but the target does not, so the link dangles until the
             // first write creates the file.
             std::filesystem::create_directories(target.parent_path());
             link(target);
         },
         "", done, linkKept},
        {"a dangling relative symbolic link",
         [&] {
             // A relative link is resolved from the folder that holds it, not from the working
             // directory of the process that follows it.
             std::filesystem::create_directories(target.parent_path());
             link("../kept/my.reg");
         },
         "", done, linkKept},
        {"a symbolic link into a missing folder", [&] { link(target); }, "",
         "ERROR: cannot write {target} (where the symbolic link {hive} leads): No such file or directory\n",
         [&] {
             // The failed write must neither replace the link nor create the folder it points
             // into.
             EXPECT_TRUE(std::filesystem::is_symlink(HiveFile()));
             EXPECT_FALSE(std::filesystem::exists(target.parent_path()));
         }},
    };
    // The table holds marks because the paths are known only at run time; each mark is replaced
    // wherever it occurs in the text.
    auto placed = [&](std::string text) {
        for (const auto& [mark, path] : {std::pair{"{hive}", HiveFile()}, std::pair{"{target}", target}})
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, std::string(mark).size(), path.string());
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folders go, and with them a link left by the case before; remove_all deletes a
        // symbolic link itself and not what it points to.
        std::filesystem::remove_all(HiveFile().parent_path());
        std::filesystem::remove_all(target.parent_path());
        c.make();
        // Taken after make and before the reader, whose constructor may already write by creating
        // Software. In the cases without a check, neither the reader nor the command may change
        // the text.
        const std::string before = ReadHive();
        std::string read;
        try {
            TRegIniFile reader("Software");
            // The empty default makes a missing key or value read as "", which is what the cases
            // expecting no folder compare with.
            read = reader.ReadString("Medisoft", "Current Practice", "");
        } catch (const ERegistryException& error) {
            read = std::string("error: ") + error.what();
        }
        EXPECT_EQ(read, placed(c.read));
        // Runs on the hive as the reader left it, so in the cases that can be written Software
        // already exists by now.
        const Outcome added = Command({"add", kMedisoft, "/v", "Current Practice", "/d", "/srv/added", "/f"});
        EXPECT_EQ(added.output, placed(c.added));
        // The expected status follows from the expected text: success prints the completion line,
        // and every other message in the table goes with 1.
        EXPECT_EQ(added.status, c.added == done ? 0 : 1);
        if (c.check) {
            c.check();
        } else {
            // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of hive text,
            // as EXPECT_EQ would.
            EXPECT_TRUE(ReadHive() == before) << "the hive was changed";
        }
    }
}
