#include "RegIniFile.h"

namespace {

// Closes an open key when it goes out of scope; the result of the close is of no use then.
class KeyCloser {
public:
    explicit KeyCloser(HKEY key) : key_(key) {}
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;
    ~KeyCloser() { RegCloseKey(key_); }

private:
    HKEY key_;
};

// A hive file that cannot be read is no missing key: it is reported, not read as empty. One
// that cannot be written (ERROR_CANTWRITE) only fails the create, which is passed over.
void RaiseOnBrokenHive(LONG result) {
    if (result == ERROR_BADDB)
        throw ERegistryException(RegLastHiveErrorText());
}

std::string Formatted(const char* format, const std::string& name) {
    std::string text(format);
    text.replace(text.find("%s"), 2, name);
    return text;
}

} // namespace

TRegIniFile::TRegIniFile(const std::string& FileName, REGSAM AAccess)
    : fileName_(FileName), access_(AAccess) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(rootKey_, fileName_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_,
                                  nullptr, &key, nullptr);
    RaiseOnBrokenHive(result);
    if (result == ERROR_SUCCESS)
        currentKey_ = key;
}

TRegIniFile::~TRegIniFile() {
    if (currentKey_)
        RegCloseKey(currentKey_);
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) {
    HKEY section = nullptr;
    LONG result = RegOpenKeyExA(currentKey_ ? currentKey_ : rootKey_, Section.c_str(), 0, access_, &section);
    RaiseOnBrokenHive(result);
    if (result != ERROR_SUCCESS)
        return Default;
    KeyCloser closer(section);

    DWORD size = 0;
    result = RegQueryValueExA(section, Ident.c_str(), nullptr, nullptr, nullptr, &size);
    RaiseOnBrokenHive(result);
    if (result != ERROR_SUCCESS)
        return Default;
    if (size == 0)
        return {};

    std::string text(size, '\0');
    DWORD type = REG_NONE;
    DWORD got = size;
    result =
        RegQueryValueExA(section, Ident.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &got);
    if (result != ERROR_SUCCESS)
        throw ERegistryException(Formatted("Failed to get data for '%s'", Ident));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(Formatted("Invalid data type for '%s'", Ident));
    text.resize(got); // the value may have shrunk since its size was taken
    return text.substr(0, text.find('\0'));
}
