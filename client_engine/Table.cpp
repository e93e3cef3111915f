#include "Table.h"

#include "Error.h"
#include "Fields.h"

#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace engine {
namespace {

Database OpenTableFile(const std::filesystem::path& file) {
    try {
        return Database(file, Database::Mode::ReadWrite);
    } catch (const SqliteError& e) {
        Fail(AE_NOT_A_DATABASE, "The table file " + file.string() + " cannot be opened: " + e.what() + ".");
    }
}

bool IsSimpleName(std::string_view name) {
    if (name.empty())
        return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

} // namespace

Table::Table(const std::filesystem::path& file, std::string refusal)
    : file_(file.string()), db_(OpenTableFile(file)), schema_(ReadSchema(db_, file_)),
      refusal_(std::move(refusal)), locks_(file) {
    try {
        db_.ConfigureForSharing();
    } catch (const SqliteError& e) {
        Fail(AE_DATABASE_ERROR,
             "The table file " + file_ + " cannot be prepared for shared use: " + e.what() + ".");
    }
    from_ = QuoteIdentifier(schema_.sqlName);
    selectList_ = schema_.rowid;
    for (const FieldDef& field : schema_.fields)
        selectList_ += ", " + QuoteIdentifier(field.name);
    scopes_.resize(schema_.indexes.size());
    moves_.resize(schema_.indexes.size() + 1);
    GotoTop(kRecordOrder);
}

void Table::ReadFailed(const SqliteError& error) const {
    Fail(AE_DATABASE_ERROR, "The table file " + file_ + " refused a read: " + error.what() + ".");
}

Statement& Table::Cached(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end())
        found = statements_.emplace(sql, db_.Prepare(sql)).first;
    found->second.Reset();
    return found->second;
}

// Column 0 of every fetch is the rowid, then the fields. The record found is read into
// fetched_, whose values keep their storage from one move to the next.
bool Table::FetchOne(Statement& statement) {
    const bool found = statement.Step();
    if (found) {
        fetched_.rowid = statement.ColumnInt(0);
        fetched_.values.resize(schema_.fields.size());
        for (std::size_t i = 0; i < schema_.fields.size(); ++i)
            statement.ColumnInto(static_cast<int>(i) + 1, fetched_.values[i]);
    }
    statement.Reset();
    return found;
}

std::string Table::SegmentColumn(const IndexDef& index, std::size_t segment) const {
    std::string column =
        QuoteIdentifier(schema_.fields[static_cast<std::size_t>(index.segments[segment])].name);
    const std::string& collation = index.collations[segment];
    if (!collation.empty())
        column += " COLLATE " + (IsSimpleName(collation) ? collation : QuoteIdentifier(collation));
    return column;
}

std::string Table::OrderBy(const IndexDef& index, bool ascending) const {
    const char* direction = ascending ? "" : " DESC";
    std::string order = " ORDER BY ";
    for (std::size_t s = 0; s < index.segments.size(); ++s)
        order += SegmentColumn(index, s) + direction + ", ";
    return order + schema_.rowid + direction;
}

// Parameters: ?1..?n the key of the record moved from, ?(n+1) its rowid, ?(n+2) the top
// and ?(n+3) the bottom of the scope.
std::string Table::ScopeCondition(int index) const {
    const IndexDef& def = schema_.indexes[static_cast<std::size_t>(index)];
    const Scope& scope = scopes_[static_cast<std::size_t>(index)];
    const std::size_t n = def.segments.size();
    const std::string column = SegmentColumn(def, 0);
    // In a descending index the top of the scope is its high end.
    const char* fromTop = def.descending ? " <= ?" : " >= ?";
    const char* fromBottom = def.descending ? " >= ?" : " <= ?";
    std::string condition = "1";
    if (scope.top)
        condition += " AND " + column + fromTop + std::to_string(n + 2);
    if (scope.bottom)
        condition += " AND " + column + fromBottom + std::to_string(n + 3);
    return condition;
}

void Table::BindScope(Statement& statement, int index) const {
    const IndexDef& def = schema_.indexes[static_cast<std::size_t>(index)];
    const Scope& scope = scopes_[static_cast<std::size_t>(index)];
    const int n = static_cast<int>(def.segments.size());
    if (scope.top)
        statement.Bind(n + 2, *scope.top);
    if (scope.bottom)
        statement.Bind(n + 3, *scope.bottom);
}

