#pragma once
// One open table: its own SQLite connection to the table file, the one cursor that the
// table handle and its index handles move, the pending change of the current record, the
// scopes of its indexes and this handle's record locks. Lives from AdsOpenTable to
// AdsCloseTable.
//
// Every move is one statement (prepared once, reused) in its own read transaction that
// fetches only the record it stops on; index moves are keyset seeks on the index columns
// and the rowid, so each costs O(log n).

#include "RecordLocks.h"
#include "Sqlite.h"
#include "Storage.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Table {
public:
    static constexpr int kRecordOrder = -1; // the "index" of moves in record order

    // `refusal`: empty when the user may change the table, else the text of AE_NO_RIGHTS.
    Table(const std::filesystem::path& file, std::string refusal);

    const TableSchema& Schema() const { return schema_; }
    const std::string& File() const { return file_; }

    void GotoTop(int index);
    void GotoBottom(int index);
    void Skip(int index, std::int64_t records);
    void GotoRecord(std::uint32_t record); // 0 or a missing record: no current record, BOF and EOF
    void Refresh(); // AE_NO_CURRENT_RECORD without a current record, or when it no longer exists
    bool AtBof() const { return bof_; }
    bool AtEof() const { return eof_; }
    std::uint32_t RecordNumber() const;
    std::uint32_t RecordCount(int index); // kRecordOrder: the whole table; else within the scope

    void SetScope(int index, bool top, const std::string& key);
    void ClearScope(int index, bool top);

    int FieldIndex(std::string_view name) const; // throws AE_FIELD_NOT_FOUND
    bool HasRecord() const { return current_.has_value(); }
    const Value& FieldValue(int field) const; // the pending value, else the stored one; null without a record
    void SetPending(int field, Value value);
    void CancelUpdate() { pending_.clear(); }
    // Writes the pending change to the current record, which this handle must hold locked,
    // only while the stored row still holds what was last read of it (AE_RECORD_CHANGED
    // otherwise); then reads it back. On any failure nothing is written and the change stays.
    void Write();

    void Lock(std::uint32_t record);   // 0: the current record
    void Unlock(std::uint32_t record); // 0: the current record; a refused release throws
    void UnlockAll();                  // every lock of this handle; a refused release throws
    bool IsLocked(std::uint32_t record) const { return locks_.Holds(record); }

private:
    struct Record {
        std::int64_t rowid = 0;
        std::vector<Value> values;
    };
    struct Scope {
        std::optional<Value> top, bottom;
    };

    Statement& Cached(const std::string& sql);
    template <class BuildSql> Statement& Keyed(int index, std::uint64_t key, BuildSql&& buildSql);
    std::uint64_t MoveKey(int kind, int index, bool ascending) const;
    std::string NextSql(int index, bool ascending, const Record& from) const;
    // Each reads the record it finds into fetched_ and tells whether there was one.
    bool FetchOne(Statement& statement);
    bool First(int index, bool ascending);
    bool Next(int index, bool ascending, const Record& from);
    bool ByRowid(std::int64_t rowid);
    void BindScope(Statement& statement, int index) const;
    std::string ScopeCondition(int index) const;
    std::string SegmentColumn(const IndexDef& index, std::size_t segment) const;
    std::string OrderBy(const IndexDef& index, bool ascending) const;
    void Step(int index, bool forward);
    void Land(bool found, bool atStart);
    std::uint32_t CurrentOr(std::uint32_t record, const char* action) const;
    [[noreturn]] void ReadFailed(const SqliteError& error) const;
    [[noreturn]] void UnlockFailed(std::uint32_t record, int error) const;

    std::string file_;
    Database db_;
    TableSchema schema_;
    std::string refusal_;
    RecordLocks locks_;
    std::string selectList_; // "rowid, "f1", "f2"…"
    std::string from_;       // the quoted data table
    std::optional<Record> current_;
    Record fetched_; // the record of the last fetch, until it lands
    bool bof_ = true;
    bool eof_ = true;
    std::map<int, Value> pending_;
    std::vector<Scope> scopes_;
    std::unordered_map<std::string, Statement> statements_; // by their text
    // The moves' statements: [index + 1] by MoveKey, so that no text is built per move.
    std::vector<std::unordered_map<std::uint64_t, Statement>> moves_;
};

} // namespace engine
