#include "Vesmark.h"

#include "Exception.h"
#include "RegIniFile.h"
#include "UserFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}
} // namespace

std::filesystem::path DictionaryLoginFile() {
    return UserConfigFolder() / "dorvina.conf";
}

TDictionaryLogin ReadDictionaryLogin() {
    const std::filesystem::path path = DictionaryLoginFile();
    TDictionaryLogin login;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return login; // no configuration: the stored user name and no password
        throw Exception("The configuration file " + path.string() +
                        " cannot be read: " + std::strerror(errno));
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw Exception("The configuration file " + path.string() + " is not a regular file");
    // It may hold the dictionary password: refuse it when anyone but its owner may read it.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw Exception(
            "The configuration file " + path.string() +
            " may be read or changed by other users than its owner; allow only its owner (chmod 600)");
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0)
            throw Exception("The configuration file " + path.string() +
                            " cannot be read: " + std::strerror(errno));
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > 64 * 1024)
            throw Exception("The configuration file " + path.string() + " is too large");
    }
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string content = Trimmed(line);
        if (content.empty() || content.front() == '#')
            continue;
        const auto equals = content.find('=');
        const std::string key = equals == std::string::npos ? content : Trimmed(content.substr(0, equals));
        if (equals == std::string::npos || (key != "Username" && key != "Password"))
            throw Exception("The configuration file " + path.string() + " has a line " +
                            std::to_string(number) + " that is not Username=... or Password=...");
        std::string value = Trimmed(content.substr(equals + 1));
        if (key == "Username")
            login.Username = std::move(value);
        else
            login.Password = std::move(value);
    }
    return login;
}
