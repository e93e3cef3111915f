/*
 * Wraps SQLite connections, prepared statements and write transactions so that handles are
 * released by their owners and failures become exceptions. A caller binds parameters, calls Step
 * until it returns false, reads columns only after a Step that returned true, and calls Reset
 * before binding again. A Statement keeps a plain pointer to its connection for error texts, so it
 * must not be stepped or bound once the Database is gone. WriteTransaction runs its BEGIN and
 * COMMIT through statements kept in the Database, which must outlive it.
 */
#include "Sqlite.h"

#include <sqlite3.h>

namespace engine {
namespace {

// The engine is this process's only user of SQLite and reads no memory statistics: without
// them every allocation inside SQLite is spared a global mutex. Set while the process starts,
// before SQLite is initialized; ignored (SQLITE_MISUSE) should it be initialized already.
[[maybe_unused]] const int kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes
// SQLITE_BUSY, 5. Without a connection there is only the general text for the code.
[[noreturn]] void Throw(sqlite3* db, int rc) {
    throw SqliteError(rc & 0xff, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

} // namespace

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const {
    // The result is ignored because it merely repeats the failure of the last step, which Step has
    // already thrown.
    sqlite3_finalize(statement);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and reused. With no tail
    // pointer passed, SQL after the first statement is ignored.
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &raw, nullptr);
    if (rc != SQLITE_OK)
        Throw(db, rc);
    statement_.reset(raw);
}

bool Statement::Step() {
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Copied before the reset, because a later SQLite call may overwrite or free the connection's
    // message.
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(statement_.get());
    throw SqliteError(rc & 0xff, message);
}

// Both calls are needed: sqlite3_reset leaves the bindings in place, and the next run would see
// old values for parameters not bound again.
void Statement::Reset() {
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
}

// Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy the text at once, so
// BindText may pass a temporary. Binding to a statement that was stepped and not reset fails with
// SQLITE_MISUSE.
void Statement::Bind(int parameter, const Value& value) {
    int rc = SQLITE_OK;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(statement_.get(), parameter, *i);
    else if (const auto* d = std::get_if<double>(&value))
        rc = sqlite3_bind_double(statement_.get(), parameter, *d);
    else if (const auto* s = std::get_if<std::string>(&value))
        rc = sqlite3_bind_text(statement_.get(), parameter, s->data(), static_cast<int>(s->size()),
                               SQLITE_TRANSIENT);
    else
        rc = sqlite3_bind_null(statement_.get(), parameter);
    if (rc != SQLITE_OK)
        Throw(db_, rc);
}

void Statement::BindInt(int parameter, std::int64_t value) {
    Bind(parameter, Value(value));
}

void Statement::BindText(int parameter, std::string_view value) {
    Bind(parameter, Value(std::string(value)));
}

Value Statement::Column(int column) const {
    sqlite3_stmt* s = statement_.get();
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return Value(static_cast<std::int64_t>(sqlite3_column_int64(s, column)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(s, column));
    case SQLITE_NULL:
        return Value();
    default: {
        // The text must be fetched before its byte count, since fetching may convert the value and
        // change its size. An empty blob gives a null pointer, read here as an empty string.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        return Value(
            std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, column))));
    }
    }
}

void Statement::ColumnInto(int column, Value& into) const {
    sqlite3_stmt* s = statement_.get();
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        into = static_cast<std::int64_t>(sqlite3_column_int64(s, column));
        return;
    case SQLITE_FLOAT:
        into = sqlite3_column_double(s, column);
        return;
    case SQLITE_NULL:
        into = std::monostate();
        return;
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        const std::string_view read(text ? text : "",
                                    static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
        if (auto* stored = std::get_if<std::string>(&into))
            stored->assign(read);
        else
            into.emplace<std::string>(read);
    }
    }
}

// SQLite converts other types itself, and null reads as 0.
std::int64_t Statement::ColumnInt(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}

std::string Statement::ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
    return std::string(text ? text : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)));
}

void Database::Closer::operator()(sqlite3* db) const {
    // If statements are still open, the v2 close defers the real close until the last of them is
    // finalized.
    sqlite3_close_v2(db);
}

Database::Database(const std::filesystem::path& file, Mode mode) {
    // SQLite then does no locking of its own for this connection, so two threads must not use it
    // at the same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    // Owned before the result is checked, because a failed open usually still returns a handle
    // that must be closed. It is closed during unwinding, after Throw has copied its message.
    db_.reset(raw);
    if (rc != SQLITE_OK)
        Throw(raw, rc);
    sqlite3_busy_timeout(raw, 5000); // writers hold the write lock only for one commit
}

void Database::Exec(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // Copied first, as the text belongs to SQLite and is freed on the next line.
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(rc & 0xff, message);
    }
}

std::int64_t Database::Changes() const {
    return sqlite3_changes64(db_.get());
}

bool Database::IsReadOnly() const {
    return sqlite3_db_readonly(db_.get(), "main") == 1;
}

void Database::ConfigureForSharing() {
    // Switching to WAL writes to the file, so a read-only connection keeps the mode it finds. WAL
    // is recorded in the database, while the two settings below belong to the connection and are
    // set every time.
    if (!IsReadOnly()) {
        Statement mode = Prepare("PRAGMA journal_mode=WAL");
        mode.Step();
    }
    Exec("PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY");
}

// The reset leaves the kept statement ready for the next run. When Step throws, it has already
// reset the statement, so a later call can use it again.
void Database::Run(Statement& statement, const char* sql) {
    if (!statement.Prepared())
        statement = Prepare(sql);
    statement.Step();
    statement.Reset();
}

WriteTransaction::WriteTransaction(Database& db) : db_(db) {
    // If this throws, the object was never built, so its destructor does not run and no rollback
    // is tried.
    db_.Run(db_.begin_, "BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
    // A destructor cannot report a failed rollback; one that SQLite made by itself on the
    // failure (no transaction left open) needs none.
    if (open_ && !sqlite3_get_autocommit(db_.Handle()))
        sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::Commit() {
    db_.Run(db_.commit_, "COMMIT");
    // Reached only when COMMIT succeeded; after a failure open_ stays true and the destructor
    // rolls back what is still open.
    open_ = false;
}

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
        // early.
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    return quoted;
}

void RemoveDatabaseFiles(const std::filesystem::path& file) {
    std::error_code ec;
    // The empty suffix is the database file itself. Passing ec keeps a failed removal from
    // throwing, so the remaining files are still tried.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(file.string() + suffix, ec);
}

} // namespace engine
