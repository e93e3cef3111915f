// dorvina-reg: reads and edits the per-user registry in the manner of Windows' reg command.
// It works on the hive file directly, as its owner: access marks limit programs that use the
// registry interface, not this command.

#include "Hive.h"
#include "Registry.h"
#include "Text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using registry::Hive;
using registry::Key;
using registry::KeyAccess;
using registry::KeyPath;
using registry::Value;

constexpr int kExitFailed = 1; // the operation failed: missing key or value, unreadable hive...
constexpr int kExitUsage = 2;  // the command line is wrong

constexpr const char* kUsage = R"(Usage:
  dorvina-reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
  dorvina-reg query KEY [/v NAME | /ve] [/s]
  dorvina-reg delete KEY [/v NAME | /ve | /va] [/f]
  dorvina-reg import FILE
  dorvina-reg export KEY FILE [/y]
  dorvina-reg access KEY [full | read | none]
  dorvina-reg path
  dorvina-reg --help

  KEY        HKCU or HKEY_CURRENT_USER, then \subkey\... (e.g. "HKCU\Software\Medisoft")
  /v NAME    the value NAME;  /ve  the key's default value;  /va  all values of the key
  /t TYPE    REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,
             REG_BINARY or REG_NONE
  /d DATA    the data: text; a number for REG_DWORD/REG_QWORD (decimal or 0x hex); hex
             digits for REG_BINARY/REG_NONE ("0a1b"); for REG_MULTI_SZ texts separated
             by \0 or by the character given with /s
  /f         add: overwrite an existing value; delete: do not ask
  /s         query: also every key below KEY
  /y         export: overwrite an existing FILE
  import     adds the keys and values of a .reg file ("[-key]" and "name"=- remove)
  export     writes KEY and every key below it as a .reg file
  access     shows or sets the access the key grants to programs: full, read (they may
             read but not open it with full access) or none
  path       shows the registry file

The registry is kept in ${XDG_CONFIG_HOME:-$HOME/.config}/dorvina/registry.reg.
Exit status: 0 done, 1 failed, 2 wrong command line.

Example:
  dorvina-reg add "HKCU\Software\Medisoft" /v "Current Practice" /t REG_SZ /d "/srv/practice" /f
)";

// Raised for a wrong command line and turned into exit status 2 by main, which also points to the
// usage text.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the operation itself (exit status 1).
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command line after its command word: switches and their arguments, and the rest.
struct Arguments {
    std::vector<std::string> positional;
    // Unset and empty mean different things: unset is the key as a whole, empty is its default
    // value.
    std::optional<std::string> valueName; // /v NAME, or "" for /ve
    bool allValues = false;               // /va
    std::optional<std::string> type;      // /t
    std::optional<std::string> data;      // /d
    std::optional<std::string> separator; // /s SEPARATOR (add)
    bool force = false;                   // /f
    bool recurse = false;                 // /s (query)
    bool overwrite = false;               // /y
};

// `allowed` lists the switches the command takes, e.g. {"V", "VE", "F"}. Only those count as
// switches, so that a file path such as /tmp/x.reg stays an argument.
Arguments ParseArguments(const std::string& command, const std::vector<std::string>& words,
                         const std::vector<std::string>& allowed) {
    Arguments args;
    // Takes "/" and "-" alike and ignores case, so "-ve" and "/VE" both give "VE". The name is
    // meaningful only when the result is true. A word that looks like a switch but is not allowed
    // becomes a positional argument, and the command's count of those then usually refuses it.
    auto isSwitch = [&](const std::string& word, std::string& name) {
        if (word.size() < 2 || (word[0] != '/' && word[0] != '-'))
            return false;
        name = UpperCase(word.substr(1));
        for (const auto& option : allowed)
            if (option == name)
                return true;
        return false;
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string name;
        if (!isSwitch(words[i], name)) {
            args.positional.push_back(words[i]);
            continue;
        }
        // Takes the next word whatever it looks like, so "/d /f" stores the text "/f". It moves
        // the loop's index on, so that the operand is not parsed again as a word of its own.
        auto operand = [&]() -> std::string {
            if (i + 1 >= words.size())
                throw UsageError(words[i] + " needs an argument");
            return words[++i];
        };
        // Has to run before operand(), which moves the index: the message would otherwise name the
        // operand instead of the switch.
        auto once = [&](bool already) {
            if (already)
                throw UsageError(words[i] + " is given twice");
        };
        // The three switches exclude each other, so they share one check: "/v A /ve" is refused
        // just like "/v A /v B".
        if (name == "V" || name == "VE" || name == "VA") {
            once(args.valueName.has_value() || args.allValues);
            if (name == "V")
                args.valueName = operand();
            else if (name == "VE")
                args.valueName = "";
            else
                args.allValues = true;
        } else if (name == "T") {
            once(args.type.has_value());
            args.type = operand();
        } else if (name == "D") {
            once(args.data.has_value());
            args.data = operand();
        } else if (name == "S" && command == "ADD") {
            // The same letter has two meanings: add takes a separator after it, while for query it
            // is a plain flag.
            once(args.separator.has_value());
            args.separator = operand();
        } else if (name == "S") {
            args.recurse = true;
        } else if (name == "F") {
            args.force = true;
        } else if (name == "Y") {
            args.overwrite = true;
        }
    }
    return args;
}

