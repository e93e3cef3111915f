/*
 * Opens, queries and creates the SQLite data dictionary that holds tables, users and the right to
 * change a table. Opening probes the expected tables and columns, so the later lookups for logins,
 * tables and rights can rely on them. Those lookups turn SQLite errors into engine error codes
 * that name the file. Passwords are kept as Argon2id strings, and a login checks the costs a
 * stored string names before it spends them on verification. Creating a dictionary writes schema,
 * tables, users and rights in one transaction and removes the file if a step fails.
 */
#include "Dictionary.h"

#include "Error.h"
#include "Storage.h"

#include <charconv>
#include <sodium.h>
#include <sqlite3.h>

namespace engine {
namespace {

Database OpenDictionary(const std::filesystem::path& file) {
    try {
        Database db(file, Database::Mode::ReadWrite);
        // The three statements are prepared but never stepped: compiling one makes SQLite read the
        // schema and resolve each named table and column, so a missing one shows up here and not
        // in a later lookup.
        db.Prepare("SELECT name, file, default_index FROM dd_tables LIMIT 0");
        db.Prepare("SELECT name, password_hash FROM dd_users LIMIT 0");
        db.Prepare("SELECT user_name, table_name, may_change FROM dd_rights LIMIT 0");
        return db;
    } catch (const SqliteError& e) {
        // SQLITE_ERROR is what preparing reports for an unknown table or column, that is, a
        // readable database with another schema. The other two codes mean the file itself cannot
        // be read as a database.
        if (e.Code() == SQLITE_ERROR || e.Code() == SQLITE_NOTADB || e.Code() == SQLITE_CORRUPT)
            Fail(e.Code() == SQLITE_ERROR ? AE_BAD_TABLE : AE_NOT_A_DATABASE,
                 "The file " + file.string() + " is not a data dictionary: " + e.what() + ".");
        Fail(AE_DATABASE_ERROR,
             "The data dictionary " + file.string() + " refused a read: " + e.what() + ".");
    }
}

// The costs of every hash the engine writes, and the most a hash it verifies may name.
constexpr unsigned long long kPasswordOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kPasswordMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void EnsureSodium() {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure and each password function can call this first.
    if (sodium_init() < 0)
        Fail(AE_DATABASE_ERROR, "The password library could not be initialised.");
}

} // namespace

Dictionary::Dictionary(const std::filesystem::path& file) : file_(file), db_(OpenDictionary(file)) {}

// An unknown user leaves the hash unset and gets the same text as a wrong password, so the message
// does not tell which of the two was wrong. The conditions run in order: the hash is verified only
// after its costs were accepted.
void Dictionary::Login(const std::string& user, std::string_view password) {
    std::optional<std::string> hash;
    try {
        Statement s = db_.Prepare("SELECT password_hash FROM dd_users WHERE name = ?1");
        s.BindText(1, user);
        if (s.Step())
            hash = s.ColumnText(0);
    } catch (const SqliteError& e) {
        Fail(AE_DATABASE_ERROR,
             "The data dictionary " + file_.string() + " refused a read: " + e.what() + ".");
    }
    // Anyone who may write the dictionary may write its hashes: a hash naming costs beyond the
    // engine's own (which would stall the login for hours or take gigabytes) is never verified.
    const char* refused = !hash ? "the user name or the password is wrong."
                          : !AcceptablePasswordHash(*hash)
                              ? "the stored password hash is not an Argon2id hash "
                                "within the costs the practice tool writes."
                          : !VerifyPassword(*hash, password) ? "the user name or the password is wrong."
                                                             : nullptr;
    if (refused)
        Fail(AE_LOGIN_FAILED, "The data dictionary " + file_.string() + " refused the login of the user \"" +
                                  user + "\": " + refused);
}

// Tries the name as given first, then without a trailing ".ADT" in any letter case. "orders.adt"
// is looked up whole and then as "orders", so an entry whose own name ends in ".adt" takes
// precedence. The size test keeps a bare ".ADT" from becoming a lookup of the empty name.
std::optional<DictionaryTable> Dictionary::FindTable(std::string_view name) {
    try {
        Statement s = db_.Prepare("SELECT name, file, default_index FROM dd_tables WHERE name = ?1");
        auto find = [&](std::string_view wanted) -> std::optional<DictionaryTable> {
            // The statement serves both lookups; SQLite refuses new bindings on a stepped
            // statement until it is reset.
            s.Reset();
            s.BindText(1, wanted);
            if (!s.Step())
                return std::nullopt;
            // Filled by position, so the column order of the SELECT must match the struct. The
            // name returned is the dictionary's spelling, not the caller's.
            return DictionaryTable{s.ColumnText(0), s.ColumnText(1), s.ColumnText(2)};
        };
        if (auto table = find(name))
            return table;
        if (name.size() > 4 && EqualIgnoringCase(name.substr(name.size() - 4), ".ADT"))
            return find(name.substr(0, name.size() - 4));
        return std::nullopt;
    } catch (const SqliteError& e) {
        Fail(AE_DATABASE_ERROR,
             "The data dictionary " + file_.string() + " refused a read: " + e.what() + ".");
    }
}

bool Dictionary::MayChange(const std::string& user, const std::string& table) {
    try {
        Statement s =
            db_.Prepare("SELECT may_change FROM dd_rights WHERE user_name = ?1 AND table_name = ?2");
        s.BindText(1, user);
        s.BindText(2, table);
        // No row means no right: the short circuit returns false before a column is read.
        return s.Step() && s.ColumnInt(0) == 1;
    } catch (const SqliteError& e) {
        Fail(AE_DATABASE_ERROR,
             "The data dictionary " + file_.string() + " refused a read: " + e.what() + ".");
    }
}

// The result is a NUL-terminated text holding the algorithm, costs, a random salt and the hash.
// Hashing one password twice therefore gives different texts, and they can only be compared
// through VerifyPassword.
std::string HashPassword(std::string_view password) {
    EnsureSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), kPasswordOpsLimit, kPasswordMemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        Fail(AE_DATABASE_ERROR, "There was not enough memory to hash a password.");
    return hash;
}

