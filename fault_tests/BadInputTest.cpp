// Bad input from outside the program: practice files that are no tables or lack the fields the
// repair reads, a data dictionary that names a missing file or refuses the login, registry
// values of the wrong type, a broken hive, a configuration file that others may read. Each
// case shows exactly its failure boxes (those of the opening, then Start's), the program ends
// normally once the window is closed, and not one byte of any file has changed.

#include "FaultSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace fault;

namespace {

// A small sound practice: 40 appointments, some needing a case.
void SoundPractice(const World& world) {
    Practice({"demo", world.Practice().string(), "--appointments", "40", "--seed", "3"});
    world.SetCurrentPractice(world.Practice());
}

// A new table file in WAL mode, as the engine keeps it: opening it changes no byte.
void MakeTable(const fs::path& file, const std::string& sql) {
    fs::remove(file);
    test_support::Sql(file, "PRAGMA journal_mode=WAL;" + sql);
}

const std::string kIndexOrder =
    "CREATE TABLE ads_index_order (name TEXT PRIMARY KEY COLLATE NOCASE, position INTEGER NOT NULL UNIQUE);";

// An appointment table with these columns, the same few appointments in each.
void Appointments(const World& world, const std::string& columns, const std::string& values) {
    MakeTable(world.Practice() / "OHAPP.ADT", "CREATE TABLE OHAPP (" + columns + ");" + kIndexOrder +
                                                  "INSERT INTO OHAPP VALUES " + values + ";");
}

// A case table with these columns and an index "CHART_CASE" over `indexed`, and appointments
// of its chart "AAA00001" that need a case.
void Cases(const World& world, const std::string& columns, const std::string& indexed,
           const std::string& values) {
    Appointments(world, "\"Chart Number\" CHAR(8) COLLATE RTRIM, \"Case Number\" INTEGER",
                 "('AAA00002', 4), ('AAA00001', 0), ('AAA00001', NULL)");
    MakeTable(world.Practice() / "MWCAS.ADT",
              "CREATE TABLE MWCAS (" + columns + ");" + kIndexOrder +
                  (indexed.empty() ? "" : "CREATE INDEX CHART_CASE ON MWCAS (" + indexed + ");") +
                  "INSERT INTO MWCAS VALUES " + values + ";");
}

const std::string kChart = "\"Chart Number\" CHAR(8) COLLATE RTRIM";
const std::string kCase = "\"Case Number\" INTEGER";
const std::string kCash = "\"Cash Case\" LOGICAL";

std::string Hive(const std::string& currentPractice) {
    return "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\n"
           "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=" +
           currentPractice + "\n";
}

struct Case {
    const char* name;
    std::function<void(const World&)> prepare;
    // The failure boxes in order; "{practice}", "{config}" and "{root}" stand for the world's
    // practice folder, its configuration folder "dorvina" and its root.
    std::vector<std::string> boxes;
};

std::string Expand(std::string text, const World& world) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{practice}", world.Practice().string()},
          {"{config}", (world.Config() / "dorvina").string()},
          {"{root}", world.Root().string()}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), value);
    }
    return text;
}

// What Start shows when the appointment table stayed closed.
const std::string kClosed = "tblOHAPP: Cannot perform this operation on a closed dataset.";
// A registry value of any type but the two text types; no full stop is added after its "'".
const std::string kTypeError = "Invalid data type for 'Current Practice'";

// Runs the program on the prepared world: exactly the expected boxes, a normal end, and not one
// file of the practice or of the configuration changed, added or removed.
void ExpectBoxesAndNoChange(const Case& c) {
    SCOPED_TRACE(c.name);
    World world;
    c.prepare(world);
    if (::testing::Test::HasFatalFailure())
        return;
    const auto practice =
        fs::exists(world.Practice()) ? Snapshot(world.Practice()) : decltype(Snapshot({})){};
    const auto config = Snapshot(world.Config());
    const RunResult run = RunDorvina(world, true);
    std::vector<std::string> expected;
    for (const auto& box : c.boxes)
        expected.push_back(Expand(box, world));
    EXPECT_EQ(run.boxes, expected);
    EXPECT_TRUE(run.shown);
    EXPECT_TRUE(run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    if (fs::exists(world.Practice())) {
        const auto now = Snapshot(world.Practice());
        EXPECT_EQ(now.size(), practice.size());
        for (const auto& [name, bytes] : practice)
            EXPECT_TRUE(now.count(name) && now.at(name) == bytes) << name << " changed";
    }
    EXPECT_TRUE(Snapshot(world.Config()) == config) << "the configuration folder changed";
}

} // namespace

