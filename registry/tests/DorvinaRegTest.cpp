// The dorvina-reg command, run as a real process on the test's own hive file.

#include "RegIniFile.h"
#include "TempConfig.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

struct Outcome {
    int status;
    std::string output; // stdout and stderr
};

std::string ShellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class DorvinaReg : public TempConfig {
protected:
    static Outcome Command(const std::vector<std::string>& args) {
        std::string line = ShellQuoted(DORVINA_REG_PATH);
        for (const auto& arg : args)
            line += " " + ShellQuoted(arg);
        line += " </dev/null 2>&1";
        FILE* pipe = ::popen(line.c_str(), "r");
        if (!pipe)
            return {-1, "popen failed"};
        std::string output;
        char buffer[4096];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        int status = ::pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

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
    TRegIniFile reader("Software");
    EXPECT_EQ(reader.ReadString("Medisoft", "Current Practice", ""), "/path/to/practice");
    EXPECT_EQ(
        Query("hkey_current_user\\software\\medisoft", "current practice"),
        "\nHKEY_CURRENT_USER\\Software\\Medisoft\n    Current Practice    REG_SZ    /path/to/practice\n\n");
}

TEST_F(DorvinaReg, AddsEveryTypeAndShowsItAsRegDoes) {
    struct Case {
        std::vector<std::string> add; // after "add KEY"
        std::string shown;            // the value's line in query
    };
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> args = {"add", kMedisoft};
        args.insert(args.end(), c.add.begin(), c.add.end());
        Outcome run = Command(args);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string name = c.add[0] == "/ve" ? "" : c.add[1];
        Outcome query =
            name.empty() ? Command({"query", kMedisoft, "/ve"}) : Command({"query", kMedisoft, "/v", name});
        EXPECT_EQ(query.output, "\nHKEY_CURRENT_USER\\Software\\Medisoft\n    " + c.shown + "\n\n");
    }
    // Values stay in their type through the file: the stored file parses back to what was added.
    const registry::Hive hive = registry::LoadHive(HiveFile());
    EXPECT_EQ(hive.Find({"Software", "Medisoft"})->Values().size(), std::size(cases));
    EXPECT_EQ(hive.Find({"Software", "Medisoft"})->FindValue("multi")->data,
              (std::vector<std::uint8_t>{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
}

TEST_F(DorvinaReg, WrongInputIsAClearErrorAndChangesNothing) {
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "Current Practice", "/d", "/srv/kept"}).status, 0);
    const std::string before = ReadHive();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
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
        {{"import", (Folder() / "missing.reg").string()},
         1,
         "ERROR: cannot read " + (Folder() / "missing.reg").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Outcome run = Command(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.output.substr(0, c.error.size()), c.error);
        EXPECT_EQ(ReadHive(), before);
    }
}