bool AcceptablePasswordHash(const std::string& hash) {
    EnsureSodium();
    // The check reads the costs the hash names without spending them; a string it cannot
    // read (another algorithm, a bad encoding, too long) is refused.
    if (!hash.starts_with("$argon2id$") ||
        crypto_pwhash_argon2id_str_needs_rehash(hash.c_str(), kPasswordOpsLimit, kPasswordMemLimit) < 0)
        return false;
    // "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<hash>": the decoder above has read
    // every number as a 32-bit one, so that each fits an unsigned long long here.
    const auto number = [&](std::string_view name) {
        // Starts at the largest value, which from_chars leaves alone when it parses nothing. A
        // parameter that is absent thus exceeds each limit below and the hash is refused.
        unsigned long long value = ~0ull;
        if (const std::size_t at = hash.find(name); at != std::string::npos)
            std::from_chars(hash.data() + at + name.size(), hash.data() + hash.size(), value);
        return value;
    };
    // The hash names memory in KiB while the limit is in bytes: 67108864 / 1024 = 65536, so
    // "m=65536,t=2,p=1" passes and "m=131072" does not. Lower costs than the engine's own are
    // accepted.
    return number("$m=") <= kPasswordMemLimit / 1024 && number(",t=") <= kPasswordOpsLimit &&
           number(",p=") == 1;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
    EnsureSodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Inserts the user before the rights, because dd_rights refers to dd_users. It opens no
// transaction, so the rows stand or fall together only inside one the caller began. A table listed
// twice, even in different letter case, violates the primary key CreateDictionary gives dd_rights.
void AddDictionaryUser(Database& dictionary, const DictionaryUser& user) {
    Statement insertUser = dictionary.Prepare("INSERT INTO dd_users (name, password_hash) VALUES (?1, ?2)");
    insertUser.BindText(1, user.name);
    insertUser.BindText(2, HashPassword(user.password));
    insertUser.Step();
    Statement right =
        dictionary.Prepare("INSERT INTO dd_rights (user_name, table_name, may_change) VALUES (?1, ?2, 1)");
    for (const std::string& table : user.changeableTables) {
        right.Reset();
        right.BindText(1, user.name);
        right.BindText(2, table);
        right.Step();
    }
}

void CreateDictionary(const std::filesystem::path& file, const std::vector<DictionaryTable>& tables,
                      const std::vector<DictionaryUser>& users) {
    // Stands outside the try block: the handler below deletes the file, and must not run for one
    // that was there before.
    if (std::filesystem::exists(file))
        Fail(AE_INVALID_ARGUMENT, "The file " + file.string() + " exists already.");
    try {
        Database db(file, Database::Mode::Create);
        db.ConfigureForSharing();
        db.Exec("PRAGMA foreign_keys=ON; BEGIN;"
                "CREATE TABLE dd_tables (name TEXT PRIMARY KEY COLLATE NOCASE, file TEXT NOT NULL,"
                " default_index TEXT NOT NULL DEFAULT '');"
                "CREATE TABLE dd_users (name TEXT PRIMARY KEY COLLATE NOCASE, password_hash TEXT NOT NULL);"
                "CREATE TABLE dd_rights (user_name TEXT NOT NULL COLLATE NOCASE REFERENCES dd_users (name),"
                " table_name TEXT NOT NULL COLLATE NOCASE REFERENCES dd_tables (name),"
                " may_change INTEGER NOT NULL DEFAULT 0 CHECK (may_change IN (0, 1)),"
                " PRIMARY KEY (user_name, table_name));");
        Statement insertTable =
            db.Prepare("INSERT INTO dd_tables (name, file, default_index) VALUES (?1, ?2, ?3)");
        // Tables go in before users, whose rights refer to them by name; a right to a table not in
        // the list fails the whole creation.
        for (const DictionaryTable& table : tables) {
            insertTable.Reset();
            insertTable.BindText(1, table.name);
            insertTable.BindText(2, table.file);
            insertTable.BindText(3, table.defaultIndex);
            insertTable.Step();
        }
        for (const DictionaryUser& user : users)
            AddDictionaryUser(db, user);
        db.Exec("COMMIT;");
    } catch (...) {
        // The statements and the database object are already destroyed by unwinding here, so the
        // files are removed after their use has ended and the caller still gets the first error.
        RemoveDatabaseFiles(file);
        throw;
    }
}

} // namespace engine