TEST(BadInput, EachShowsItsFailureAndChangesNothing) {
    const Case cases[] = {
        {"an appointment file that is not a database",
         [](const World& w) {
             SoundPractice(w);
             WriteFile(w.Practice() / "OHAPP.ADT", std::string(3000, 'x') + "\n");
         },
         {"tblOHAPP: Error 6013: The file {practice}/OHAPP.ADT is not a table file: file is not a database.",
          kClosed}},
        {"a truncated appointment file",
         [](const World& w) {
             Practice({"demo", w.Practice().string(), "--appointments", "3000", "--seed", "3"});
             w.SetCurrentPractice(w.Practice());
             const std::string bytes = ReadFile(w.Practice() / "OHAPP.ADT");
             WriteFile(w.Practice() / "OHAPP.ADT", bytes.substr(0, bytes.size() / 2));
         },
         {"tblOHAPP: Error 6013: The file {practice}/OHAPP.ADT is not a table file: database disk image is "
          "malformed.",
          kClosed}},
        {"a truncated case file",
         [](const World& w) {
             Practice({"demo", w.Practice().string(), "--appointments", "3000", "--seed", "3"});
             w.SetCurrentPractice(w.Practice());
             const std::string bytes = ReadFile(w.Practice() / "MWCAS.ADT");
             WriteFile(w.Practice() / "MWCAS.ADT", bytes.substr(0, bytes.size() / 2));
         },
         {"tblMWCAS: Error 6013: The file {practice}/MWCAS.ADT is not a table file: database disk image is "
          "malformed.",
          "tblMWCAS: Cannot perform this operation on a closed dataset."}},
        {"appointments without \"Chart Number\"",
         [](const World& w) {
             SoundPractice(w);
             Appointments(w, kCase, "(0), (NULL), (-1)");
         },
         {"tblOHAPP: Field 'Chart Number' not found.", "tblOHAPP: Field 'Chart Number' not found."}},
        {"appointments without \"Case Number\"",
         [](const World& w) {
             SoundPractice(w);
             Appointments(w, kChart, "('AAA00001'), ('AAA00002')");
         },
         {"tblOHAPP: Field 'Case Number' not found.", "tblOHAPP: Field 'Case Number' not found."}},
        {"cases without \"Chart Number\"",
         [](const World& w) {
             SoundPractice(w);
             Cases(w, kCase + ", " + kCash, "\"Case Number\"", "(1, 0)");
         },
         {"tblMWCAS: Not a valid index field name:Chart Number;Case Number.",
          "tblMWCAS: Cannot perform this operation on a closed dataset."}},
        {"cases without \"Case Number\"",
         [](const World& w) {
             SoundPractice(w);
             Cases(w, kChart + ", " + kCash, "\"Chart Number\"", "('AAA00001', 0)");
         },
         {"tblMWCAS: Not a valid index field name:Chart Number;Case Number.",
          "tblMWCAS: Cannot perform this operation on a closed dataset."}},
        {"cases without \"Cash Case\"",
         [](const World& w) {
             SoundPractice(w);
             Cases(w, kChart + ", " + kCase, "\"Chart Number\", \"Case Number\"", "('AAA00001', 1)");
         },
         {"tblMWCAS: Field 'Cash Case' not found."}},
        {"a \"Cash Case\" of a numeric type",
         [](const World& w) {
             SoundPractice(w);
             Cases(w, kChart + ", " + kCase + ", \"Cash Case\" INTEGER", "\"Chart Number\", \"Case Number\"",
                   "('AAA00001', 1, 0)");
         },
         {"Cannot access field 'Cash Case' as type Boolean."}},
        {"an appointment \"Case Number\" of text",
         [](const World& w) {
             SoundPractice(w);
             Appointments(w, kChart + ", \"Case Number\" CHAR(8) COLLATE RTRIM", "('AAA00001', 'none')");
         },
         {"'none' is not a valid integer value.", "'none' is not a valid integer value."}},
        {"a case \"Case Number\" of text",
         [](const World& w) {
             SoundPractice(w);
             Cases(w, kChart + ", \"Case Number\" CHAR(8) COLLATE RTRIM, " + kCash,
                   "\"Chart Number\", \"Case Number\"", "('AAA00001', 'first', 0)");
         },
         {"'first' is not a valid integer value."}},
        {"a dictionary naming a missing file",
         [](const World& w) {
             WriteFile(w.Root() / "password", "right\n");
             Practice({"create", w.Practice().string(), "--dictionary", "--user", "user", "--password-file",
                       (w.Root() / "password").string()});
             fs::remove(w.Practice() / "MWCAS.ADT");
             w.SetCurrentPractice(w.Practice());
             w.WriteLogin("user", "right");
         },
         {"tblMWCAS: Error 6012: The table file {practice}/MWCAS.ADT that the data dictionary "
          "{practice}/mwddf.add names for the table \"MWCAS\" does not exist.",
          "tblMWCAS: Cannot perform this operation on a closed dataset."}},
        {"a dictionary that is not a database",
         [](const World& w) {
             SoundPractice(w);
             WriteFile(w.Practice() / "mwddf.add", "not a dictionary\n");
             w.WriteLogin("user", "right");
         },
         {"Error 6013: The file {practice}/mwddf.add is not a data dictionary: file is not a database.",
          kClosed}},
        {"a wrong dictionary password",
         [](const World& w) {
             WriteFile(w.Root() / "password", "right\n");
             Practice({"create", w.Practice().string(), "--dictionary", "--user", "user", "--password-file",
                       (w.Root() / "password").string()});
             w.SetCurrentPractice(w.Practice());
             w.WriteLogin("user", "wrong");
         },
         {"Error 6011: The data dictionary {practice}/mwddf.add refused the login of the user \"user\": the "
          "user name or the password is wrong.",
          kClosed}},
        {"a REG_DWORD practice (dword:)",
         [](const World& w) {
             SoundPractice(w);
             w.WriteHive(Hive("dword:0000002a"));
         },
         {kTypeError, kClosed}},
        {"a hive with a broken line",
         [](const World& w) {
             SoundPractice(w);
             w.WriteHive("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Medisoft]\n"
                         "\"Current Practice\"=\"" +
                         w.Practice().string() + "\n");
         },
         {"{config}/registry.reg:4: a quoted text has no closing '\"'", kClosed}},
        {"a dictionary login file that others may read",
         [](const World& w) {
             WriteFile(w.Root() / "password", "secret\n");
             Practice({"create", w.Practice().string(), "--dictionary", "--user", "user", "--password-file",
                       (w.Root() / "password").string()});
             w.SetCurrentPractice(w.Practice());
             w.WriteLogin("user", "secret");
             fs::permissions(w.LoginFile(), fs::perms::group_read | fs::perms::others_read,
                             fs::perm_options::add);
         },
         {"The configuration file {config}/dorvina.conf may be read or changed by other users than its "
          "owner; allow only its owner (chmod 600)",
          kClosed}},
        {"a practice folder that does not exist",
         [](const World& w) { w.SetCurrentPractice(w.Root() / "nowhere"); },
         {"Error 6010: The folder {root}/NOWHERE does not exist.", kClosed}},
    };
    for (const Case& c : cases)
        ExpectBoxesAndNoChange(c);
}

// Every registry type but REG_SZ and REG_EXPAND_SZ, given as hex(N) with the bytes of "/t" in
// UTF-16: REG_NONE, REG_BINARY, REG_DWORD and its big-endian form, REG_LINK, REG_MULTI_SZ, the
// three resource types, REG_QWORD, and a type no registry knows.
TEST(BadInput, ARegistryValueOfEveryOtherTypeIsATypeError) {
    for (const int type : {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x7fff}) {
        char data[40];
        std::snprintf(data, sizeof data, "hex(%x):2f,00,74,00,00,00", type);
        ExpectBoxesAndNoChange({data,
                                [&data](const World& w) {
                                    SoundPractice(w);
                                    w.WriteHive(Hive(data));
                                },
                                {kTypeError, kClosed}});
    }
}
