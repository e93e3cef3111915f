/*
 * Gives the tests direct access to SQLite files and turns SQLite's error codes into exceptions. A
 * Db holds one connection from constructor to destructor; Exec discards results, Rows collects
 * them as text, and Int builds on Rows. Sql and IntegrityCheck open a connection for a single
 * call.
 */
#include "Sql.h"

#include <sqlite3.h>
#include <stdexcept>

namespace test_support {

Db::Db(const std::filesystem::path& file, Mode mode) {
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY
                      : mode == Mode::Create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                             : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed.
        // The text is copied first, and the destructor will not run after this throw.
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

// Runs only the first statement in `sql`, as sqlite3_prepare_v2 compiles no further.
std::vector<Db::Row> Db::Rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // The type is asked before sqlite3_column_text, which may convert the value. A number
            // 42 arrives as "42".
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

// Needs exactly one row with a non-null first column; further columns are ignored.
long long Db::Int(const std::string& sql) {
    const auto rows = Rows(sql);
    if (rows.size() != 1 || rows[0].empty() || !rows[0][0])
        throw std::runtime_error("no single number from: " + sql);
    return std::stoll(*rows[0][0]);
}

void Sql(const std::filesystem::path& file, const std::string& sql) {
    Db(file, Db::Mode::Create).Exec(sql);
}

// Doubles each apostrophe: O'Neil becomes 'O''Neil'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// Several findings are joined with "; ". A file that cannot be opened gives the error's text
// instead of an exception.
std::string IntegrityCheck(const std::filesystem::path& file) {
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

} // namespace test_support