TEST_F(DorvinaReg, AMalformedImportOrHiveNamesFileAndLineAndChangesNothing) {
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "Current Practice", "/d", "/srv/kept"}).status, 0);
    const std::string before = ReadHive();
    const auto import = Folder() / "in.reg";
    WriteFile(import, "Windows Registry Editor Version 5.00\n\n[-HKEY_CURRENT_USER\\Software]\n"
                      "[HKEY_CURRENT_USER\\X]\n\"v\"=hex(7):61,00,0\n");
    Outcome run = Command({"import", import.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "ERROR: " + import.string() + ":5: bad hex byte '0': two hex digits expected\n");
    EXPECT_EQ(ReadHive(), before);

    const std::string bad = before + "\"broken\"=dword:xyz\n";
    WriteHive(bad);
    run = Command({"add", "HKCU\\Other"});
    EXPECT_EQ(run.status, 1);
    const auto brokenLine = std::to_string(std::count(before.begin(), before.end(), '\n') + 1);
    EXPECT_NE(run.output.find(HiveFile().string() + ":" + brokenLine +
                              ": dword: must be followed by 1 to 8 hex digits"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadHive(), bad);
}

TEST_F(DorvinaReg, ExportDeleteAndImportGiveTheKeysBack) {
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "Current Practice", "/d", "C:\\Medisoft\\Data"}).status, 0);
    ASSERT_EQ(Command({"add", kMedisoft + "\\Sub", "/v", "n", "/t", "REG_DWORD", "/d", "7"}).status, 0);
    ASSERT_EQ(Command({"access", kMedisoft + "\\Sub", "read"}).status, 0);
    const registry::Hive before = registry::LoadHive(HiveFile());

    const auto file = Folder() / "medisoft.reg";
    ASSERT_EQ(Command({"export", kMedisoft, file.string()}).status, 0);
    EXPECT_EQ(ReadFile(file),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Medisoft]\n"
              "\"Current Practice\"=\"C:\\\\Medisoft\\\\Data\"\n\n"
              "[HKEY_CURRENT_USER\\Software\\Medisoft\\Sub]\n; access=read\n\"n\"=dword:00000007\n");
    EXPECT_EQ(Command({"export", kMedisoft, file.string()}).status, 1); // exists, no /y
    EXPECT_EQ(Command({"export", kMedisoft, file.string(), "/y"}).status, 0);

    ASSERT_EQ(Command({"delete", kMedisoft, "/f"}).status, 0);
    EXPECT_EQ(registry::LoadHive(HiveFile()).Find({"Software", "Medisoft"}), nullptr);
    ASSERT_EQ(Command({"import", file.string()}).status, 0);
    EXPECT_EQ(registry::LoadHive(HiveFile()), before);
}

TEST_F(DorvinaReg, AccessMarksAreShownSetAndObeyed) {
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "Current Practice", "/d", "/srv/practice"}).status, 0);
    EXPECT_EQ(Command({"access", kMedisoft}).output, "HKEY_CURRENT_USER\\Software\\Medisoft: full\n");
    ASSERT_EQ(Command({"access", kMedisoft, "READ"}).status, 0);
    EXPECT_EQ(Command({"access", kMedisoft}).output, "HKEY_CURRENT_USER\\Software\\Medisoft: read\n");
    {
        TRegIniFile reader("Software");
        EXPECT_EQ(reader.ReadString("Medisoft", "Current Practice", "refused"), "refused");
        TRegIniFile readOnly("Software", KEY_READ);
        EXPECT_EQ(readOnly.ReadString("Medisoft", "Current Practice", "refused"), "/srv/practice");
    }
    ASSERT_EQ(Command({"access", kMedisoft, "full"}).status, 0);
    TRegIniFile reader("Software");
    EXPECT_EQ(reader.ReadString("Medisoft", "Current Practice", "refused"), "/srv/practice");
}

TEST_F(DorvinaReg, DeletesValuesAndKeys) {
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "a", "/d", "1"}).status, 0);
    ASSERT_EQ(Command({"add", kMedisoft, "/v", "b", "/d", "2"}).status, 0);
    ASSERT_EQ(Command({"add", kMedisoft, "/ve", "/d", "3"}).status, 0);
    ASSERT_EQ(Command({"delete", kMedisoft, "/v", "A", "/f"}).status, 0);
    EXPECT_EQ(registry::LoadHive(HiveFile()).Find({"Software", "Medisoft"})->Values().size(), 2u);
    ASSERT_EQ(Command({"delete", kMedisoft, "/va", "/f"}).status, 0);
    EXPECT_TRUE(registry::LoadHive(HiveFile()).Find({"Software", "Medisoft"})->Values().empty());
    ASSERT_EQ(Command({"delete", "HKCU\\software", "/f"}).status, 0);
    EXPECT_EQ(registry::LoadHive(HiveFile()), registry::Hive{});
}

TEST_F(DorvinaReg, HelpAndPath) {
    Outcome help = Command({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("dorvina-reg add KEY [/v NAME | /ve] [/t TYPE]"), std::string::npos);
    EXPECT_EQ(Command({"add", "/?"}).status, 0);
    EXPECT_EQ(Command({"path"}).output, HiveFile().string() + "\n");
}
