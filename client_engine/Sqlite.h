#pragma once
// Thin RAII owners of SQLite connections and prepared statements, used by the engine and
// the practice tool. A failing SQLite call throws SqliteError with SQLite's own text.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// A stored value as SQLite gives it: null, integer, real or text (blobs read as text).
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool IsNull(const Value& value) {
    return std::holds_alternative<std::monostate>(value);
}

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int Code() const { return code_; } // the primary result code
private:
    int code_;
};

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    // One step: true while a row is there. Throws on failure (the statement is then reset).
    bool Step();
    void Reset(); // resets and clears the bindings
    void Bind(int parameter, const Value& value);
    void BindInt(int parameter, std::int64_t value);
    void BindText(int parameter, std::string_view value);
    Value Column(int column) const;
    void ColumnInto(int column, Value& into) const; // reuses the storage of a text already there
    std::int64_t ColumnInt(int column) const;
    std::string ColumnText(int column) const;
    bool Prepared() const { return statement_ != nullptr; }

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    sqlite3* db_ = nullptr;
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

class Database {
public:
    enum class Mode { ReadWrite, ReadOnly, Create };
    Database(const std::filesystem::path& file, Mode mode);
    Database(Database&&) noexcept = default;
    Database& operator=(Database&&) noexcept = default;

    void Exec(const std::string& sql);
    Statement Prepare(std::string_view sql) { return Statement(db_.get(), sql); }
    std::int64_t Changes() const;
    bool IsReadOnly() const;
    // WAL, synchronous=NORMAL and a busy timeout, as every engine connection uses.
    void ConfigureForSharing();
    sqlite3* Handle() const { return db_.get(); }

private:
    friend class WriteTransaction;
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    void Run(Statement& statement, const char* sql); // prepared once, kept
    std::unique_ptr<sqlite3, Closer> db_;
    // The statements of WriteTransaction, prepared at first use; finalized before the close.
    Statement begin_, commit_;
};

// One write transaction, begun IMMEDIATE: the write lock is taken at once (waiting out other
// writers within the busy timeout), so that what it reads stays as read until it commits.
// Rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void Commit();

private:
    Database& db_;
    bool open_ = true;
};

// An identifier in double quotes with embedded quotes doubled: safe for any name.
std::string QuoteIdentifier(std::string_view name);

// Removes a database file with its -wal, -shm and -journal files, as far as they exist:
// what a failed creation leaves behind.
void RemoveDatabaseFiles(const std::filesystem::path& file);

} // namespace engine
