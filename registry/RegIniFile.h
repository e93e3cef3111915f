#pragma once
// TRegIniFile: an INI-style view of the registry. The file is a key under the root, opened
// (and created when missing) at construction and closed at destruction; a section is a
// subkey of it and an entry a value of the section. When the file's key cannot be opened
// the reader holds no key and sections are sought directly under the root.

#include "Component.h"
#include "ERegistryException.h"
#include "Registry.h"

#include <string>

class TRegIniFile : public TObject {
public:
    // Root HKEY_CURRENT_USER. A failed open or create of the file's key is not reported (a
    // hive that cannot be created or written among them), except a hive file that exists but
    // cannot be read or parsed, which raises ERegistryException.
    explicit TRegIniFile(const std::string& FileName, REGSAM AAccess = KEY_ALL_ACCESS);
    ~TRegIniFile() override;

    // The text of entry Ident in Section; Default when the section cannot be opened with the
    // reader's access or the entry is missing; "" when it has no data; else REG_SZ or
    // REG_EXPAND_SZ data up to its first NUL, unexpanded. Raises ERegistryException
    // "Failed to get data for '<Ident>'" when the data cannot be read after its size was
    // taken, "Invalid data type for '<Ident>'" for data of any other type.
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);

    const std::string& FileName() const { return fileName_; }
    HKEY RootKey() const { return rootKey_; }
    REGSAM Access() const { return access_; }
    // The file's key, or nullptr when it could not be opened.
    HKEY CurrentKey() const { return currentKey_; }

private:
    std::string fileName_;
    HKEY rootKey_ = HKEY_CURRENT_USER;
    REGSAM access_;
    HKEY currentKey_ = nullptr; // owned: closed by the destructor
};
