#include "Vesmark.h"

#include "Exception.h"
#include "FileDescriptor.h"
#include "RegIniFile.h"
#include "Text.h"
#include "UserFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    return UpperCase(path);
}

namespace {

constexpr std::size_t kLoginFileLimit = 64 * 1024;

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string UserText(uid_t uid) {
    std::string name;
    std::vector<char> buffer(16 * 1024);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        name = std::string(found->pw_name) + " ";
    return name + "(uid " + std::to_string(uid) + ")";
}

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& why) {
    throw Exception("The configuration file " + path.string() + " " + why);
}

} // namespace

std::filesystem::path DictionaryLoginFile() {
    return UserConfigFolder() / "dorvina.conf";
}

TDictionaryLogin ReadDictionaryLogin() {
    const std::filesystem::path path = DictionaryLoginFile();
    TDictionaryLogin login;
    // O_NONBLOCK: a FIFO or a device in its place must not hold the opening up; only a
    // regular file is read, and reading one never blocks.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd.IsOpen()) {
        if (errno == ENOENT)
            return login; // no configuration: the stored user name and no password
        Refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        Refuse(path, "is not a regular file");
    // It may hold the dictionary password: refuse it when anyone but its owner may read it.
    if (st.st_uid != ::geteuid())
        Refuse(path, "belongs to another user, " + UserText(st.st_uid) +
                         "; it must belong to the user who runs the program, " + UserText(::geteuid()));
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        Refuse(path,
               "may be read or changed by other users than its owner; allow only its owner (chmod 600)");
    if (st.st_size > static_cast<off_t>(kLoginFileLimit))
        Refuse(path, "is too large");
    // The file's bytes go straight into guarded memory: the password is parsed where it lies.
    TSecret text = TSecret::WithCapacity(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t size = 0;
    for (;;) {
        const ssize_t n = ::read(fd.Get(), text.Data() + size, text.Capacity() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Refuse(path, std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
        if (size == text.Capacity())
            Refuse(path, "changed while it was read");
    }
    text.Resize(size);
    std::string_view rest = text.View();
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const auto lineError = [&](const char* what) {
            Refuse(path, "has a line " + std::to_string(number) + " that " + what);
        };
        if (line.find('\0') != std::string_view::npos)
            lineError("holds a NUL byte");
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        const std::string_view content = line.substr(first);
        const std::size_t equals = content.find('=');
        const std::string_view key = Trimmed(content.substr(0, equals));
        if (equals == std::string_view::npos || (key != "Username" && key != "Password"))
            lineError("is not Username=... or Password=...");
        const std::string_view value = content.substr(equals + 1);
        if (key == "Username")
            login.Username = std::string(Trimmed(value));
        else
            login.Password = TSecret(value); // as it stands: blanks at its ends belong to it
    }
    return login;
}
