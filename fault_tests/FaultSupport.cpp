#include "FaultSupport.h"

#include "AdsClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fault {

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "dorvina-fault-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored; // a leftover temporary folder is no test failure
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

World::World() {
    fs::create_directories(Root() / "home");
    fs::create_directories(Config() / "dorvina");
    fs::create_directories(Root() / "runtime");
    fs::permissions(Root() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
}

void World::WriteHive(const std::string& text) const {
    WriteFile(Hive(), text);
}

void World::SetCurrentPractice(const fs::path& folder) const {
    std::string escaped;
    for (const char c : folder.string()) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    WriteHive("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"" +
              escaped + "\"\n");
}

void World::WriteLogin(const std::string& user, const std::string& password) const {
    WriteFile(LoginFile(), "Username=" + user + "\nPassword=" + password + "\n");
    fs::permissions(LoginFile(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

std::vector<std::string> World::Environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_RUNTIME_DIR" &&
            name != "QT_QPA_PLATFORM")
            env.push_back(entry);
    }
    env.push_back("HOME=" + (Root() / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + Config().string());
    env.push_back("XDG_RUNTIME_DIR=" + (Root() / "runtime").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

Child::Child(const fs::path& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& env, const fs::path& errorLog) {
    int output[2], input[2];
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    if (!errorLog.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    std::vector<char*> envp;
    for (auto& entry : envCopy)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(input[0]);
    if (rc != 0)
        throw std::runtime_error("posix_spawn " + program.string() + ": " + std::strerror(rc));
    pid_ = pid;
    out_ = ::fdopen(output[0], "r");
    in_ = input[1];
}

Child::~Child() {
    if (pid_ > 0)
        Kill();
    CloseInput();
    if (out_)
        std::fclose(out_);
}

std::optional<std::string> Child::ReadLine() {
    std::string line;
    for (int c; (c = std::fgetc(out_)) != EOF;) {
        if (c == '\n')
            return line;
        line += static_cast<char>(c);
    }
    if (line.empty())
        return std::nullopt;
    return line;
}

void Child::CloseInput() {
    if (in_ >= 0)
        ::close(in_);
    in_ = -1;
}

bool Child::Running() {
    if (pid_ <= 0)
        return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void Child::Kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
}

int Child::Wait() {
    if (pid_ > 0) {
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    return status_;
}

RunResult RunDorvina(const World& world, bool clickStart) {
    Child child(DORVINA_DRIVER, {clickStart ? "start" : "show"}, world.Environment(), world.ErrorLog());
    child.CloseInput();
    RunResult result;
    while (const auto line = child.ReadLine()) {
        if (line->rfind("box: ", 0) == 0)
            result.boxes.push_back(line->substr(5));
        else if (*line == "shown")
            result.shown = true;
        else if (*line == "ended")
            result.ended = true;
    }
    result.status = child.Wait();
    return result;
}

Db::Db(const fs::path& file, bool readOnly) {
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string text = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error(file.string() + ": " + text);
    }
    sqlite3_busy_timeout(db_, 5000);
}

Db::~Db() {
    sqlite3_close(db_);
}

void Db::Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw std::runtime_error(text + " in: " + sql);
    }
}

std::vector<Db::Row> Db::Rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (sqlite3_column_type(statement, i) == SQLITE_NULL)
                row.emplace_back();
            else
                row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    return rows;
}

long long Db::Int(const std::string& sql) {
    const auto rows = Rows(sql);
    if (rows.size() != 1 || rows[0].empty() || !rows[0][0])
        throw std::runtime_error("no single number from: " + sql);
    return std::stoll(*rows[0][0]);
}

std::string IntegrityCheck(const fs::path& file) {
    try {
        Db db(file);
        std::string findings;
        for (const auto& row : db.Rows("PRAGMA integrity_check"))
            findings += (findings.empty() ? "" : "; ") + row[0].value_or("");
        return findings;
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
    }
    return files;
}

void Practice(const std::vector<std::string>& arguments) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    Child tool(DORVINA_PRACTICE, arguments, env);
    tool.CloseInput();
    std::string output;
    while (const auto line = tool.ReadLine())
        output += *line + "\n";
    const int status = tool.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "dorvina-practice failed: " << output;
}

namespace {
std::string LastError() {
    UNSIGNED32 code = 0;
    char text[1024];
    UNSIGNED16 length = sizeof text;
    AdsGetLastError(&code, text, &length);
    return std::to_string(code) + " " + std::string(text, length);
}
} // namespace

bool AllRecordsLockable(const fs::path& folder, const std::vector<std::string>& tableFiles,
                        std::string& refused) {
    ADSHANDLE connection = 0;
    if (AdsConnect60(folder.c_str(), 0, "", "", 0, &connection) != AE_SUCCESS) {
        refused = "connect: " + LastError();
        return false;
    }
    bool all = true;
    for (const auto& name : tableFiles) {
        ADSHANDLE table = 0;
        if (AdsOpenTable(connection, (folder / name).c_str(), nullptr, ADS_ADT, ADS_ANSI,
                         ADS_PROPRIETARY_LOCKING, ADS_CHECKRIGHTS, ADS_SHARED, &table) != AE_SUCCESS) {
            refused = name + ": " + LastError();
            all = false;
            break;
        }
        UNSIGNED32 count = 0;
        AdsGetRecordCount(table, ADS_IGNOREFILTERS, &count);
        for (UNSIGNED32 record = 1; record <= count && all; ++record) {
            if (AdsLockRecord(table, record) != AE_SUCCESS) {
                refused = name + " record " + std::to_string(record) + ": " + LastError();
                all = false;
            }
        }
        AdsCloseTable(table); // releases this handle's locks
        if (!all)
            break;
    }
    AdsDisconnect(connection);
    return all;
}

std::map<long long, std::optional<long long>> RuleValues(const fs::path& practice) {
    Db db(practice / "OHAPP.ADT", true);
    db.Exec("ATTACH DATABASE 'file:" + (practice / "MWCAS.ADT").string() + "?mode=ro' AS c");
    // A case is a cash case when "Cash Case" holds true (1, or one of the texts T, t, Y, y).
    const std::string cases = "FROM c.MWCAS k WHERE k.\"Chart Number\" = a.\"Chart Number\"";
    const std::string sql = "SELECT a.rowid, CASE WHEN trim(coalesce(a.\"Chart Number\", '')) = '' OR "
                            "coalesce(a.\"Case Number\", 0) >= 1 "
                            "THEN a.\"Case Number\" ELSE coalesce("
                            "(SELECT max(k.\"Case Number\") " +
                            cases +
                            " AND coalesce(k.\"Cash Case\" IN (1, 'T', 't', 'Y', 'y'), 0) = 0), "
                            "(SELECT min(k.\"Case Number\") " +
                            cases + "), a.\"Case Number\") END FROM OHAPP a ORDER BY a.rowid";
    std::map<long long, std::optional<long long>> values;
    for (const auto& row : db.Rows(sql))
        values[std::stoll(*row[0])] = row[1] ? std::optional<long long>(std::stoll(*row[1])) : std::nullopt;
    return values;
}

std::map<long long, Db::Row> Appointments(const fs::path& practice) {
    Db db(practice / "OHAPP.ADT", true);
    std::map<long long, Db::Row> rows;
    for (auto& row : db.Rows("SELECT rowid, * FROM OHAPP ORDER BY rowid")) {
        const long long record = std::stoll(*row[0]);
        row.erase(row.begin());
        rows[record] = std::move(row);
    }
    return rows;
}

} // namespace fault
