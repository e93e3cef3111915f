/*
 * Wraps SQLite's C interface in two owning types whose destructors close the connection and
 * finalize the statement, with errors raised as Failure. A Db opens and configures one file. A
 * Statement prepares SQL on it, and callers bind values and read columns through its raw handle
 * around Step and Reset.
 */
#pragma once
// SQLite, bare, with nothing of Dorvina's between: the connections and statements of the
// floor, the set-based peer and the driver's own checks.

#include "Bench.h"

#include <cstdint>
#include <sqlite3.h>
#include <string>

namespace bench {

class Db {
public:
    explicit Db(const fs::path& file, bool shared = true) {
        // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. NOMUTEX
        // means that two threads must not use this connection at the same time.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK)
            throw Failure("cannot open " + file.string() + ": " + sqlite3_errmsg(db_));
        sqlite3_busy_timeout(db_, 5000);
        if (shared) // the engine's settings for every table file
            Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY");
    }
    ~Db() { sqlite3_close_v2(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* get() const { return db_; }

    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // Copied first, because sqlite3_free releases the text that `error` points to.
            const std::string message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw Failure(message + " in: " + sql);
        }
    }

    std::int64_t Integer(const std::string& sql) {
        sqlite3_stmt* s = Prepare(sql);
        std::int64_t value = 0;
        if (sqlite3_step(s) == SQLITE_ROW)
            value = sqlite3_column_int64(s, 0);
        // Finalize returns the error of a failed step, so the step needs no check of its own; no
        // row, or NULL, leaves 0.
        const int rc = sqlite3_finalize(s);
        if (rc != SQLITE_OK)
            throw Failure(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        return value;
    }

    // The caller owns the result and must finalize it, as Integer and Statement do.
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            throw Failure(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        return s;
    }

    void Check(int rc, const char* what) const {
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw Failure(std::string(what) + ": " + sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_ = nullptr;
};

struct Statement {
    Statement(Db& db, const std::string& sql) : db_(db), s(db.Prepare(sql)) {}
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Step() {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            return true;
        db_.Check(rc, "step");
        return false;
    }
    // Bindings survive a reset, so only changed parameters need binding again. Resetting also ends
    // the read that an unfinished SELECT holds open.
    void Reset() { sqlite3_reset(s); }

    Db& db_;
    sqlite3_stmt* s;
};

// Attaches the database `file` to `db` as `schema`.
inline void Attach(Db& db, const fs::path& file, const char* schema) {
    // The file name can be bound, but the schema name becomes part of the SQL text and must be a
    // valid identifier: "c" makes the tables reachable as c.MWCAS.
    Statement attach(db, std::string("ATTACH DATABASE ?1 AS ") + schema);
    sqlite3_bind_text(attach.s, 1, file.c_str(), -1, SQLITE_TRANSIENT);
    attach.Step();
}

} // namespace bench
