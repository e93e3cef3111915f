#pragma once
// An open data dictionary: its tables, users and rights (see FORMATS.md). Lives as long
// as the dictionary connection that opened it.

#include "Sqlite.h"
#include "Storage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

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

} // namespace engine