// The moves' statements are kept by what shapes their text: the kind of move, the index,
// the direction, which ends of the scope are set and, for a step on an index, which
// segments of the key moved from are NULL (bits 5 and up).
namespace {
enum MoveKind : int { kFirst = 1, kNext = 2, kByRowid = 3 };
constexpr int kNullShift = 5;
constexpr std::size_t kNullBits = 64 - kNullShift; // keys with more segments are cached by their text
} // namespace

std::uint64_t Table::MoveKey(int kind, int index, bool ascending) const {
    std::uint64_t key = static_cast<std::uint64_t>(kind) | (ascending ? 4u : 0u);
    if (index != kRecordOrder) {
        const Scope& scope = scopes_[static_cast<std::size_t>(index)];
        key |= (scope.top ? 8u : 0u) | (scope.bottom ? 16u : 0u);
    }
    return key;
}

template <class BuildSql> Statement& Table::Keyed(int index, std::uint64_t key, BuildSql&& buildSql) {
    auto& statements = moves_[static_cast<std::size_t>(index + 1)];
    auto found = statements.find(key);
    if (found == statements.end())
        found = statements.emplace(key, db_.Prepare(buildSql())).first;
    found->second.Reset();
    return found->second;
}

bool Table::First(int index, bool ascending) {
    try {
        Statement& s = Keyed(index, MoveKey(kFirst, index, ascending), [&] {
            if (index == kRecordOrder)
                return "SELECT " + selectList_ + " FROM " + from_ + " ORDER BY " + schema_.rowid +
                       (ascending ? "" : " DESC") + " LIMIT 1";
            return "SELECT " + selectList_ + " FROM " + from_ + " WHERE " + ScopeCondition(index) +
                   OrderBy(schema_.indexes[static_cast<std::size_t>(index)], ascending) + " LIMIT 1";
        });
        if (index != kRecordOrder)
            BindScope(s, index);
        return FetchOne(s);
    } catch (const SqliteError& e) {
        ReadFailed(e);
    }
}

// The statement of a step on an index: a chain of one-row range seeks, deepest level
// first: the same key with a greater rowid, then the same first segments with a greater
// next segment, and so on; NULLs sort first, as SQLite sorts them, and are sought with
// IS / IS NOT NULL. The first seek that finds a record gives its rowid (coalesce stops
// there), and the record is then read by that rowid: no sorting and no temporary tables.
// Parameters: ?1..?n the key of `from`, ?(n+1) its rowid, then the scope's.
std::string Table::NextSql(int index, bool ascending, const Record& from) const {
    const IndexDef& def = schema_.indexes[static_cast<std::size_t>(index)];
    const std::size_t n = def.segments.size();
    const std::string head =
        "(SELECT " + schema_.rowid + " FROM " + from_ + " WHERE " + ScopeCondition(index);
    const std::string tail = OrderBy(def, ascending) + " LIMIT 1)";
    std::string seeks;
    auto add = [&](const std::string& condition) {
        seeks += head + condition + tail + ", ";
    };
    for (std::size_t equal = n + 1; equal-- > 0;) {
        std::string condition;
        for (std::size_t s = 0; s < equal && s < n; ++s)
            condition += " AND " + SegmentColumn(def, s) + " IS ?" + std::to_string(s + 1);
        if (equal == n) {
            add(condition + " AND " + schema_.rowid + (ascending ? " > ?" : " < ?") + std::to_string(n + 1));
            continue;
        }
        const std::string column = SegmentColumn(def, equal);
        const std::string parameter = "?" + std::to_string(equal + 1);
        const bool keyIsNull = IsNull(from.values[static_cast<std::size_t>(def.segments[equal])]);
        if (ascending) {
            // "Not null" as a range, so that the seek starts past the NULLs: every
            // value of a text column is >= '', of any other column >= -Inf.
            const bool text = schema_.fields[static_cast<std::size_t>(def.segments[equal])].type.kind ==
                              FieldKind::Character;
            add(condition + " AND " + column +
                (keyIsNull ? (text ? " >= ''" : " >= -9e999") : " > " + parameter));
        } else if (!keyIsNull) {
            add(condition + " AND " + column + " < " + parameter);
            add(condition + " AND " + column + " IS NULL");
        }
    }
    return "SELECT " + selectList_ + " FROM " + from_ + " WHERE " + schema_.rowid + " = coalesce(" + seeks +
           "NULL)";
}

