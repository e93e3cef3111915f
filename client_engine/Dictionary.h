#pragma once
// The data dictionary (see FORMATS.md): a SQLite database of the tables "dd_tables",
// "dd_users" and "dd_rights", with the users' passwords stored only as Argon2id hashes.
// Dictionary is an open one, living as long as the dictionary connection that opened it;
// CreateDictionary and AddDictionaryUser write one.

#include "Sqlite.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct DictionaryTable {
    std::string name;         // the name tables are opened by, e.g. "OHAPP.ADT"
    std::string file;         // relative to the dictionary's folder, e.g. "OHAPP.ADT"
    std::string defaultIndex; // empty when none
};

struct DictionaryUser {
    std::string name;
    std::string password;
    std::vector<std::string> changeableTables; // names of dd_tables the user may change
};

class Dictionary {
public:
    explicit Dictionary(const std::filesystem::path& file); // throws Error

    // Refuses an unknown user or a wrong password (AE_LOGIN_FAILED).
    void Login(const std::string& user, std::string_view password);
    // The table of that name, matched without regard to case, exactly or, for a name
    // ending in ".ADT", without that extension.
    std::optional<DictionaryTable> FindTable(std::string_view name);
    bool MayChange(const std::string& user, const std::string& table);

    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
    Database db_;
};

// Creates a new dictionary file. Passwords are stored only as Argon2id hashes.
void CreateDictionary(const std::filesystem::path& file, const std::vector<DictionaryTable>& tables,
                      const std::vector<DictionaryUser>& users);
// Adds a user to an existing dictionary.
void AddDictionaryUser(Database& dictionary, const DictionaryUser& user);

// The Argon2id hash (libsodium's string form, interactive limits) of a password.
std::string HashPassword(std::string_view password);
// True for an Argon2id hash in that form whose costs (memory, passes, one lane) are at most
// those HashPassword writes: only such a hash may be verified, in bounded time and memory.
bool AcceptablePasswordHash(const std::string& hash);
// Spends the costs the hash names: check AcceptablePasswordHash first.
bool VerifyPassword(const std::string& hash, std::string_view password);

} // namespace engine
