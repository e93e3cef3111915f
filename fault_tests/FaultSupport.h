#pragma once
// What the fault tests share: a temporary world for the program (home, per-user configuration
// folder with its registry hive, practice folder), child processes driven through pipes, plain
// SQLite access to the practice files, and snapshots of files to prove that nothing changed.

#include <filesystem>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace fault {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The program's world: HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR of its own, and a practice
// folder named by the registry value "Current Practice".
class World {
public:
    World();
    const fs::path& Root() const { return temp_.Path(); }
    fs::path Practice() const { return Root() / "practice"; }
    fs::path Config() const { return Root() / "config"; }
    fs::path Hive() const { return Config() / "dorvina" / "registry.reg"; }
    fs::path LoginFile() const { return Config() / "dorvina" / "dorvina.conf"; }

    // Writes the hive file as given.
    void WriteHive(const std::string& text) const;
    // A hive whose "Current Practice" (REG_SZ) names `folder`.
    void SetCurrentPractice(const fs::path& folder) const;
    // The dictionary login file, owner-only.
    void WriteLogin(const std::string& user, const std::string& password) const;
    // The environment a child of this world runs in: the parent's, with the world's folders.
    std::vector<std::string> Environment() const;
    // Where the program's standard error goes.
    fs::path ErrorLog() const { return Root() / "stderr.log"; }

private:
    TempFolder temp_;
};

// A child process whose standard input and output are pipes to this process; its standard
// error goes to `errorLog` when one is given (the offscreen platform's chatter), else here.
class Child {
public:
    Child(const fs::path& program, const std::vector<std::string>& arguments,
          const std::vector<std::string>& env, const fs::path& errorLog = {});
    ~Child(); // kills a child still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line the child printed, without its line break; nullopt at the end of its output.
    std::optional<std::string> ReadLine();
    // Closes the child's standard input: the end of its input tells it to stop.
    void CloseInput();
    // True while the child has not ended (it is reaped when it has).
    bool Running();
    // SIGKILL, then reaps it.
    void Kill();
    // Waits for the end; the wait status (as waitpid gives it).
    int Wait();

private:
    int pid_ = -1;
    int status_ = 0;
    FILE* out_ = nullptr;
    int in_ = -1;
};

// Runs the program once (the driver: see DorvinaDriver.cpp) to its end; what it printed.
struct RunResult {
    std::vector<std::string> boxes; // the texts of the failure boxes, in order
    bool shown = false;
    bool ended = false;
    int status = -1;
};
RunResult RunDorvina(const World& world, bool clickStart);

// One SQLite connection. Every failure throws std::runtime_error with SQLite's text.
class Db {
public:
    explicit Db(const fs::path& file, bool readOnly = false);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void Exec(const std::string& sql);
    using Row = std::vector<std::optional<std::string>>;
    std::vector<Row> Rows(const std::string& sql);
    long long Int(const std::string& sql);
    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// "ok" for a sound file, else SQLite's findings.
std::string IntegrityCheck(const fs::path& file);

// Every file under `root` (relative path -> bytes).
std::map<std::string, std::string> Snapshot(const fs::path& root);
std::string ReadFile(const fs::path& file);
void WriteFile(const fs::path& file, const std::string& bytes);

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