void ExpectPositional(const Arguments& args, std::size_t least, std::size_t most, const char* what) {
    if (args.positional.size() < least || args.positional.size() > most)
        throw UsageError(std::string("expected ") + what);
}

bool NameIsStorable(std::string_view name) {
    // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there
    // and pass for control characters. Tabs, line breaks and NULs are refused.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// "HKCU\Software\Medisoft" or "HKEY_CURRENT_USER\Software\Medisoft" as a path below the root.
KeyPath ParseKey(std::string text) {
    // Backslashes at the end are dropped, so "HKCU\Software\" names the same key as
    // "HKCU\Software", and "HKCU\" names the root.
    while (text.size() > 1 && text.back() == '\\')
        text.pop_back();
    std::size_t separator = text.find('\\');
    // Without a backslash the separator is npos, and substr then gives the whole text.
    std::string root = UpperCase(text.substr(0, separator));
    if (root != "HKCU" && root != "HKEY_CURRENT_USER") {
        // Roots that exist in Windows get a message of their own, which is more helpful than being
        // told that the key begins wrongly.
        for (const char* other : {"HKLM", "HKCR", "HKU", "HKCC", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT",
                                  "HKEY_USERS", "HKEY_CURRENT_CONFIG"})
            if (root == other)
                throw UsageError("only HKCU (HKEY_CURRENT_USER) is kept here, not " +
                                 text.substr(0, separator));
        throw UsageError("a key must begin with HKCU\\ or HKEY_CURRENT_USER\\, not '" + text + "'");
    }
    // An empty path stands for the root key, and the commands test for it with empty().
    if (separator == std::string::npos)
        return {};
    // Counts the names before splitting, so a path that is too deep is refused without being taken
    // apart. "HKCU\A\B\C" has two backslashes after the first one, which makes a depth of 3.
    const std::size_t depth =
        1 + static_cast<std::size_t>(std::count(text.begin() + separator + 1, text.end(), '\\'));
    if (depth > registry::kMaxKeyDepth)
        throw UsageError(registry::KeyTooDeepText(depth));
    KeyPath path;
    // A name the registry code refuses is a mistake on the command line, so the error changes its
    // type and ends in status 2 instead of 1.
    try {
        path = registry::SplitKeyPath(std::string_view(text).substr(separator + 1));
    } catch (const ERegistryException& error) {
        throw UsageError(error.what());
    }
    for (const auto& name : path)
        if (!NameIsStorable(name))
            throw UsageError("a key name cannot hold control characters");
    return path;
}

// The path with the names as stored; the key must exist.
const Key& ExistingKey(const Hive& hive, const KeyPath& path, KeyPath* storedNames = nullptr) {
    // Walks down one name at a time and raises at the first that is missing, though the message
    // names the full path. The result refers into the hive, so the hive must outlive it.
    // storedNames is added to, not cleared, so callers pass an empty path.
    const Key* key = &hive.Root();
    for (const auto& name : path) {
        key = key->FindSubkey(name);
        if (!key)
            throw Failure("the key " + registry::FullKeyName(path) + " does not exist");
        if (storedNames)
            storedNames->push_back(key->Name());
    }
    return *key;
}

const char* AccessWord(KeyAccess access) {
    switch (access) {
    case KeyAccess::Full:
        return "full";
    case KeyAccess::Read:
        return "read";
    case KeyAccess::None:
        // Leaves the switch for the return at the end, which gives the function a result on every
        // path.
        break;
    }
    return "none";
}

std::string TypeName(std::uint32_t type) {
    switch (type) {
    case REG_NONE:
        return "REG_NONE";
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN:
        return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK:
        return "REG_LINK";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        break;
    }
    // A type without a name is shown as its number, so 12 becomes "0xC". The longest text is "0x"
    // with eight digits and the NUL, 11 bytes, which fits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", type);
    return text;
}

std::optional<std::uint32_t> TypeOfName(const std::string& name) {
    const std::string upper = UpperCase(name);
    // Searches through TypeName, so both directions share one spelling. Only the types that add
    // can build data for are listed: REG_LINK and REG_DWORD_BIG_ENDIAN are shown by query but not
    // accepted here.
    for (std::uint32_t type :
         {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE})
        if (TypeName(type) == upper)
            return type;
    return std::nullopt;
}

std::string HexDigits(const std::vector<std::uint8_t>& data) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : data) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::string ShownData(const Value& value) {
    // The text types are shown from the converted bytes, whereas numbers and hex digits below use
    // the data as stored.
    const auto ansi = registry::AnsiData(value);
    std::string text(ansi.begin(), ansi.end());
    switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // Cut at the first NUL. Where there is none, find gives npos and the whole text is shown.
        return text.substr(0, text.find('\0'));
    case REG_MULTI_SZ: {
        // The NULs that end the last text and the list are dropped, and those between texts are
        // written as the two characters \0. The bytes "a", NUL, "b", NUL, NUL are thus shown as
        // a\0b, the form that add takes for /d.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        std::string shown;
        for (char c : text)
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        return shown;
    }
    case REG_DWORD:
    case REG_QWORD:
        // Data of any size may carry a number type. When the size does not fit the type, the bytes
        // are shown as hex digits instead of a made-up number.
        if (value.data.size() == (value.type == REG_DWORD ? 4u : 8u)) {
            unsigned long long number = 0;
            // The lowest byte is stored first, so the loop runs from the last byte down: 2A 00 00
            // 00 becomes 0x2a.
            for (std::size_t i = value.data.size(); i-- > 0;)
                number = number << 8 | value.data[i];
            char shown[24];
            std::snprintf(shown, sizeof shown, "0x%llx", number);
            return shown;
        }
        break;
    default:
        break;
    }
    return HexDigits(value.data);
}

