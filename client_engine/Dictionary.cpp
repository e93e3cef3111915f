#include "Dictionary.h"

#include "Error.h"

#include <sqlite3.h>

namespace engine {
namespace {

Database OpenDictionary(const std::filesystem::path& file) {
    try {
        Database db(file, Database::Mode::ReadWrite);
        db.Prepare("SELECT name, file, default_index FROM dd_tables LIMIT 0");
        db.Prepare("SELECT name, password_hash FROM dd_users LIMIT 0");
        db.Prepare("SELECT user_name, table_name, may_change FROM dd_rights LIMIT 0");
        return db;
    } catch (const SqliteError& e) {
        if (e.Code() == SQLITE_ERROR || e.Code() == SQLITE_NOTADB || e.Code() == SQLITE_CORRUPT)
            Fail(e.Code() == SQLITE_ERROR ? AE_BAD_TABLE : AE_NOT_A_DATABASE,
                 "The file " + file.string() + " is not a data dictionary: " + e.what() + ".");
        Fail(AE_DATABASE_ERROR,
             "The data dictionary " + file.string() + " refused a read: " + e.what() + ".");
    }
}

} // namespace

Dictionary::Dictionary(const std::filesystem::path& file) : file_(file), db_(OpenDictionary(file)) {}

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

std::optional<DictionaryTable> Dictionary::FindTable(std::string_view name) {
    try {
        Statement s = db_.Prepare("SELECT name, file, default_index FROM dd_tables WHERE name = ?1");
        auto find = [&](std::string_view wanted) -> std::optional<DictionaryTable> {
            s.Reset();
            s.BindText(1, wanted);
            if (!s.Step())
                return std::nullopt;
            return DictionaryTable{s.ColumnText(0), s.ColumnText(1), s.ColumnText(2)};
        };
        if (auto table = find(name))
            return table;
        if (name.size() > 4 && UpperAscii(name.substr(name.size() - 4)) == ".ADT")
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
        return s.Step() && s.ColumnInt(0) == 1;
    } catch (const SqliteError& e) {
        Fail(AE_DATABASE_ERROR,
             "The data dictionary " + file_.string() + " refused a read: " + e.what() + ".");
    }
}

} // namespace engine
