#pragma once
// The storage format of a table file (see FORMATS.md): a SQLite database holding one data
// table whose declared column types carry the field types, and whose SQLite indexes are the
// table's indexes, ordered by the "ads_index_order" table. Read by ReadSchema, written by
// CreateTableFile. The data dictionary's format is in Dictionary.h.

#include "Sqlite.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class FieldKind { Character, Integer, ShortInt, Logical, Double, Numeric, Date, Time };

struct FieldType {
    FieldKind kind = FieldKind::Character;
    std::uint32_t length = 0; // characters for Character, Numeric width; else the storage size
    int decimals = 0;         // Numeric only
};

// The text with the letters a to z upper-cased: how names compare without regard to case.
std::string UpperAscii(std::string_view text);
// True when the two texts are equal once a to z are taken as A to Z; compared in place.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The field type a declared column type names ("CHAR(8)", "INTEGER", "LOGICAL"…), or nullopt.
std::optional<FieldType> ParseDeclaredType(std::string_view declared);
// The declared column type for a field type, with COLLATE RTRIM for character fields.
std::string DeclaredType(const FieldType& type);

struct FieldDef {
    std::string name;
    FieldType type;
};

struct IndexDef {
    std::string name;
    std::vector<int> segments;           // field positions (0-based), in segment order
    std::vector<std::string> collations; // of each segment, as the SQLite index compares it
    bool descending = false;
};

struct TableSchema {
    std::string sqlName; // the data table inside the file
    std::string rowid;   // the name that reaches the rowid ("rowid", "_rowid_" or "oid")
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes; // in the table's index order
};

// Reads and checks the schema of an open table file; `file` names it in error texts.
// Throws Error (AE_NOT_A_DATABASE, AE_BAD_TABLE).
TableSchema ReadSchema(Database& db, const std::string& file);

struct IndexSpec {
    std::string name;
    std::vector<std::string> fields;
    bool descending = false;
};

// Creates a new table file (which must not exist yet) with one data table, its indexes
// in the given order, in WAL mode. Throws SqliteError or Error.
void CreateTableFile(const std::filesystem::path& file, const std::string& tableName,
                     const std::vector<FieldDef>& fields, const std::vector<IndexSpec>& indexes);

} // namespace engine
