#pragma once
// Location of the current practice's data: the folder Medisoft names in the registry, and
// its normal form.

#include <string>

// The value "Current Practice" of HKEY_CURRENT_USER\Software\Medisoft as text up to its first
// NUL, or "" when the key cannot be opened with full access or the value is missing or has
// no data. Raises ERegistryException when the value's type is not text or its data cannot
// be read. May create the key HKEY_CURRENT_USER\Software; writes nothing else.
std::string GetCurrentPracticePath();

// `path` with one "\" appended unless it is empty or already ends in "\", and with the
// letters a-z upper-cased; every other byte is left as it is.
std::string NormalizePath(std::string path);
