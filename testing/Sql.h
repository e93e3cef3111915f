#pragma once
// SQL on a file as another program would run it: a plain SQLite connection of its own, with no
// code of the engine's.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace test_support {

// One SQLite connection with a busy timeout of five seconds. Every failure throws
// std::runtime_error with SQLite's text.
class Db {
public:
    enum class Mode { ReadWrite, ReadOnly, Create };
    explicit Db(const std::filesystem::path& file, Mode mode = Mode::ReadWrite);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void Exec(const std::string& sql);
    using Row = std::vector<std::optional<std::string>>; // each column as text, null as nullopt
    std::vector<Row> Rows(const std::string& sql);
    long long Int(const std::string& sql); // the one number the query gives
    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Runs `sql` on the SQLite file `file`, creating the file when it is missing.
void Sql(const std::filesystem::path& file, const std::string& sql);

// An SQL string literal.
std::string Quoted(const std::string& text);

// "ok" for a sound file, else SQLite's findings.
std::string IntegrityCheck(const std::filesystem::path& file);

} // namespace test_support