std::vector<std::uint8_t> Number(const std::string& text, std::size_t bytes) {
    // from_chars does not accept the "0x" itself, so it is skipped. A bare "0x" is too short to
    // count as hex; it is read as decimal, stops at the "x" and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    unsigned long long number = 0;
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, number, hex ? 16 : 10);
    // All of the text must be used, so "12a" fails, and so does "-1", as from_chars takes no sign
    // for an unsigned type. A number beyond 64 bits sets the error, and 4294967296 is caught by
    // the last test when four bytes are wanted.
    if (text.empty() || error != std::errc() || end != last || (bytes == 4 && number > 0xFFFFFFFFull))
        throw UsageError("'" + text + "' is no " + std::to_string(bytes * 8) +
                         "-bit number (decimal, or hex after 0x)");
    std::vector<std::uint8_t> data;
    // Writes the lowest byte first: 42 in four bytes becomes 2A 00 00 00.
    for (std::size_t i = 0; i < bytes; ++i)
        data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    return data;
}

std::vector<std::uint8_t> HexBytes(const std::string& text) {
    // Gives -1 for a character that is no hex digit, which the loop below turns into an error.
    auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    // Checked first, so that the loop can read two characters at a time without running past the
    // end. An empty text passes and gives no bytes.
    if (text.size() % 2 != 0)
        throw UsageError("binary data must be an even number of hex digits, e.g. 0a1b");
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = digit(text[i]);
        int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            throw UsageError("'" + text.substr(i, 2) + "' is no hex byte");
        data.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return data;
}

