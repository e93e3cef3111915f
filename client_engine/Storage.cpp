/*
 * Maps table files, which are SQLite databases, to the engine's schema structures and back.
 * ReadSchema finds the single data table through SQLite's catalogue, turns its columns into typed
 * fields, settles which name reaches the rowid, then collects the indexes and sorts them by
 * ads_index_order. CreateTableFile writes the same layout, so what DeclaredType emits has to stay
 * readable by ParseDeclaredType. The two meet through SQLite, which reports a column's type
 * without its COLLATE clause; the collation is therefore checked on its own.
 */
#include "Storage.h"

#include "Error.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <sqlite3.h>

namespace engine {
namespace {

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// "NAME(a)" or "NAME(a,b)": the numbers in the parentheses.
std::optional<std::vector<int>> Arguments(std::string_view text, std::string_view name) {
    // The prefix is compared exactly, so the caller passes upper-cased text. A longer word with
    // the same start falls at the parenthesis test: "CHARACTER(8)" leaves "ACTER(8)", which does
    // not begin with "(".
    if (text.substr(0, name.size()) != name)
        return std::nullopt;
    std::string rest = Trimmed(text.substr(name.size()));
    // The shortest list accepted is one digit in parentheses, such as "(5)"; "()" is refused here.
    if (rest.size() < 3 || rest.front() != '(' || rest.back() != ')')
        return std::nullopt;
    std::vector<int> numbers;
    std::string_view inner = std::string_view(rest).substr(1, rest.size() - 2);
    while (true) {
        const auto comma = inner.find(',');
        // Without a further comma the count is npos, and substr takes all that remains.
        const std::string part = Trimmed(inner.substr(0, comma));
        int value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops quietly at the first character that is no digit, so the end must be
        // reached as well: "8x" is refused. Overflow arrives through ec, a minus sign through the
        // value test, and a trailing comma as in "8," through the empty part.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value < 0)
            return std::nullopt;
        numbers.push_back(value);
        if (comma == std::string_view::npos)
            break;
        inner.remove_prefix(comma + 1);
    }
    return numbers;
}

// Bytes outside a to z pass unchanged, so UTF-8 names stay intact and the locale has no influence.
char UpperChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Tables with these prefixes do not count as data tables; ads_index_order is one of them.
bool IsInternalTable(std::string_view name) {
    const std::string upper = UpperAscii(name);
    return upper.rfind("SQLITE_", 0) == 0 || upper.rfind("ADS_", 0) == 0;
}

} // namespace

std::string UpperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = UpperChar(c);
    return result;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return UpperChar(x) == UpperChar(y); });
}

std::optional<FieldType> ParseDeclaredType(std::string_view declared) {
    // Upper-casing here is what lets Arguments and the comparisons below match exactly: " char(8)
    // " becomes "CHAR(8)".
    const std::string type = UpperAscii(Trimmed(declared));
    if (type == "INTEGER" || type == "INT")
        return FieldType{FieldKind::Integer, 4, 0};
    if (type == "SHORTINT" || type == "SMALLINT")
        return FieldType{FieldKind::ShortInt, 2, 0};
    if (type == "LOGICAL" || type == "BOOLEAN")
        return FieldType{FieldKind::Logical, 1, 0};
    if (type == "DOUBLE" || type == "REAL")
        return FieldType{FieldKind::Double, 8, 0};
    if (type == "DATE")
        return FieldType{FieldKind::Date, 10, 0};
    if (type == "TIME")
        return FieldType{FieldKind::Time, 8, 0};
    // The range check also keeps the cast to unsigned sound. A bare "CHAR" has no argument list
    // and ends as nullopt.
    if (const auto n = Arguments(type, "CHAR"); n && n->size() == 1 && (*n)[0] >= 1 && (*n)[0] <= 65000)
        return FieldType{FieldKind::Character, static_cast<std::uint32_t>((*n)[0]), 0};
    if (const auto n = Arguments(type, "NUMERIC");
        n && !n->empty() && n->size() <= 2 && (*n)[0] >= 1 && (*n)[0] <= 32) {
        const int decimals = n->size() == 2 ? (*n)[1] : 0;
        // The decimals must be fewer than the width: "NUMERIC(8,2)" gives width 8 with 2 decimals,
        // "NUMERIC(8)" gives 0 decimals, and "NUMERIC(2,2)" falls through to nullopt.
        if (decimals < (*n)[0])
            return FieldType{FieldKind::Numeric, static_cast<std::uint32_t>((*n)[0]), decimals};
    }
    return std::nullopt;
}