// The record after `from` in the order of `index` (ascending key order, or descending).
bool Table::Next(int index, bool ascending, const Record& from) {
    try {
        if (index == kRecordOrder) {
            Statement& s = Keyed(index, MoveKey(kNext, index, ascending), [&] {
                return "SELECT " + selectList_ + " FROM " + from_ + " WHERE " + schema_.rowid +
                       (ascending ? " > ?1 ORDER BY " + schema_.rowid
                                  : " < ?1 ORDER BY " + schema_.rowid + " DESC") +
                       " LIMIT 1";
            });
            s.BindInt(1, from.rowid);
            return FetchOne(s);
        }
        const IndexDef& def = schema_.indexes[static_cast<std::size_t>(index)];
        const std::size_t n = def.segments.size();
        Statement* statement = nullptr;
        if (n <= kNullBits) {
            std::uint64_t key = MoveKey(kNext, index, ascending);
            for (std::size_t seg = 0; seg < n; ++seg)
                if (IsNull(from.values[static_cast<std::size_t>(def.segments[seg])]))
                    key |= std::uint64_t{1} << (kNullShift + seg);
            statement = &Keyed(index, key, [&] { return NextSql(index, ascending, from); });
        } else {
            statement = &Cached(NextSql(index, ascending, from));
        }
        Statement& s = *statement;
        for (std::size_t seg = 0; seg < n; ++seg)
            s.Bind(static_cast<int>(seg) + 1, from.values[static_cast<std::size_t>(def.segments[seg])]);
        s.BindInt(static_cast<int>(n) + 1, from.rowid);
        BindScope(s, index);
        return FetchOne(s);
    } catch (const SqliteError& e) {
        ReadFailed(e);
    }
}

bool Table::ByRowid(std::int64_t rowid) {
    try {
        Statement& s = Keyed(kRecordOrder, MoveKey(kByRowid, kRecordOrder, true), [&] {
            return "SELECT " + selectList_ + " FROM " + from_ + " WHERE " + schema_.rowid + " = ?1";
        });
        s.BindInt(1, rowid);
        return FetchOne(s);
    } catch (const SqliteError& e) {
        ReadFailed(e);
    }
}

// Makes the record just fetched (when `found`) the current one; the one left keeps its
// storage for the next fetch.
void Table::Land(bool found, bool atStart) {
    pending_.clear();
    if (found) {
        if (current_)
            std::swap(*current_, fetched_);
        else
            current_ = std::move(fetched_);
        bof_ = eof_ = false;
    } else {
        if (current_) {
            fetched_ = std::move(*current_);
            current_.reset();
        }
        bof_ = atStart;
        eof_ = !atStart;
    }
}

static bool Ascending(const TableSchema& schema, int index, bool forward) {
    return index == Table::kRecordOrder
               ? forward
               : forward != schema.indexes[static_cast<std::size_t>(index)].descending;
}

void Table::GotoTop(int index) {
    Land(First(index, Ascending(schema_, index, true)), true);
    if (!current_)
        bof_ = eof_ = true;
}

void Table::GotoBottom(int index) {
    Land(First(index, Ascending(schema_, index, false)), false);
    if (!current_)
        bof_ = eof_ = true;
}

void Table::Step(int index, bool forward) {
    const bool ascending = Ascending(schema_, index, forward);
    if (current_) {
        Land(Next(index, ascending, *current_), !forward);
    } else if (forward ? bof_ : eof_) {
        // Before the first record a step forward lands on it; past the last, a step back.
        Land(First(index, ascending), !forward);
        if (!current_)
            bof_ = eof_ = true;
    }
}

void Table::Skip(int index, std::int64_t records) {
    if (records == 0) {
        if (current_)
            GotoRecord(RecordNumber()); // reads the record again; gone, it leaves no current record
        return;
    }
    const bool forward = records > 0;
    for (std::int64_t i = 0; i < (forward ? records : -records); ++i) {
        Step(index, forward);
        if (!current_)
            break;
    }
}

