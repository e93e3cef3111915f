#pragma once
// Location of the current practice's data: the folder the registry names, and its normal
// form.

#include "Secret.h"

#include <filesystem>
#include <optional>
#include <string>

// The value "Current Practice" of HKEY_CURRENT_USER\Software\Medisoft as text up to its first
// NUL, or "" when the key cannot be opened with full access or the value is missing or has
// no data. Raises ERegistryException when the value's type is not text or its data cannot
// be read. May create the key HKEY_CURRENT_USER\Software; writes nothing else.
std::string GetCurrentPracticePath();

// `path` with one "\" appended unless it is empty or already ends in "\", and with the
// letters a-z upper-cased; every other byte is left as it is.
std::string NormalizePath(std::string path);

// The login for a practice data dictionary, from the user's configuration file
// DictionaryLoginFile(): lines "Username=..." and "Password=..."; '#' starts a comment line. The
// user name loses the blanks at its ends; the password is everything after "Password=" up to
// the line end ("\n" or "\r\n"), blanks included. A UTF-8 byte-order mark may lead the file.
struct TDictionaryLogin {
    std::optional<std::string> Username; // unset: the connection keeps its stored user name
    TSecret Password;                    // empty when none is configured
};

std::filesystem::path DictionaryLoginFile();

// A missing file gives no user name and no password. Raises Exception when the file cannot
// be read, is no regular file, is too large, holds a line of another form or a NUL byte, or
// belongs to another user or may be read or changed by anyone but its owner. The file's bytes
// are read into guarded memory and wiped there; no message holds any of them.
TDictionaryLogin ReadDictionaryLogin();
