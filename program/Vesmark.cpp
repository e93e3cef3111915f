#include "Vesmark.h"

#include "RegIniFile.h"

std::string GetCurrentPracticePath() {
    // Opens (or creates) "Software" under HKEY_CURRENT_USER with full access; its destructor
    // closes that key on every way out, an exception's included.
    TRegIniFile reader("Software", KEY_ALL_ACCESS);
    return reader.ReadString("Medisoft", "Current Practice", "");
}

std::string NormalizePath(std::string path) {
    if (path.empty())
        return path;
    if (path.back() != '\\')
        path += '\\';
    for (char& c : path)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
    return path;
}