std::vector<std::uint8_t> StoredData(std::uint32_t type, const std::string& text, const Arguments& args) {
    try {
        switch (type) {
        case REG_DWORD:
            return Number(text, 4);
        case REG_QWORD:
            return Number(text, 8);
        case REG_BINARY:
        case REG_NONE:
            return HexBytes(text);
        case REG_MULTI_SZ: {
            // The default separator is two characters, a backslash and a zero, not a NUL, which a
            // command-line argument cannot hold.
            const std::string separator = args.separator.value_or("\\0");
            std::vector<std::uint8_t> data;
            std::size_t start = 0;
            // For a\0b with the default separator the first item ends at 1 and the next starts at
            // 3; no further separator is found, so that item ends at 4 and the loop stops. A
            // separator at the very end adds no empty item.
            while (start < text.size()) {
                std::size_t end = text.find(separator, start);
                if (end == std::string::npos)
                    end = text.size();
                auto item = registry::TextData(std::string_view(text).substr(start, end - start));
                data.insert(data.end(), item.begin(), item.end());
                start = end + separator.size();
            }
            // Two zero bytes are one UTF-16 NUL, which closes the list. An empty text stores just
            // these two bytes.
            data.push_back(0);
            data.push_back(0);
            return data;
        }
        default:
            return registry::TextData(text);
        }
    } catch (const UsageError& error) {
        // Puts the switch in front of the message, as the number and hex checks do not know where
        // their text came from.
        throw UsageError(std::string("/d: ") + error.what());
    } catch (const ERegistryException& error) {
        throw UsageError(std::string("/d: ") + error.what());
    }
}

bool Confirmed(const std::string& question) {
    // Without a terminal nobody can answer, so a script gets a refusal at once instead of waiting,
    // and has to give /f or /y.
    if (!::isatty(STDIN_FILENO))
        return false;
    std::cout << question << " (Yes/No)? " << std::flush;
    std::string answer;
    // Only the first character counts. The end of the input and an empty line both mean no.
    return std::getline(std::cin, answer) && SameText(answer.substr(0, 1), "Y");
}

void Done() {
    std::cout << "The operation completed successfully.\n";
}

// `fullName` is the key's full name; it is extended for each subkey and given back as it was.
void PrintKey(const Key& key, std::string& fullName, const Arguments& args) {
    std::cout << "\n" << fullName << "\n";
    if (key.Access() != KeyAccess::Full)
        std::cout << "    ; access=" << AccessWord(key.Access()) << "\n";
    for (const auto& value : key.Values())
        std::cout << "    " << (value.name.empty() ? "(Default)" : value.name) << "    "
                  << TypeName(value.type) << "    " << ShownData(value) << "\n";
    // Without /s the subkeys are only named; with it each is printed in full, one level deeper at
    // a time.
    for (const auto& subkey : key.Subkeys()) {
        if (args.recurse) {
            // One string serves the whole recursion. Cutting it back to the remembered length
            // restores the parent's name before the next subkey is added.
            const std::size_t length = fullName.size();
            fullName += '\\';
            fullName += subkey.Name();
            PrintKey(subkey, fullName, args);
            fullName.resize(length);
        } else {
            std::cout << fullName << "\\" << subkey.Name() << "\n";
        }
    }
}

int Add(const Arguments& args) {
    ExpectPositional(args, 1, 1, "add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]");
    const KeyPath path = ParseKey(args.positional[0]);
    if (args.allValues)
        throw UsageError("/va belongs to delete");
    // These switches describe a value, so they make no sense when only a key is to be created.
    if (!args.valueName && (args.type || args.data || args.separator))
        throw UsageError("name the value with /v NAME, or /ve for the default value");
    // Stays unset when no value is named, and add then only creates the key. All checks of the
    // command line come before the update, so a wrong one never gets as far as the hive.
    std::optional<Value> value;
    if (args.valueName) {
        if (!NameIsStorable(*args.valueName))
            throw UsageError("a value name cannot hold control characters");
        // REG_SZ is a known name, so an unknown type can only come from /t. That is why the
        // message below may use *args.type.
        auto type = TypeOfName(args.type.value_or("REG_SZ"));
        if (!type)
            throw UsageError(
                "unknown type '" + *args.type +
                "' (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE)");
        if (args.separator && *type != REG_MULTI_SZ)
            throw UsageError("/s SEPARATOR belongs to REG_MULTI_SZ");
        // This also keeps the loop in StoredData moving: an empty separator would be found at the
        // start position again and again.
        if (args.separator && args.separator->size() != 1)
            throw UsageError("/s takes one character");
        // The other types accept missing data and store an empty text, an empty list or no bytes;
        // a number has no such empty form.
        if (!args.data && (*type == REG_DWORD || *type == REG_QWORD))
            throw UsageError(TypeName(*type) + " needs /d NUMBER");
        value = Value{*args.valueName, *type, StoredData(*type, args.data.value_or(""), args)};
    }
    registry::UpdateHive(registry::HivePath(), [&](Hive& hive) {
        Key& key = hive.Create(path);
        if (value) {
            // The test looks at the very hive that is about to be changed, not at a copy loaded
            // earlier.
            if (key.FindValue(value->name) && !args.force)
                throw Failure("the value " + (value->name.empty() ? std::string("(Default)") : value->name) +
                              " exists; add /f to overwrite it");
            key.SetValue(*value);
        }
        return true;
    });
    Done();
    return 0;
}