std::string DeclaredType(const FieldType& type) {
    switch (type.kind) {
    case FieldKind::Character:
        // RTRIM makes SQLite ignore trailing spaces when comparing. ReadSchema refuses a character
        // field without it.
        return "CHAR(" + std::to_string(type.length) + ") COLLATE RTRIM";
    case FieldKind::Integer:
        return "INTEGER";
    case FieldKind::ShortInt:
        return "SHORTINT";
    case FieldKind::Logical:
        return "LOGICAL";
    case FieldKind::Double:
        return "DOUBLE";
    case FieldKind::Numeric:
        return "NUMERIC(" + std::to_string(type.length) + "," + std::to_string(type.decimals) + ")";
    case FieldKind::Date:
        return "DATE";
    case FieldKind::Time:
        return "TIME";
    }
    return "";
}

TableSchema ReadSchema(Database& db, const std::string& file) {
    TableSchema schema;
    bool hasOrderTable = false;
    try {
        // SQLite opens files lazily, so a file that is no database may show itself only at this
        // first read. That is why the query sits inside the try block.
        Statement tables = db.Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
        std::vector<std::string> names;
        while (tables.Step()) {
            const std::string name = tables.ColumnText(0);
            // The order table is noted before the next test drops it from the candidates.
            if (EqualIgnoringCase(name, "ADS_INDEX_ORDER"))
                hasOrderTable = true;
            if (!IsInternalTable(name))
                names.push_back(name);
        }
        if (names.empty())
            Fail(AE_BAD_TABLE, "The file " + file + " holds no table.");
        if (names.size() > 1)
            Fail(AE_BAD_TABLE, "The file " + file + " holds more than one table (\"" + names[0] + "\", \"" +
                                   names[1] + "\").");
        schema.sqlName = names.front();
    } catch (const SqliteError& e) {
        if (e.Code() == SQLITE_NOTADB || e.Code() == SQLITE_CORRUPT)
            Fail(AE_NOT_A_DATABASE, "The file " + file + " is not a table file: " + e.what() + ".");
        Fail(AE_DATABASE_ERROR, "The table file " + file + " refused a read: " + e.what() + ".");
    }

    std::map<std::string, int> byName; // upper-cased field name -> position
    // Sorted by cid because the index segments below use cid values as positions in schema.fields.
    Statement columns = db.Prepare("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid");
    columns.BindText(1, schema.sqlName);
    while (columns.Step()) {
        FieldDef field;
        field.name = columns.ColumnText(0);
        const std::string declared = columns.ColumnText(1);
        const auto type = ParseDeclaredType(declared);
        if (!type)
            Fail(AE_BAD_TABLE, "The field \"" + field.name + "\" of the table file " + file +
                                   " has the type \"" + declared + "\", which the engine does not know.");
        field.type = *type;
        if (field.type.kind == FieldKind::Character) {
            const char* collation = nullptr;
            // The declared type text lacks the collation, so SQLite is asked for it. A pointer
            // that stays null counts as not RTRIM.
            sqlite3_table_column_metadata(db.Handle(), "main", schema.sqlName.c_str(), field.name.c_str(),
                                          nullptr, &collation, nullptr, nullptr, nullptr);
            if (!collation || !EqualIgnoringCase(collation, "RTRIM"))
                Fail(AE_BAD_TABLE, "The character field \"" + field.name + "\" of the table file " + file +
                                       " is not declared COLLATE RTRIM.");
        }
        byName.emplace(UpperAscii(field.name), static_cast<int>(schema.fields.size()));
        schema.fields.push_back(std::move(field));
    }
    // A field bearing one of these names hides SQLite's alias for the rowid. With a field "RowId",
    // the name chosen is "_rowid_".
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        if (!byName.count(UpperAscii(candidate))) {
            schema.rowid = candidate;
            break;
        }
    }
    try {
        if (schema.rowid.empty())
            throw SqliteError(SQLITE_ERROR, "no name reaches the record number");
        // Preparing is enough: SQLite resolves the column name then, and fails for a table made
        // WITHOUT ROWID.
        db.Prepare("SELECT " + schema.rowid + " FROM " + QuoteIdentifier(schema.sqlName) + " LIMIT 0");
    } catch (const SqliteError& e) {
        Fail(AE_BAD_TABLE, "The table of the file " + file + " has no record numbers: " + e.what() + ".");
    }

    std::map<std::string, std::int64_t> positions; // upper-cased index name -> position
    if (hasOrderTable) {
        Statement order = db.Prepare("SELECT name, position FROM ads_index_order");
        while (order.Step())
            positions[UpperAscii(order.ColumnText(0))] = order.ColumnInt(1);
    }
    Statement list = db.Prepare("SELECT name, partial FROM pragma_index_list(?1)");
    list.BindText(1, schema.sqlName);
    // The condition key = 1 leaves out the rowid column that SQLite appends to the index entries.
    Statement info =
        db.Prepare("SELECT cid, desc, coll FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno");
    while (list.Step()) {
        IndexDef index;
        index.name = list.ColumnText(0);
        if (list.ColumnInt(1) != 0 || UpperAscii(index.name).rfind("SQLITE_", 0) == 0)
            continue; // partial indexes do not cover every record; automatic ones are not the table's own
        // The statement is reused for every index, and SQLite accepts new bindings only after a
        // reset.
        info.Reset();
        info.BindText(1, index.name);
        bool plain = true;
        bool first = true;
        while (info.Step()) {
            const auto cid = info.ColumnInt(0);
            if (cid < 0 || cid >= static_cast<std::int64_t>(schema.fields.size())) {
                plain = false; // an expression or the rowid itself
                continue;
            }
            if (first)
                index.descending = info.ColumnInt(1) != 0;
            first = false;
            index.segments.push_back(static_cast<int>(cid));
            index.collations.push_back(info.ColumnText(2));
        }
        // One unusable column drops the whole index, since the remaining segments would describe a
        // different order.
        if (plain && !index.segments.empty())
            schema.indexes.push_back(std::move(index));
    }
    // With B at position 1, A at 2 and C unlisted, the result is B, A, C. Without an order table,
    // positions is empty and the names alone decide.
    std::stable_sort(schema.indexes.begin(), schema.indexes.end(), [&](const IndexDef& a, const IndexDef& b) {
        const auto pa = positions.find(UpperAscii(a.name));
        const auto pb = positions.find(UpperAscii(b.name));
        if ((pa != positions.end()) != (pb != positions.end()))
            return pa != positions.end(); // listed indexes first
        if (pa != positions.end() && pa->second != pb->second)
            return pa->second < pb->second;
        return UpperAscii(a.name) < UpperAscii(b.name);
    });
    return schema;
}

