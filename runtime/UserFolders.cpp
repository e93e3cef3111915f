#include "UserFolders.h"

#include <cstdlib>

std::filesystem::path UserConfigFolder() {
    // XDG: a relative XDG_CONFIG_HOME is invalid and must be ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "dorvina";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".config" / "dorvina";
}