int Query(const Arguments& args) {
    ExpectPositional(args, 1, 1, "query KEY [/v NAME | /ve] [/s]");
    const KeyPath path = ParseKey(args.positional[0]);
    if (args.allValues || args.type || args.data || args.force || args.overwrite)
        throw UsageError("query takes only /v NAME, /ve and /s");
    // The key and value used below refer into this hive, so it stays alive until the end of the
    // function.
    const Hive hive = registry::LoadHive(registry::HivePath());
    // Collects the names as the hive spells them, so the output shows the stored spelling and not
    // the one typed.
    KeyPath stored;
    const Key& key = ExistingKey(hive, path, &stored);
    std::string fullName = registry::FullKeyName(stored);
    // With /ve the name is set but empty, so the default value is looked up below instead of the
    // whole key being printed.
    if (!args.valueName) {
        PrintKey(key, fullName, args);
        std::cout << "\n";
        return 0;
    }
    const Value* value = key.FindValue(*args.valueName);
    if (!value)
        throw Failure("the value " + (args.valueName->empty() ? std::string("(Default)") : *args.valueName) +
                      " does not exist in " + fullName);
    std::cout << "\n"
              << fullName << "\n    " << (value->name.empty() ? "(Default)" : value->name) << "    "
              << TypeName(value->type) << "    " << ShownData(*value) << "\n\n";
    return 0;
}

int Delete(const Arguments& args) {
    ExpectPositional(args, 1, 1, "delete KEY [/v NAME | /ve | /va] [/f]");
    const KeyPath path = ParseKey(args.positional[0]);
    if (args.type || args.data || args.overwrite)
        throw UsageError("delete takes only /v NAME, /ve, /va and /f");
    // Only the root key itself is protected; its values may be deleted with /v, /ve or /va.
    if (path.empty() && !args.valueName && !args.allValues)
        throw UsageError("the root key HKEY_CURRENT_USER cannot be deleted");
    // One description serves the question and the error messages, so they all name the same thing.
    const std::string what =
        args.allValues ? "all values of " + registry::FullKeyName(path)
        : args.valueName
            ? "the value " + (args.valueName->empty() ? std::string("(Default)") : *args.valueName) + " of " +
                  registry::FullKeyName(path)
            : "the key " + registry::FullKeyName(path);
    // The question comes before the update begins, so the hive is not being worked on while the
    // user thinks.
    if (!args.force && !Confirmed("Delete " + what))
        throw Failure("not deleted: add /f to delete " + what + " without being asked");
    registry::UpdateHive(registry::HivePath(), [&](Hive& hive) {
        // Called for its error alone: once it returns, the key exists and the pointer from Find
        // can be followed.
        ExistingKey(hive, path);
        Key& key = *hive.Find(path);
        // The second condition does the deleting itself. When that succeeds the condition is
        // false, and the last branch is passed over too because a value name is set. The key is
        // removed only when neither a value nor /va was given.
        if (args.allValues)
            key.ClearValues();
        else if (args.valueName && !key.DeleteValue(*args.valueName))
            throw Failure(what + " does not exist");
        else if (!args.valueName)
            hive.Delete(path);
        return true;
    });
    Done();
    return 0;
}

int Import(const Arguments& args) {
    ExpectPositional(args, 1, 1, "import FILE");
    const std::string file = args.positional[0];
    // The file is read before the update starts, so an unreadable one fails without the hive being
    // opened for a change.
    const std::string text = registry::ReadRegFile(file, false);
    registry::UpdateHive(registry::HivePath(), [&](Hive& hive) {
        registry::ImportRegText(hive, text, file);
        return true;
    });
    Done();
    return 0;
}