void CreateTableFile(const std::filesystem::path& file, const std::string& tableName,
                     const std::vector<FieldDef>& fields, const std::vector<IndexSpec>& indexes) {
    // This must come before the try block, whose handler deletes the files at this path and would
    // otherwise remove an existing table.
    if (std::filesystem::exists(file))
        Fail(AE_INVALID_ARGUMENT, "The file " + file.string() + " exists already.");
    try {
        Database db(file, Database::Mode::Create);
        // Comes before BEGIN because SQLite cannot switch to WAL mode inside a transaction.
        db.ConfigureForSharing();
        std::string sql = "BEGIN;\nCREATE TABLE " + QuoteIdentifier(tableName) + " (";
        for (std::size_t i = 0; i < fields.size(); ++i)
            sql += (i ? ", " : "") + QuoteIdentifier(fields[i].name) + " " + DeclaredType(fields[i].type);
        // NOCASE matches the case-blind lookup in ReadSchema: two index names differing only in
        // the case of a to z cannot both be listed.
        sql += ");\nCREATE TABLE ads_index_order (name TEXT PRIMARY KEY COLLATE NOCASE,"
               " position INTEGER NOT NULL UNIQUE);\n";
        for (const IndexSpec& index : indexes) {
            sql += "CREATE INDEX " + QuoteIdentifier(index.name) + " ON " + QuoteIdentifier(tableName) + " (";
            for (std::size_t s = 0; s < index.fields.size(); ++s)
                sql += (s ? ", " : "") + QuoteIdentifier(index.fields[s]) + (index.descending ? " DESC" : "");
            sql += ");\n";
        }
        // The batch leaves its transaction open, so the rows inserted below are committed together
        // with the tables. The INSERT can be prepared only now that its table exists.
        db.Exec(sql);
        Statement order = db.Prepare("INSERT INTO ads_index_order (name, position) VALUES (?1, ?2)");
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            order.Reset();
            order.BindText(1, indexes[i].name);
            // Positions count from 1 in the order given.
            order.BindInt(2, static_cast<std::int64_t>(i + 1));
            order.Step();
        }
        db.Exec("COMMIT;");
    } catch (...) {
        // Unwinding has already destroyed the statement and the database object, so the removal
        // happens after them. The caller then gets the original exception.
        RemoveDatabaseFiles(file);
        throw;
    }
}

} // namespace engine
