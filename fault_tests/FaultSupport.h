#pragma once
// What the fault tests share: a temporary world for the program (a profile of its own with its
// registry hive, and a practice folder), the program run to its end, the practice tool, and
// what the practice files hold as plain SQL sees it. Child processes, SQL on a file and
// snapshots of files come from the tests' support library.

#include "Files.h"
#include "Process.h"
#include "Sql.h"
#include "TempProfile.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fault {

namespace fs = std::filesystem;

using test_support::Child;
using test_support::Db;
using test_support::IntegrityCheck;
using test_support::ReadFile;
using test_support::Snapshot;
using test_support::WriteFile;

// The program's world: a temporary profile of its own (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_RUNTIME_DIR, the registry hive and the login file) and a practice folder named by the
// registry value "Current Practice" (SetCurrentPractice).
class World : public test_support::TempProfile {
public:
    World();
    fs::path Practice() const { return Root() / "practice"; }
    // The environment a child of this world runs in: this process's, on Qt's offscreen platform.
    std::vector<std::string> Environment() const;
    // Where the program's standard error goes.
    fs::path ErrorLog() const { return Root() / "stderr.log"; }
};

// Runs the program once (the driver: see DorvinaDriver.cpp) to its end; what it printed.
struct RunResult {
    std::vector<std::string> boxes; // the texts of the failure boxes, in order
    bool shown = false;
    bool ended = false;
    int status = -1;
};
RunResult RunDorvina(const World& world, bool clickStart);

// The practice tool: `dorvina-practice ARGS...`; fails the test when it does not exit 0.
void Practice(const std::vector<std::string>& arguments);

// Record locks: true when a new connection can lock every record of each table file, in turn.
// `refused` names the first record that could not be locked and the engine's text.
bool AllRecordsLockable(const fs::path& folder, const std::vector<std::string>& tableFiles,
                        std::string& refused);

// Per appointment (by record number), the "Case Number" the repair rule gives it, computed by
// SQL alone from the files as they are: the highest-numbered non-cash case of its chart, else
// its lowest-numbered case; its own value when it needs no case or its chart has none.
std::map<long long, std::optional<long long>> RuleValues(const fs::path& practice);
// Per appointment, all its fields as text (null as nullopt).
std::map<long long, Db::Row> Appointments(const fs::path& practice);

} // namespace fault