int Export(const Arguments& args) {
    ExpectPositional(args, 2, 2, "export KEY FILE [/y]");
    const KeyPath path = ParseKey(args.positional[0]);
    const std::string file = args.positional[1];
    const Hive hive = registry::LoadHive(registry::HivePath());
    // The result is not needed; the call makes a missing key fail before a file is written.
    ExistingKey(hive, path);
    const std::string text = registry::FormatKey(hive, path);
    // The tests run from left to right, so the user is asked only when /y is missing and the file
    // is already there.
    if (!args.overwrite && ::access(file.c_str(), F_OK) == 0 && !Confirmed("Overwrite " + file))
        throw Failure("the file " + file + " exists; add /y to overwrite it");
    registry::WriteFileAtomically(file, text);
    Done();
    return 0;
}

int Access(const Arguments& args) {
    ExpectPositional(args, 1, 2, "access KEY [full | read | none]");
    const KeyPath path = ParseKey(args.positional[0]);
    if (path.empty())
        throw UsageError("the access of HKEY_CURRENT_USER cannot be restricted");
    // With the key alone the access is only shown, and nothing is written.
    if (args.positional.size() == 1) {
        const Hive hive = registry::LoadHive(registry::HivePath());
        KeyPath stored;
        const Key& key = ExistingKey(hive, path, &stored);
        std::cout << registry::FullKeyName(stored) << ": " << AccessWord(key.Access()) << "\n";
        return 0;
    }
    const std::string word = UpperCase(args.positional[1]);
    KeyAccess access;
    if (word == "FULL")
        access = KeyAccess::Full;
    else if (word == "READ")
        access = KeyAccess::Read;
    else if (word == "NONE")
        access = KeyAccess::None;
    else
        throw UsageError("unknown access '" + args.positional[1] + "' (full, read or none)");
    registry::UpdateHive(registry::HivePath(), [&](Hive& hive) {
        ExistingKey(hive, path);
        hive.Find(path)->SetAccess(access);
        return true;
    });
    Done();
    return 0;
}

int Run(const std::vector<std::string>& words) {
    if (words.empty())
        throw UsageError("no command given");
    // Makes the command word independent of case. The help words below are compared as typed.
    const std::string command = UpperCase(words[0]);
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    auto isHelp = [](const std::string& word) {
        return word == "--help" || word == "-h" || word == "/?" || word == "-?" || word == "help";
    };
    // Help as the second word counts only when nothing follows it: "add --help" prints the usage,
    // while in longer command lines the word goes to the command like any other.
    if (isHelp(words[0]) || (words.size() == 2 && isHelp(words[1]))) {
        std::cout << kUsage;
        return 0;
    }
    // The list passed along decides what counts as a switch for this command. For import and
    // access it is empty, so every word is positional and a path such as /tmp/x.reg is never
    // mistaken for one.
    if (command == "ADD")
        return Add(ParseArguments(command, rest, {"V", "VE", "T", "S", "D", "F"}));
    if (command == "QUERY")
        return Query(ParseArguments(command, rest, {"V", "VE", "S"}));
    if (command == "DELETE")
        return Delete(ParseArguments(command, rest, {"V", "VE", "VA", "F"}));
    if (command == "IMPORT")
        return Import(ParseArguments(command, rest, {}));
    if (command == "EXPORT")
        return Export(ParseArguments(command, rest, {"Y"}));
    if (command == "ACCESS")
        return Access(ParseArguments(command, rest, {}));
    // With extra words this does not match, and the line ends as an unknown command.
    if (command == "PATH" && rest.empty()) {
        std::cout << registry::HivePath().string() << "\n";
        return 0;
    }
    throw UsageError("unknown command '" + words[0] + "'");
}

} // namespace

int main(int argc, char** argv) {
    // UsageError is caught first because it is itself a std::exception and would otherwise end
    // with status 1. Failure and the errors of the registry code reach the second handler.
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "ERROR: " << error.what() << "\nType \"dorvina-reg --help\" for usage.\n";
        return kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "ERROR: " << error.what() << "\n";
        return kExitFailed;
    }
}