void Table::GotoRecord(std::uint32_t record) {
    if (record == 0) {
        Land(false, true);
        bof_ = eof_ = true;
        return;
    }
    Land(ByRowid(record), true);
    if (!current_)
        bof_ = eof_ = true;
}

void Table::Refresh() {
    if (!current_)
        Fail(AE_NO_CURRENT_RECORD, "The table file " + file_ + " has no current record to read again.");
    const std::uint32_t record = RecordNumber();
    GotoRecord(record);
    if (!current_)
        Fail(AE_NO_CURRENT_RECORD,
             "The record " + std::to_string(record) + " of the table file " + file_ + " no longer exists.");
}

std::uint32_t Table::RecordNumber() const {
    if (!current_)
        return 0;
    if (current_->rowid < 1 || current_->rowid > std::numeric_limits<std::uint32_t>::max())
        Fail(AE_VALUE_OUT_OF_RANGE, "The record number " + std::to_string(current_->rowid) +
                                        " of the table file " + file_ +
                                        " is out of the range of record numbers.");
    return static_cast<std::uint32_t>(current_->rowid);
}

std::uint32_t Table::RecordCount(int index) {
    try {
        std::int64_t count = 0;
        if (index == kRecordOrder) {
            Statement& s = Cached("SELECT count(*) FROM " + from_);
            s.Step();
            count = s.ColumnInt(0);
            s.Reset();
        } else {
            Statement& s = Cached("SELECT count(*) FROM " + from_ + " WHERE " + ScopeCondition(index));
            BindScope(s, index);
            s.Step();
            count = s.ColumnInt(0);
            s.Reset();
        }
        return static_cast<std::uint32_t>(
            std::min<std::int64_t>(count, std::numeric_limits<std::uint32_t>::max()));
    } catch (const SqliteError& e) {
        Fail(AE_DATABASE_ERROR,
             "The table file " + file_ + " refused to count its records: " + e.what() + ".");
    }
}

void Table::SetScope(int index, bool top, const std::string& key) {
    const IndexDef& def = schema_.indexes[static_cast<std::size_t>(index)];
    const FieldDef& field = schema_.fields[static_cast<std::size_t>(def.segments[0])];
    Value value;
    switch (field.type.kind) {
    case FieldKind::Character:
    case FieldKind::Date:
    case FieldKind::Time:
        value = Value(key);
        break;
    default: {
        // A key for a numeric or logical first segment is its text, converted as a write would.
        try {
            value = FromString(field, key);
        } catch (const Error& e) {
            Fail(AE_INVALID_ARGUMENT,
                 "The scope key \"" + key + "\" does not fit the index " + def.name + ": " + e.text);
        }
        if (IsNull(value))
            Fail(AE_INVALID_ARGUMENT, "The scope key of the index " + def.name + " is empty.");
    }
    }
    Scope& scope = scopes_[static_cast<std::size_t>(index)];
    (top ? scope.top : scope.bottom) = std::move(value);
}

void Table::ClearScope(int index, bool top) {
    Scope& scope = scopes_[static_cast<std::size_t>(index)];
    (top ? scope.top : scope.bottom).reset();
}

// Compared in place, without regard to case (a to z): no copy per read. A name spelt as
// the table spells it, the usual case, is found by a plain comparison first.
int Table::FieldIndex(std::string_view name) const {
    const auto& fields = schema_.fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (EqualIgnoringCase(fields[i].name, name))
            return static_cast<int>(i);
    Fail(AE_FIELD_NOT_FOUND, "The table file " + file_ + " has no field \"" + std::string(name) + "\".");
}

const Value& Table::FieldValue(int field) const {
    static const Value null;
    if (const auto pending = pending_.find(field); pending != pending_.end())
        return pending->second;
    return current_ ? current_->values[static_cast<std::size_t>(field)] : null;
}

void Table::SetPending(int field, Value value) {
    if (!current_)
        Fail(AE_NO_CURRENT_RECORD, "The table file " + file_ + " has no current record to change.");
    pending_[field] = std::move(value);
}

// Record locks bind only the programs that take them: one that takes none (the sqlite3
// shell, a script, a VACUUM that renumbers the rows) may have changed the row, or put
// another record under its number, since it was read. So in one write transaction the row
// must still hold what was read before the change goes in, and exactly that row changes.
void Table::Write() {
    if (pending_.empty())
        return;
    const std::uint32_t record = RecordNumber();
    if (!current_)
        Fail(AE_NO_CURRENT_RECORD, "The table file " + file_ + " has no current record to write.");
    if (!refusal_.empty())
        Fail(AE_NO_RIGHTS, refusal_);
    if (!locks_.Holds(record))
        Fail(AE_NOT_LOCKED, "The record " + std::to_string(record) + " of the table file " + file_ +
                                " is not locked by this table handle.");
    const auto what = [&] {
        return "The record " + std::to_string(record) + " of the table file " + file_;
    };
    std::string sql = "UPDATE " + from_ + " SET ";
    int parameter = 1;
    for (const auto& change : pending_) {
        sql += (parameter > 1 ? ", " : "") +
               QuoteIdentifier(schema_.fields[static_cast<std::size_t>(change.first)].name) + " = ?" +
               std::to_string(parameter);
        ++parameter;
    }
    sql += " WHERE " + schema_.rowid + " = ?" + std::to_string(parameter);
    bool readBack = false;
    try {
        WriteTransaction transaction(db_);
        if (!ByRowid(current_->rowid))
            Fail(AE_NO_CURRENT_RECORD, what() + " no longer exists.");
        if (fetched_.values != current_->values)
            Fail(AE_RECORD_CHANGED, what() + " was changed by another program since it was read.");
        Statement& s = Cached(sql);
        parameter = 1;
        for (const auto& change : pending_)
            s.Bind(parameter++, change.second);
        s.BindInt(parameter, current_->rowid);
        s.Step();
        s.Reset();
        if (db_.Changes() != 1)
            Fail(AE_DATABASE_ERROR, what() + " was not written: the write would have changed " +
                                        std::to_string(db_.Changes()) + " records instead of one.");
        readBack = ByRowid(current_->rowid);
        transaction.Commit();
    } catch (const SqliteError& e) {
        Fail(AE_DATABASE_ERROR, "The table file " + file_ + " refused the write of record " +
                                    std::to_string(record) + ": " + e.what() + ".");
    }
    pending_.clear();
    if (readBack)
        std::swap(*current_, fetched_);
}

std::uint32_t Table::CurrentOr(std::uint32_t record, const char* action) const {
    if (record != 0)
        return record;
    if (!current_)
        Fail(AE_NO_CURRENT_RECORD,
             "The table file " + file_ + " has no current record to " + std::string(action) + ".");
    return RecordNumber();
}

void Table::Lock(std::uint32_t record) {
    record = CurrentOr(record, "lock");
    if (!refusal_.empty())
        Fail(AE_NO_RIGHTS, refusal_);
    int error = 0;
    switch (locks_.Lock(record, &error)) {
    case RecordLocks::Outcome::Locked:
        return;
    case RecordLocks::Outcome::HeldByOther:
        Fail(AE_RECORD_LOCKED, "The record " + std::to_string(record) + " of the table file " + file_ +
                                   " is locked by another user.");
    case RecordLocks::Outcome::Failed:
        Fail(AE_DATABASE_ERROR, "The record " + std::to_string(record) + " of the table file " + file_ +
                                    " cannot be locked: " + std::strerror(error) + ".");
    }
}

void Table::UnlockFailed(std::uint32_t record, int error) const {
    Fail(AE_DATABASE_ERROR, "The record " + std::to_string(record) + " of the table file " + file_ +
                                " cannot be unlocked: " + std::strerror(error) + "; it stays locked.");
}

void Table::Unlock(std::uint32_t record) {
    record = CurrentOr(record, "unlock");
    int error = 0;
    if (!locks_.Unlock(record, &error))
        UnlockFailed(record, error);
}

void Table::UnlockAll() {
    std::uint32_t record = 0;
    int error = 0;
    if (!locks_.UnlockAll(&record, &error))
        UnlockFailed(record, error);
}

} // namespace engine
